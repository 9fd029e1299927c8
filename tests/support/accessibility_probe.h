#pragma once

// How the screen tests act as assistive technology does: through Qt's accessibility interface
// (QAccessible, which answers on the offscreen platform too), never through mouse events.

#include "gui_app_setup.h"
#include "screen_lookup.h"

#include <toolkit/overlay.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace TestSupport {

// Every accessible node below root, depth first (the rows of lists and their buttons included).
inline void forEachAccessible(QAccessibleInterface *root, const std::function<void(QAccessibleInterface *)> &visit,
                              int depth = 0)
{
    if (!root || depth > 64)
        return;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child || !child->isValid())
            continue;
        visit(child);
        forEachAccessible(child, visit, depth + 1);
    }
}

// What a user can act on: a node that offers press, toggle or menu, or a text field; shown only.
inline bool isInteractive(QAccessibleInterface *node)
{
    if (node->state().invisible || node->state().disabled)
        return false;
    if (node->role() == QAccessible::EditableText)
        return true;
    const QAccessibleActionInterface *actions = node->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction())
           || names.contains(QAccessibleActionInterface::toggleAction())
           || names.contains(QAccessibleActionInterface::showMenuAction());
}

// The interactive nodes below root (a window or a screen) that have no name, each as its role and
// object name, for a failure message; empty when every control is named.
inline QStringList unnamedControls(QWidget *root)
{
    QStringList unnamed;
    forEachAccessible(QAccessible::queryAccessibleInterface(root), [&unnamed](QAccessibleInterface *node) {
        if (isInteractive(node) && node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 %2").arg(int(node->role())).arg(node->object() ? node->object()->objectName()
                                                                                          : QStringLiteral("(item)"));
    });
    return unnamed;
}

// What a node must offer to be the one a step means: an action, the text interface, an editable
// text ("" for anything).
inline bool offers(QAccessibleInterface *node, const QString &what)
{
    if (what.isEmpty())
        return true;
    if (what == QStringLiteral("text"))
        return node->textInterface() != nullptr;
    if (what == QStringLiteral("edit"))
        return node->role() == QAccessible::EditableText;
    return node->actionInterface() && node->actionInterface()->actionNames().contains(what);
}

// The first shown node of this accessible name that offers what (see offers), or nullptr.
inline QAccessibleInterface *accessibleNamed(QWidget *root, const QString &name, const QString &what = {})
{
    QAccessibleInterface *found = nullptr;
    const auto look = [&](QAccessibleInterface *node) {
        if (!found && !node->state().invisible && node->text(QAccessible::Name) == name && offers(node, what))
            found = node;
    };
    // What a user can reach first: an open menu, else the dialog or sheet on top, else the screen.
    if (QWidget *popup = QApplication::activePopupWidget())
        forEachAccessible(QAccessible::queryAccessibleInterface(popup), look);
    if (tk::ModalOverlay *overlay = tk::ModalOverlay::topmostOf(root); !found && overlay)
        forEachAccessible(QAccessible::queryAccessibleInterface(overlay), look);
    if (!found)
        forEachAccessible(QAccessible::queryAccessibleInterface(root), look);
    return found;
}

// Runs the named action ("Press", "Toggle", "ShowMenu") on node as a screen reader would, then lets
// the event loop run what it started; false when node does not offer the action.
inline bool act(QAccessibleInterface *node, const QString &action)
{
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    settle();
    return true;
}

