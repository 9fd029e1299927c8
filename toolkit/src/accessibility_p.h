#pragma once

// The pieces of the kit's accessibility that more than one file needs.

#include <QAccessible>
#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace tk::detail {

// Runs what an assistive action asked for once the call that asked has returned (a screen reader
// waits for its answer), and not at all when context has gone meanwhile.
void runAccessibleAction(QWidget *context, std::function<void()> action);

// The role the kit gives w in place of the one its class has ("tkAccessibleRole"), or none.
void setAccessibleRole(QWidget *w, QAccessible::Role role);

// The popup menu open from owner (its parent), or nullptr: assistive technology reaches it as a child
// of what opened it, since Qt leaves popups out of the application's windows.
QWidget *openMenuOf(const QWidget *owner);

// The interface of the kit's list view (its rows as children).
QAccessibleInterface *listViewInterface(QWidget *view);

// The name of a button that opens a menu and shows no text (a "more" icon): Qt's own name of the
// menu key, in the user's language, the key that opens the same menu in the kit's list.
QString menuButtonName();

// What a sighted user reads on a widget's name: & marks of mnemonics taken out.
QString withoutMnemonic(QString text);

} // namespace tk::detail
