#pragma once

#include <QList>

#include <optional>

class QWidget;

namespace tk::detail {

// The controls of root that Tab reaches, in the order they are shown: top to bottom and, among
// siblings on one row (their heights overlap), from the start of the reading direction. Parents
// come before their children. Creation order, which Qt's own focus chain follows, plays no part:
// a part of a screen made again later keeps its place.
QList<QWidget *> visualFocusOrder(QWidget *root);

// Moves the keyboard focus to the next (or previous) control of root in that order, wrapping
// around, and scrolls it into view. The focus comes as by Tab (or Shift+Tab) unless a reason is
// given. False when root has no such control.
bool moveFocusVisually(QWidget *root, bool next, std::optional<Qt::FocusReason> reason = std::nullopt);

// Whether w can take the keyboard now: shown, enabled, focusable, not in a layer that is closing.
bool canTakeFocus(const QWidget *w);

} // namespace tk::detail
