/*
 * Gives the kit's widgets what Qt's accessibility layer reads, through one factory that
 * kitInterface implements and installAccessibility installs. kitInterface picks an interface by
 * the widget's class: buttons, labels, dialogs and sheets, progress indicators, snack bars, the
 * navigation bar, and any painted control. A painted control becomes pressable or checkable only
 * through an AccessibleTraits child that setAccessiblePress and setAccessibleChecked create. A
 * role set with detail::setAccessibleRole is stored as a dynamic property and read by the
 * interfaces each time they are asked. Every press an assistive tool requests runs later through
 * detail::runAccessibleAction, never inside the request.
 */
#include "toolkit/accessibility.h"

#include "accessibility_p.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/dialog.h"
#include "toolkit/label.h"
#include "toolkit/list_view.h"
#include "toolkit/progress.h"
#include "toolkit/snack_bar.h"
#include "toolkit/tabs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

// Dynamic property written by detail::setAccessibleRole as an int and turned back into a role by
// roleOverride.
const char *const roleProperty = "tkAccessibleRole";

// A painted control's press and choice state, kept on the widget as a child.
class AccessibleTraits : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Looks only at direct children, so the traits of a nested control never answer for its
    // ancestor; a null w gives nullptr.
    static AccessibleTraits *of(const QObject *w)
    {
        return w ? w->findChild<AccessibleTraits *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // Reuses an existing child, so repeated calls update one object; parenting it to w means it is
    // destroyed with w.
    static AccessibleTraits *make(QWidget *w)
    {
        AccessibleTraits *t = of(w);
        return t ? t : new AccessibleTraits(w);
    }

    // Empty means the widget has no press: roleOf then keeps the plain role and traitActions
    // offers nothing.
    std::function<void()> press;
    QAccessible::Role role = QAccessible::Button;
    // nullopt means the control is not a choice; any value makes it checkable and turns its role
    // into RadioButton.
    std::optional<bool> checked;
};

// Press, toggle and show-menu all lead to the same single click or press, so a toggle never acts
// twice.
bool isPressAction(const QString &name)
{
    return name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction()
           || name == QAccessibleActionInterface::showMenuAction();
}

// No property set gives nullopt, and the caller keeps its own default role.
std::optional<QAccessible::Role> roleOverride(const QWidget *w)
{
    const QVariant v = w->property(roleProperty);
    if (!v.isValid())
        return std::nullopt;
    return QAccessible::Role(v.toInt());
}

// The kit's buttons: a press, and for a checkable one a toggle, each exactly a click (so that a
// selected choice chip or destination stays selected and its screen hears the click); nothing
// while a button shows its loading ring.
class ButtonInterface : public QAccessibleWidget
{
public:
    explicit ButtonInterface(QAbstractButton *b) : QAccessibleWidget(b, QAccessible::Button) {}

    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    // A role set with setAccessibleRole (a tab, a menu button) replaces Button; state() and
    // actionNames() read this result.
    QAccessible::Role role() const override
    {
        return roleOverride(button()).value_or(QAccessible::Button);
    }

    // A menu button's open menu is its child.
    int childCount() const override { return detail::openMenuOf(button()) ? 1 : QAccessibleWidget::childCount(); }
    // While its menu is open, that menu is the button's only child at index 0, and every other
    // index gives nullptr.
    QAccessibleInterface *child(int index) const override
    {
        if (QWidget *menu = detail::openMenuOf(button()))
            return index == 0 ? QAccessible::queryAccessibleInterface(menu) : nullptr;
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (QWidget *menu = detail::openMenuOf(button()))
            return c && c->object() == menu ? 0 : -1;
        return QAccessibleWidget::indexOfChild(c);
    }

