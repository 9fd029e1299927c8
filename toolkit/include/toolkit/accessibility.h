#pragma once

#include "toolkit/export.h"

#include <QAccessible>

#include <functional>
#include <optional>

class QWidget;

namespace tk {

// What assistive technology (a screen reader, UI Automation through Qt) sees of the kit's widgets.
// It acts through a control's accessible actions, not through mouse events, so every control of
// the kit answers them as a click would: a button's press and toggle click it (a choice chip or a
// navigation destination that is already selected stays so), a card or a tappable text runs its
// press, a list row opens and its trailing button opens its menu. Labels offer their whole text
// (not the cut one) through the text interface. Installed with the theme; safe to call again.
TOOLKIT_EXPORT void installAccessibility();

// Makes w a control for assistive technology, for widgets that are painted rather than buttons (a
// tappable text): its role, and the press action, which runs press as a click would (after the
// call that asked for it has returned). An empty press makes it a plain widget again. The kit's
// labels and cards follow this at once; for other widgets call it before the first query.
TOOLKIT_EXPORT void setAccessiblePress(QWidget *w, std::function<void()> press,
                                       QAccessible::Role role = QAccessible::Button);

// Marks a pressable w as one choice among several: a radio button, checked while chosen; its toggle
// does what its press does. std::nullopt removes the mark.
TOOLKIT_EXPORT void setAccessibleChecked(QWidget *w, std::optional<bool> checked);

} // namespace tk
