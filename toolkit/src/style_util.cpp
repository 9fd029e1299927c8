/*
 * Builds the style-sheet text and colour sets that kit buttons and text fields share, and keeps
 * track of whether focus came from the keyboard. buttonColors picks a variant's base colours, adds
 * the disabled colours and then calls deriveStates for hover and pressed; buttonRules turns the
 * result into rules for one selector. fieldColors and fieldBoxRules do the same for the box around
 * a text field. An application-wide event filter, installed once by installFocusRingTracker,
 * maintains the "tkFocusRing" property and a process-wide keyboard-in-use flag, which
 * hasKeyboardFocus and keyboardInUse read.
 */
#include "style_util.h"

#include "focus_ring.h"

#include "toolkit/focus.h"
#include "toolkit/icon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyle>
#include <QTextEdit>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace tk::detail {

QString css(const QColor &c)
{
    // An invalid colour, such as a ButtonColors border that was never set, still yields a usable
    // CSS value.
    if (!c.isValid())
        return u"transparent"_s;
    // Alpha is written as a 0–1 fraction with three decimals; for example, red with alpha 128
    // gives "rgba(255, 0, 0, 0.502)".
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(QString::number(c.alphaF(), 'f', 3));
}

void repolish(QWidget *w)
{
    // Unpolish and then polish make the style re-read selectors that test dynamic properties such
    // as tkFocused or tkError; update repaints the widget with the result.
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void setOwnSheet(QWidget *w, const QString &sheet)
{
    // Skipping an equal sheet avoids a needless restyle and the StyleChange event, which
    // TextField::changeEvent answers with another refresh.
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

ButtonColors buttonColors(const Theme &theme, ButtonVariant variant)
{
    const ColorScheme &s = theme.colorScheme;
    ButtonColors c;
    switch (variant) {
    case ButtonVariant::filled:
        c.background = s.primary;
        c.foreground = s.onPrimary;
        break;
    case ButtonVariant::tonal:
        c.background = s.secondaryContainer;
        c.foreground = s.onSecondaryContainer;
        break;
    case ButtonVariant::outlined:
        // Only the outlined variant gives border a valid colour, so only it gets border rules and
        // a disabled border below.
        c.background = Qt::transparent;
        c.foreground = s.primary;
        c.border = s.outline;
        break;
    case ButtonVariant::text:
        c.background = Qt::transparent;
        c.foreground = s.primary;
        break;
    case ButtonVariant::elevated:
        c.background = s.surfaceContainerLow;
        c.foreground = s.primary;
        break;
    }
    // Any background with alpha counts as a container; outlined and text use Qt::transparent
    // (alpha 0), so their disabled background stays transparent.
    const bool container = c.background.alpha() > 0;
    c.disabledBackground = container ? withOpacity(s.onSurface, 0.12) : QColor(Qt::transparent);
    c.disabledForeground = withOpacity(s.onSurface, 0.38);
    // A disabled border exists only where a normal border exists.
    c.disabledBorder = c.border.isValid() ? withOpacity(s.onSurface, 0.12) : QColor();
    // Runs last so that hover and pressed are derived from the final background and foreground.
    deriveStates(c);
    return c;
}

void deriveStates(ButtonColors &c)
{
    // With a visible background, the state colours are built with blend from background and
    // foreground; without one, they are the foreground at 8 % and 12 % opacity, drawn over
    // whatever lies beneath.
    if (c.background.alpha() > 0) {
        c.hover = blend(c.background, c.foreground, 0.08);
        c.pressed = blend(c.background, c.foreground, 0.12);
    } else {
        c.hover = withOpacity(c.foreground, 0.08);
        c.pressed = withOpacity(c.foreground, 0.12);
    }
}

QString buttonRules(const QString &sel, const ButtonColors &c, qreal radius, int paddingX)
{
    const QString border = c.border.isValid() ? u"1px solid "_s + css(c.border) : u"none"_s;
    // A backgroundFill such as a gradient replaces the colour, and the hover, pressed and focus
    // rules are then left out, so the fill stays in those states.
    const QString bg = c.backgroundFill.isEmpty() ? css(c.background) : c.backgroundFill;
    QString s;
    s += u"%1 { background: %2; color: %3; border: %4; border-radius: %5px; padding: 0 %6px; }\n"_s
             .arg(sel, bg, css(c.foreground), border, QString::number(radius), QString::number(paddingX));
    if (c.backgroundFill.isEmpty()) {
        s += u"%1:hover { background: %2; }\n"_s.arg(sel, css(c.hover));
        s += u"%1:pressed { background: %2; }\n"_s.arg(sel, css(c.pressed));
        // Qt style sheets write a namespaced class name with "--", so only kit class selectors get
        // the keyboard-focus rule, which reuses the 12 % pressed background.
        if (sel.startsWith(u"tk--"))
            s += u"%1[tkFocusRing=\"true\"] { background: %2; }\n"_s.arg(sel, css(c.pressed));
    }
    // The border-color declaration is appended only when a disabled border exists; otherwise the
    // rule keeps whatever border the base rule set.
    s += u"%1:disabled { background: %2; color: %3; %4 }\n"_s.arg(
        sel, css(c.disabledBackground), css(c.disabledForeground),
        c.disabledBorder.isValid() ? u"border-color: "_s + css(c.disabledBorder) + u";"_s : QString());
    // A loading button hides its label by colouring the text transparent, while its background
    // stays visible.
    s += u"%1[tkLoading=\"true\"] { color: transparent; }\n"_s.arg(sel);
    return s;
}

FieldColors fieldColors(const Theme &theme, TextFieldVariant variant, const TextFieldColors &o)
{
    const ColorScheme &s = theme.colorScheme;
    FieldColors c;
    // An override wins through resolve; without one, a filled field uses surfaceContainerHighest
    // and the other variants are transparent.
    c.fill = o.fill.resolve(s, variant == TextFieldVariant::filled ? s.surfaceContainerHighest : QColor(Qt::transparent));
    // The default border colour depends on the variant: outline for an outlined box,
    // onSurfaceVariant for a filled box's underline, and transparent for a plain one.
    c.border = o.border.resolve(s, variant == TextFieldVariant::outlined ? s.outline
                                   : variant == TextFieldVariant::filled ? s.onSurfaceVariant
                                                                         : QColor(Qt::transparent));
    c.focusBorder = o.focusBorder.resolve(s, s.primary);
    c.error = s.error;
    return c;
}

QString fieldBoxRules(const QString &sel, TextFieldVariant variant, const FieldColors &c, qreal radius)
{
    const QString r = QString::number(radius);
    QString s;
    switch (variant) {
    case TextFieldVariant::outlined:
        // A 1 px border plus 1 px padding takes the same 2 px as the focused 2 px border with no
        // padding, so the content does not shift on focus.
        s += u"%1 { border: 1px solid %2; border-radius: %3px; padding: 1px; background: %4; }\n"_s
                 .arg(sel, css(c.border), r, css(c.fill));
        s += u"%1[tkFocused=\"true\"] { border: 2px solid %2; padding: 0; }\n"_s.arg(sel, css(c.focusBorder));
        s += u"%1[tkError=\"true\"] { border-color: %2; }\n"_s.arg(sel, css(c.error));
        // Only the outlined box fades its border when disabled, to 38 % of the border colour.
        s += u"%1:disabled { border-color: %2; }\n"_s.arg(sel, css(withOpacity(c.border, 0.38)));
        break;
    case TextFieldVariant::filled:
        // A filled field draws only a bottom line, with the same 1 + 1 and 2 + 0 px trade as the
        // outlined box, and rounds only its top corners.
        s += u"%1 { border: none; border-bottom: 1px solid %2; border-top-left-radius: %3px;"
             " border-top-right-radius: %3px; padding-bottom: 1px; background: %4; }\n"_s
                 .arg(sel, css(c.border), r, css(c.fill));
        s += u"%1[tkFocused=\"true\"] { border-bottom: 2px solid %2; padding-bottom: 0; }\n"_s.arg(sel, css(c.focusBorder));
        s += u"%1[tkError=\"true\"] { border-bottom-color: %2; }\n"_s.arg(sel, css(c.error));
        break;
    case TextFieldVariant::plain:
        s += u"%1 { border: none; border-radius: %2px; background: %3; padding: 0; }\n"_s.arg(sel, r, css(c.fill));
        break;
    }
    return s;
}

namespace {

class FocusRingTracker : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The keyboard ring shows while the keyboard is in use: after Tab, and after any focus
        // change that follows keys (a dialog that closes, a page that replaces another); a press
        // of the pointer takes it away.
        if (event->type() == QEvent::KeyPress) {
            // Every key press marks the keyboard as in use; true is returned only when leavesText
            // moved focus, and that consumes the key.
            keyboard() = true;
            return leavesText(watched, static_cast<QKeyEvent *>(event));
        }
        if (event->type() == QEvent::MouseButtonPress) {
            // A pointer press hides a ring that the keyboard had shown and clears the flag; false
            // lets the press reach its target.
            if (keyboard())
                FocusRing::showAround(nullptr);
            keyboard() = false;
            return false;
        }
        if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w)
            return false;
        bool ring = false;
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason r = static_cast<QFocusEvent *>(event)->reason();
            // The tkFocusRing property is set only for Tab and Backtab, but the overlay ring also
            // follows other keyboard-driven focus changes while the keyboard is in use, except
            // those caused by the mouse or by window activation.
            ring = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason;
            const bool byKeys = ring || (keyboard() && r != Qt::MouseFocusReason && r != Qt::ActiveWindowFocusReason);
            FocusRing::showAround(byKeys ? w : nullptr);
        } else if (w == QApplication::focusWidget() || !QApplication::focusWidget()) {
            FocusRing::showAround(nullptr);
        }
        // On FocusOut, ring stays false and the property is cleared. Buttons are repolished
        // because buttonRules matches [tkFocusRing="true"]; other widgets only repaint, because
        // they read the property through hasKeyboardFocus while painting.
        if (w->property("tkFocusRing").toBool() != ring) {
            w->setProperty("tkFocusRing", ring);
            if (w->inherits("QAbstractButton"))
                repolish(w);
            else
                w->update();
        }
        return false;
    }

