#pragma once

#include "toolkit/export.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace tk {

// A control made anew from the same data (a card drawn again) stands in for the one it replaces:
// a layer that closes, or a screen the navigator comes back to, gives the keyboard to the shown
// control of the same key when the control it left has gone.
TOOLKIT_EXPORT void setFocusKey(QWidget *w, const QString &key);
TOOLKIT_EXPORT QString focusKey(const QWidget *w);
// The keys of w and of its ancestors, nearest first.
TOOLKIT_EXPORT QStringList focusKeysOf(const QWidget *w);
// The first control below root that is shown, enabled and outside a closing layer and whose key
// is one of keys (tried in their order), or nullptr.
TOOLKIT_EXPORT QWidget *findFocusKey(const QWidget *root, const QStringList &keys);

// Moves the keyboard on from w as Tab (next) or Shift+Tab would, inside w's open layer or else its
// window; for a text that takes Tab as input (Ctrl+Tab leaves it). False when nothing takes it.
TOOLKIT_EXPORT bool moveFocusOn(QWidget *w, bool next);

} // namespace tk