    // An empty name falls back to the visible text without mnemonic marks ("&Save" gives "Save"),
    // then to the tooltip, which is what an icon-only button has.
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty()) {
            s = detail::withoutMnemonic(button()->text());
            if (s.isEmpty())
                s = button()->toolTip();
        }
        return s;
    }

    // pressed follows isDown(); a checkable button in the PageTab role also reports selectable and
    // selected, mirroring checked; a kit Button is busy while it shows its loading ring.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton *b = button();
        s.pressed = b->isDown();
        if (b->isCheckable()) {
            s.checkable = true;
            s.checked = b->isChecked();
            if (role() == QAccessible::PageTab) {
                s.selectable = true;
                s.selected = b->isChecked();
            }
        }
        if (const auto *kit = qobject_cast<const Button *>(b); kit && kit->isLoading())
            s.busy = true;
        return s;
    }

    // A disabled button lists none of its own actions; the ButtonMenu role offers show-menu
    // instead of press, plus toggle when checkable.
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled()) {
            names << (role() == QAccessible::ButtonMenu ? showMenuAction() : pressAction());
            if (button()->isCheckable())
                names << toggleAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    // Enabled and loading are checked again when the deferred click runs, because either can
    // change after the request; the QPointer skips a button deleted in between.
    void doAction(const QString &name) override
    {
        if (!isPressAction(name)) {
            QAccessibleWidget::doAction(name);
            return;
        }
        QPointer<QAbstractButton> b = button();
        detail::runAccessibleAction(b, [b] {
            const auto *kit = qobject_cast<const Button *>(b.data());
            if (b && b->isEnabled() && !(kit && kit->isLoading()))
                b->click();
        });
    }
};

// Texts shown on w that name it when nothing else does: its first shown label's.
QString shownText(const QWidget *w)
{
    // findChildren searches the whole subtree; isVisibleTo(w) judges visibility relative to w, so
    // a label still counts while w itself is hidden.
    for (const QLabel *label : w->findChildren<QLabel *>()) {
        if (!label->isVisibleTo(w))
            continue;
        const auto *kit = qobject_cast<const Label *>(label);
        const QString text = kit ? kit->fullText() : label->text();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Press, toggle for a choice, and the checked state of a painted control (a card, a tappable text).
QAccessible::State withTraits(QAccessible::State s, const AccessibleTraits *traits)
{
    // Leaves s unchanged when there are no traits or checked is nullopt.
    if (traits && traits->checked) {
        s.checkable = true;
        s.checked = *traits->checked;
    }
    return s;
}

// A control with a press and checked set becomes RadioButton, whether checked is true or false;
// without a press it keeps plain, even if checked is set.
QAccessible::Role roleOf(const AccessibleTraits *traits, QAccessible::Role plain)
{
    if (!traits || !traits->press)
        return plain;
    return traits->checked ? QAccessible::RadioButton : traits->role;
}

// Offers press and, for a choice, toggle only while a press exists and w is enabled; a choice's
// toggle calls the same press.
QStringList traitActions(const AccessibleTraits *traits, const QWidget *w)
{
    QStringList names;
    if (traits && traits->press && w->isEnabled()) {
        names << QAccessibleActionInterface::pressAction();
        if (traits->checked)
            names << QAccessibleActionInterface::toggleAction();
    }
    return names;
}

// The traits are looked up again when the action runs, so a press replaced in the meantime is the
// one called; a deleted widget gives null traits and nothing runs.
void runTraits(QWidget *w)
{
    QPointer<QWidget> guard(w);
    detail::runAccessibleAction(w, [guard] {
        const AccessibleTraits *traits = AccessibleTraits::of(guard);
        if (guard && guard->isEnabled() && traits && traits->press)
            traits->press();
    });
}

// A widget that the kit or a screen paints and that acts when pressed: a card, a tappable text.
class ControlInterface : public QAccessibleWidget
{
public:
    // plain: the role while the widget has no press.
    ControlInterface(QWidget *w, QAccessible::Role plain) : QAccessibleWidget(w, plain), _plain(plain) {}

    // The role override replaces the plain role, but a press with checked set still turns it into
    // RadioButton.
    QAccessible::Role role() const override
    {
        return roleOf(AccessibleTraits::of(widget()), roleOverride(widget()).value_or(_plain));
    }

    // Only an empty Name falls back; every other text kind stays as Qt gives it.
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && s.isEmpty())
            s = fallbackName();
        return s;
    }

    QAccessible::State state() const override
    {
        return withTraits(QAccessibleWidget::state(), AccessibleTraits::of(widget()));
    }

    // The trait actions come first, so press is the default action.
    QStringList actionNames() const override
    {
        return traitActions(AccessibleTraits::of(widget()), widget()) + QAccessibleWidget::actionNames();
    }

    // Press, toggle and show-menu all run the single press callback.
    void doAction(const QString &name) override
    {
        if (isPressAction(name))
            runTraits(widget());
        else
            QAccessibleWidget::doAction(name);
    }

protected:
    // The name when the widget has no accessible name of its own: a control's first text.
    virtual QString fallbackName() const { return role() != QAccessible::Client ? shownText(widget()) : QString(); }

private:
    // The role to report while the widget has no press and no override.
    QAccessible::Role _plain;
};