public:
    // A function-local static, so the filter and keyboardInUse share one flag for the whole
    // process.
    static bool &keyboard()
    {
        static bool inUse = false;
        return inUse;
    }

private:
    // Ctrl+Tab and Ctrl+Shift+Tab leave a text that takes Tab as input (Qt's convention for it).
    static bool leavesText(QObject *watched, const QKeyEvent *key)
    {
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        // Ctrl must be held and Alt must not be.
        if (!tab || !(key->modifiers() & Qt::ControlModifier) || (key->modifiers() & Qt::AltModifier))
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        const auto *plain = qobject_cast<const QPlainTextEdit *>(w);
        const auto *rich = qobject_cast<const QTextEdit *>(w);
        // Only plain or rich text editors that keep Tab as input qualify, and only the focused
        // one, because the application filter also sees the key when it passes to parent widgets.
        const bool takesTab = (plain && !plain->tabChangesFocus()) || (rich && !rich->tabChangesFocus());
        if (!takesTab || w != QApplication::focusWidget())
            return false;
        // Backtab or Shift means backward; the result of moveFocusOn decides whether the key is
        // consumed.
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        return moveFocusOn(w, !back);
    }
};

} // namespace

bool keyboardInUse()
{
    return FocusRingTracker::keyboard();
}

bool hasKeyboardFocus(const QWidget *w)
{
    // Focus alone is not enough: the property shows that focus arrived by Tab or Backtab.
    return w->hasFocus() && w->property("tkFocusRing").toBool();
}

void installFocusRingTracker()
{
    // The QPointer becomes null if the tracker is destroyed with its QApplication, so a later call
    // installs a new one; without a qApp, nothing is installed.
    static QPointer<FocusRingTracker> tracker;
    if (!tracker && qApp) {
        tracker = new FocusRingTracker(qApp);
        qApp->installEventFilter(tracker);
    }
}

bool clickOnEnter(QAbstractButton *button, QKeyEvent *event)
{
    // Any modifier other than the keypad one, which Enter on the keypad carries, leaves the key to
    // the button.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        || (event->modifiers() & ~Qt::KeypadModifier))
        return false;
    // The key is consumed even when the button is disabled or the key repeats, so holding Enter
    // clicks only once.
    event->accept();
    if (!event->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

QIcon tintedIcon(const QString &name, const QColor &normal, const QColor &disabled, int size)
{
    // Icon::icon takes the disabled colour last, unlike this function.
    return Icon::icon(name, normal, size, disabled);
}

} // namespace tk::detail