// One step of a test table, done as a screen reader does it, on the control of that accessible name
// below root: "Name" presses it, "toggle:Name" toggles it, "menu:Name" opens its menu (a list row's),
// "type:Name=text" puts text into the field. "" when done, else what went wrong.
inline QString step(QWidget *root, const QString &what)
{
    const QString head = what.section(u':', 0, 0);
    const bool verbed = what.contains(u':') && (head == QStringLiteral("toggle") || head == QStringLiteral("menu")
                                                || head == QStringLiteral("type"));
    const QString verb = verbed ? head : QString();
    QString name = verbed ? what.section(u':', 1) : what;
    if (verb == QStringLiteral("type")) {
        const qsizetype eq = name.indexOf(u'=');
        const QString text = name.mid(eq + 1);
        name = name.left(eq);
        QAccessibleInterface *field = accessibleNamed(root, name, QStringLiteral("edit"));
        if (!field)
            return QStringLiteral("no field named ") + name;
        if (QAccessibleEditableTextInterface *edit = field->editableTextInterface())
            edit->replaceText(0, field->textInterface() ? field->textInterface()->characterCount() : 0, text);
        else
            field->setText(QAccessible::Value, text);
        settle();
        return {};
    }
    const QString action = verb == QStringLiteral("toggle") ? QAccessibleActionInterface::toggleAction()
                           : verb == QStringLiteral("menu") ? QAccessibleActionInterface::showMenuAction()
                                                            : QAccessibleActionInterface::pressAction();
    QAccessibleInterface *node = accessibleNamed(root, name, action);
    if (!node)
        return QStringLiteral("nothing named %1 offers %2").arg(name, action);
    act(node, action);
    return {};
}

// The same once the control is there (it may come with an earlier step's effect: a dialog, a
// download, a mount), waiting up to timeoutMs.
inline QString stepWhenShown(QWidget *root, const QString &what, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QString failure = step(root, what);
    while (!failure.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(20);
        failure = step(root, what);
    }
    return failure;
}

// The outcomes every screen's table can name: "snack:text" (a snack bar with that text on screen;
// "red:" marks the error colour), "dialog:objectName" (that dialog or sheet open), "menu" (a popup
// menu open), "nomenu", "checked:Name" / "unchecked:Name", "text:Name=text" (what the text
// interface of that node reads), "clipboard:text" ("clipboard-has:text": a text that holds it).
// "" when it holds, else what was found instead; a form no case knows gives "?".
inline QString outcome(QWidget *root, const QString &expected)
{
    const qsizetype colon = expected.indexOf(u':');
    const QString kind = colon > 0 ? expected.left(colon) : expected;
    const QString arg = colon > 0 ? expected.mid(colon + 1) : QString();
    if (kind == QStringLiteral("snack")) {
        const QStringList shown = snackTexts(root->window());
        return shown.contains(arg) ? QString() : QStringLiteral("snack bars: ") + shown.join(u" | ");
    }
    if (kind == QStringLiteral("dialog"))
        return openDialog<tk::ModalOverlay>(root, arg) ? QString() : QStringLiteral("no open ") + arg;
    if (kind == QStringLiteral("menu") || kind == QStringLiteral("nomenu")) {
        const bool open = qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr;
        return open == (kind == QStringLiteral("menu")) ? QString() : QStringLiteral("menu open: %1").arg(open);
    }
    if (kind == QStringLiteral("checked") || kind == QStringLiteral("unchecked")) {
        QAccessibleInterface *node = accessibleNamed(root, arg, QAccessibleActionInterface::toggleAction());
        if (!node)
            return QStringLiteral("no toggle named ") + arg;
        return node->state().checked == (kind == QStringLiteral("checked")) ? QString() : QStringLiteral("checked: %1").arg(bool(node->state().checked));
    }
    if (kind == QStringLiteral("text")) {
        const qsizetype eq = arg.indexOf(u'=');
        QAccessibleInterface *node = accessibleNamed(root, arg.left(eq), QStringLiteral("text"));
        const QString read = node ? node->textInterface()->text(0, node->textInterface()->characterCount()) : QString();
        return read == arg.mid(eq + 1) ? QString() : QStringLiteral("reads ") + read;
    }
    if (kind == QStringLiteral("clipboard") || kind == QStringLiteral("clipboard-has")) {
        const QString text = QGuiApplication::clipboard()->text();
        const bool holds = kind == QStringLiteral("clipboard") ? text == arg : text.contains(arg);
        return holds ? QString() : QStringLiteral("clipboard ") + text.left(200);
    }
    return QStringLiteral("?");
}

// The objects Tab reaches from the focused one onwards (count presses), by object name.
inline QStringList tabOrder(int count, bool backwards = false)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        QKeyEvent press(QEvent::KeyPress, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        settle();
        names << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    return names;
}

} // namespace TestSupport