// A label: its whole text as name and through the text interface (an elided label shows only
// part of it), and a press when it is tappable.
class LabelInterface : public ControlInterface, public QAccessibleTextInterface
{
public:
    // StaticText while the label has no press; setAccessiblePress makes it a control.
    explicit LabelInterface(Label *label) : ControlInterface(label, QAccessible::StaticText) {}

    Label *label() const { return static_cast<Label *>(widget()); }

    // Rich text is turned into plain text: under AutoText the Qt::mightBeRichText guess decides,
    // so "<b>Hi</b>" gives "Hi".
    QString plain() const
    {
        const QString full = label()->fullText();
        const bool rich = label()->textFormat() == Qt::RichText
                          || (label()->textFormat() == Qt::AutoText && Qt::mightBeRichText(full));
        return rich ? QTextDocumentFragment::fromHtml(full).toPlainText() : full;
    }

    // The text interface is exposed on top of the base interface, which is how a reader reaches
    // the full text offset by offset.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return ControlInterface::interface_cast(t);
    }

    using ControlInterface::text;

    // A label is never editable through assistive technology.
    QAccessible::State state() const override
    {
        QAccessible::State s = ControlInterface::state();
        s.readOnly = true;
        return s;
    }

protected:
    // The whole text, even while the label elides it on screen.
    QString fallbackName() const override { return plain(); }

public:

    // The text interface: read-only, no caret and no selection.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Offsets are clamped and a negative end means the end of the text: with "Hello", (2, -1)
    // gives "llo", and (3, 1) raises the end to 3 and gives "".
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = plain();
        startOffset = qBound(0, startOffset, int(all.size()));
        endOffset = endOffset < 0 ? int(all.size()) : qBound(startOffset, endOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    // Counts characters of the plain text, which for rich text is not the length of the markup.
    int characterCount() const override { return int(plain().size()); }
    // Measures the text as one left-aligned line, vertically centred in the contents rect, in the
    // label's font, and maps the result to screen coordinates; an offset outside the text gives an
    // empty rect.
    QRect characterRect(int offset) const override
    {
        const QString all = plain();
        if (offset < 0 || offset >= all.size())
            return {};
        const QFontMetrics fm(label()->font());
        const QRect area = label()->contentsRect();
        const int x = area.left() + fm.horizontalAdvance(all.left(offset));
        const QRect r(x, area.top() + (area.height() - fm.height()) / 2, fm.horizontalAdvance(all.at(offset)),
                      fm.height());
        return QRect(label()->mapToGlobal(r.topLeft()), r.size());
    }
    // No hit testing: no point maps to a character.
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes; the run is reported from 0 to the end of the text, or to offset if that lies
    // further.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = qMax(offset, characterCount());
        return {};
    }
};

// A dialog or a sheet: a modal dialog named by its title (else its first text) and described by
// its text, so that a screen reader says what opened when the keyboard lands inside it.
class OverlayInterface : public QAccessibleWidget
{
public:
    explicit OverlayInterface(ModalOverlay *overlay) : QAccessibleWidget(overlay, QAccessible::Dialog) {}

    // A name or description set on the widget wins; otherwise a Dialog is named by its title,
    // anything else by its first shown text, and a Dialog is described only when its content is
    // the Label named "tkDialogText".
    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        if (!s.isEmpty())
            return s;
        const auto *dialog = qobject_cast<const Dialog *>(widget());
        if (t == QAccessible::Name) {
            if (dialog && !dialog->titleLabel()->fullText().isEmpty())
                return dialog->titleLabel()->fullText();
            return shownText(widget());
        }
        if (t == QAccessible::Description && dialog) {
            if (const auto *body = qobject_cast<const Label *>(dialog->content());
                body && body->objectName() == u"tkDialogText")
                return body->fullText();
        }
        return s;
    }

    // Always modal, so a reader treats what lies beneath as unreachable.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

// A progress ring or bar: a progress bar for assistive technology, busy while it has no value,
// named (unless its screen names it) by Qt's own translated word for it.
class ProgressInterface : public QAccessibleWidget
{
public:
    explicit ProgressInterface(QWidget *w) : QAccessibleWidget(w, QAccessible::ProgressBar) {}

