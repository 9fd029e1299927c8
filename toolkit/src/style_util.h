#pragma once

// Shared pieces of the one style sheet: the theme's sheet and the small per-widget sheets of
// widgets with colour overrides are built from the same rule makers, so they cannot drift.

#include "toolkit/button.h"
#include "toolkit/text_field.h"
#include "toolkit/theme.h"

#include <QString>

#include <optional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace tk::detail {

QString css(const QColor &c);
// Re-evaluates property selectors after a dynamic property changed.
void repolish(QWidget *w);
// Sets w's own style sheet only when it differs (setStyleSheet triggers a StyleChange).
void setOwnSheet(QWidget *w, const QString &sheet);

struct ButtonColors
{
    QColor background, foreground, border;
    QString backgroundFill;     // a gradient instead of the colour, when set
    QColor hover, pressed;      // backgrounds with the state layer
    QColor disabledBackground, disabledForeground, disabledBorder;
};

ButtonColors buttonColors(const Theme &theme, ButtonVariant variant);
// The state layers (hover 8 %, pressed/focus 12 %) recomputed for the current colours.
void deriveStates(ButtonColors &c);
QString buttonRules(const QString &selector, const ButtonColors &c, qreal radius, int paddingX);

struct FieldColors
{
    QColor fill, border, focusBorder, error;
};
QString fieldBoxRules(const QString &selector, TextFieldVariant variant, const FieldColors &c, qreal radius);
FieldColors fieldColors(const Theme &theme, TextFieldVariant variant, const TextFieldColors &overrides);

// The theme installed with applyTheme on from or an ancestor below stopAt, if any.
std::optional<Theme> localTheme(const QWidget *from, const QWidget *stopAt);

// Keyboard focus only (Tab, Backtab): what a focus indicator shows. Widgets of the kit carry
// the dynamic property "tkFocusRing" while they have it, for the style sheet.
bool hasKeyboardFocus(const QWidget *w);
// Installs (once) the application-wide filter that maintains "tkFocusRing"; it also lets Ctrl+Tab
// and Ctrl+Shift+Tab leave a text that takes Tab as input.
void installFocusRingTracker();
// Whether the keyboard is in use: a key was pressed since the pointer was last.
bool keyboardInUse();

// Enter and Return click a kit button as Space does (Qt's push buttons take them only as a
// dialog's default): true when the key was one of them, which is then used up.
bool clickOnEnter(QAbstractButton *button, QKeyEvent *event);

// The icon colours of the QIcon modes: the pixmap is re-rendered when the theme changes.
QIcon tintedIcon(const QString &name, const QColor &normal, const QColor &disabled, int size);

} // namespace tk::detail