    // The fallback uses the "QSpiAccessibleBridge" context so Qt's own translations (those
    // loadToolkitTranslations installs) supply the word.
    QString text(QAccessible::Text t) const override
    {
        const QString s = QAccessibleWidget::text(t);
        return s.isEmpty() && t == QAccessible::Name ? QCoreApplication::translate("QSpiAccessibleBridge", "progress bar")
                                                     : s;
    }

    // Busy only while the ring or bar has no value, which is the indeterminate state.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const auto *ring = qobject_cast<const CircularProgress *>(widget()))
            s.busy = !ring->value().has_value();
        else if (const auto *bar = qobject_cast<const LinearProgress *>(widget()))
            s.busy = !bar->value().has_value();
        return s;
    }
};

// The order of tests matters: a ListView or Label is matched before the button test, and a button
// that is not the kit's gets nullptr so Qt's own interface serves it. A Card, or any widget
// carrying traits, gets ControlInterface with the Client role. Buttons are told apart by class
// name, or by having a NavigationBar as parent.
QAccessibleInterface *kitInterface(const QString &, QObject *object)
{
    auto *w = qobject_cast<QWidget *>(object);
    if (!w)
        return nullptr;
    if (qobject_cast<ListView *>(w))
        return detail::listViewInterface(w);
    if (auto *label = qobject_cast<Label *>(w))
        return new LabelInterface(label);
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        // The kit's own buttons (including the navigation bar's destinations).
        if (w->inherits("tk::Button") || w->inherits("tk::IconButton") || w->inherits("tk::Chip")
            || w->inherits("tk::FloatingActionButton") || w->inherits("tk::ListTile")
            || qobject_cast<NavigationBar *>(w->parentWidget()))
            return new ButtonInterface(b);
        return nullptr;
    }
    if (qobject_cast<NavigationBar *>(w))
        return new QAccessibleWidget(w, QAccessible::PageTabList);
    if (auto *overlay = qobject_cast<ModalOverlay *>(w))
        return new OverlayInterface(overlay);
    if (qobject_cast<CircularProgress *>(w) || qobject_cast<LinearProgress *>(w))
        return new ProgressInterface(w);
    if (qobject_cast<SnackBar *>(w))
        return new QAccessibleWidget(w, QAccessible::AlertMessage);
    if (qobject_cast<Card *>(w) || AccessibleTraits::of(w))
        return new ControlInterface(w, QAccessible::Client);
    return nullptr;
}

} // namespace

// The static flag installs the factory once however often this is called.
void installAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&kitInterface);
}

// Installs the factory first, so a pressable widget gets a ControlInterface; a null w is ignored.
void setAccessiblePress(QWidget *w, std::function<void()> press, QAccessible::Role role)
{
    if (!w)
        return;
    installAccessibility();
    AccessibleTraits *traits = AccessibleTraits::make(w);
    traits->press = std::move(press);
    traits->role = role;
}

// Setting the same value again does nothing; a change is announced as a checked-state change only
// while assistive technology is active. This does not install the factory itself.
void setAccessibleChecked(QWidget *w, std::optional<bool> checked)
{
    if (!w)
        return;
    AccessibleTraits *traits = AccessibleTraits::make(w);
    if (traits->checked == checked)
        return;
    traits->checked = checked;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(w, changed);
        QAccessible::updateAccessibility(&event);
    }
}

namespace detail {

// A zero-delay single shot lets the assistive call return first; with context as receiver Qt drops
// the call if context is destroyed before it fires, and a null context drops it at once.
void runAccessibleAction(QWidget *context, std::function<void()> action)
{
    if (context)
        QTimer::singleShot(0, context, std::move(action));
}

void setAccessibleRole(QWidget *w, QAccessible::Role role)
{
    w->setProperty(roleProperty, int(role));
}

// Only the application's active popup counts, and only while it is a visible QMenu whose parent is
// owner; a null owner gives nullptr.
QWidget *openMenuOf(const QWidget *owner)
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && owner && menu->parentWidget() == owner && menu->isVisible() ? menu : nullptr;
}

// The menu key's name in the platform's native text, which Qt translates.
QString menuButtonName()
{
    return QKeySequence(Qt::Key_Menu).toString(QKeySequence::NativeText);
}

// Removing a '&' moves the next character into place i, which the loop then skips, so "&&" keeps
// one '&' and "&File" gives "File".
QString withoutMnemonic(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&')
            text.remove(i, 1); // "&&" keeps one
    }
    return text;
}

} // namespace detail

} // namespace tk

#include "accessibility.moc"
