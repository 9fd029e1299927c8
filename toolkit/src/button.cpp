/*
 * Provides three themed button widgets: a text button with an optional icon, an icon-only tool
 * button, and a fixed-size floating action button. Each keeps its overrides (colours, sizes,
 * radius, icon) in fields, and its setters store a value and call refresh, which is guarded
 * against re-entry. refresh also runs on polish and on style, palette, enabled and parent changes,
 * so colours follow whatever Theme::of finds for the widget. A refresh resolves colours against
 * theme defaults, installs a per-widget style sheet only when something departs from those
 * defaults and clears it otherwise, and sets the icon from the resolved colours. Button also has a
 * loading state that shows a progress ring in place of the icon and swallows clicks and activation
 * keys.
 */
#include "toolkit/button.h"

#include "style_util.h"
#include "toolkit/accessibility.h"
#include "toolkit/icon.h"
#include "toolkit/progress.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

// The string becomes the tkVariant dynamic property; the return after the switch covers values
// outside the enum.
QString variantName(ButtonVariant v)
{
    switch (v) {
    case ButtonVariant::filled: return u"filled"_s;
    case ButtonVariant::tonal: return u"tonal"_s;
    case ButtonVariant::outlined: return u"outlined"_s;
    case ButtonVariant::text: return u"text"_s;
    case ButtonVariant::elevated: return u"elevated"_s;
    }
    return u"filled"_s;
}

QString iconVariantName(IconButtonVariant v)
{
    switch (v) {
    case IconButtonVariant::standard: return u"standard"_s;
    case IconButtonVariant::filled: return u"filled"_s;
    case IconButtonVariant::tonal: return u"tonal"_s;
    case IconButtonVariant::outlined: return u"outlined"_s;
    }
    return u"standard"_s;
}

// After these events the theme or enabled-state colours may differ, so all three button types
// refresh on them.
bool refreshingEvent(QEvent::Type t)
{
    return t == QEvent::StyleChange || t == QEvent::PaletteChange || t == QEvent::EnabledChange
           || t == QEvent::ParentChange;
}

} // namespace

Button::Button(const QString &text, ButtonVariant variant, QWidget *parent)
    : QPushButton(text, parent)
    , _variant(variant)
{
    setProperty("tkVariant", variantName(variant));
    // TabFocus takes focus from the keyboard only, so a mouse click does not move focus to the
    // button.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // With autoDefault off, the button does not become a dialog's default button when it gets
    // focus.
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setFont(Theme::of(parent).font(TextRole::labelLarge));
    setIconSize(QSize(18, 18));
    installAccessibility();
    refresh();
}

Button::Button(const QString &text, const ButtonStyle &style, QWidget *parent) : Button(text, style.variant, parent)
{
    setButtonStyle(style);
}

void Button::setButtonStyle(const ButtonStyle &style)
{
    _refreshing = true; // one refresh at the end, not one per member
    // setVariant still repolishes, but its refresh returns at once because the flag is set.
    setVariant(style.variant);
    _height = style.height;
    _radius = style.cornerRadius;
    _padding = style.horizontalPadding;
    _background = style.background;
    _foreground = style.foreground;
    _border = style.border;
    _gradFrom = style.gradientFrom;
    _gradTo = style.gradientTo;
    _progress = style.progressColor;
    if (style.iconName)
        _iconName = *style.iconName;
    setFullWidth(style.fullWidth);
    _refreshing = false;
    refresh();
    // After the button's own style sheet is in, which would otherwise settle its font again.
    if (style.font)
        setFont(*style.font);
    // Height, padding or font may have changed the size hint, so layouts must ask again.
    updateGeometry();
}

void Button::setVariant(ButtonVariant variant)
{
    _variant = variant;
    setProperty("tkVariant", variantName(variant));
    // Qt does not re-evaluate style sheet rules that match on a dynamic property by itself, so the
    // button is repolished after tkVariant changes.
    detail::repolish(this);
    refresh();
}

void Button::setIconName(const QString &name)
{
    _iconName = name;
    refresh();
    updateGeometry();
}

void Button::setButtonHeight(int height)
{
    _height = height;
    refresh();
    updateGeometry();
}

void Button::setCornerRadius(std::optional<qreal> r)
{
    _radius = r;
    refresh();
}

void Button::setHorizontalPadding(std::optional<int> px)
{
    _padding = px;
    refresh();
    updateGeometry();
}

void Button::setBackground(const ColorRef &color)
{
    _background = color;
    refresh();
}

void Button::setForeground(const ColorRef &color)
{
    _foreground = color;
    refresh();
}

void Button::setBorderColor(const ColorRef &color)
{
    _border = color;
    refresh();
}

void Button::setGradient(const ColorRef &from, const ColorRef &to)
{
    _gradFrom = from;
    _gradTo = to;
    refresh();
}

void Button::setProgressColor(const ColorRef &color)
{
    _progress = color;
    refresh();
}

void Button::setFullWidth(bool full)
{
    // Minimum keeps the button from going narrower than its size hint; Expanding lets it fill the
    // row.
    setSizePolicy(full ? QSizePolicy::Expanding : QSizePolicy::Minimum, QSizePolicy::Fixed);
}

void Button::setLoading(bool loading)
{
    // Setting the same state again does nothing, which avoids a needless repolish and refresh.
    if (_loading == loading)
        return;
    _loading = loading;
    // The tkLoading property lets style rules match the loading state; the repolish below applies
    // them.
    setProperty("tkLoading", loading);
    if (loading && !_ring) {
        _ring = new CircularProgress(this);
        _ring->setObjectName(u"tkButtonProgress"_s);
        // The ring ignores the mouse so clicks land on the button, where they are swallowed while
        // loading.
        _ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    detail::repolish(this);
    refresh();
    if (_ring) {
        // Diameter is half the button height clamped to 16–24: height 40 gives 20 with a 2 px
        // stroke; height 56 gives 28, capped to 24 with a 2.5 px stroke.
        const int d = qBound(16, _height / 2, 24);
        _ring->setDiameter(d);
        _ring->setStrokeWidth(d >= 22 ? 2.5 : 2);
        // Centred on the current size; resizeEvent re-centres it when the button resizes.
        _ring->setGeometry((width() - d) / 2, (height() - d) / 2, d, d);
        // After loading ends the ring is only hidden and is reused next time.
        _ring->setVisible(loading);
    }
    setAccessibleDescription(loading ? u"busy"_s : QString());
}

QSize Button::sizeHint() const
{
    // Padding defaults to 12 for the text variant and 24 for the rest. A 60 px label with an icon
    // on a filled button gives 60 + 48 + 18 + 8 = 134, so the hint is 134×40 at height 40.
    const int pad = _padding.value_or(_variant == ButtonVariant::text ? 12 : 24);
    int w = fontMetrics().horizontalAdvance(text()) + 2 * pad;
    if (!_iconName.isEmpty())
        w += 18 + (text().isEmpty() ? 0 : 8);
    // Width is at least the height, so a short label never makes the button narrower than it is
    // tall.
    return {qMax(w, _height), _height};
}

QSize Button::minimumSizeHint() const
{
    // A button never cuts its label; only a full-width button gives way to its row.
    if (sizePolicy().horizontalPolicy() == QSizePolicy::Expanding)
        return {qMin(sizeHint().width(), 48), _height};
    return sizeHint();
}

bool Button::event(QEvent *event)
{
    // Polish is when the widget's style is applied, so colours and the own sheet are redone then.
    if (event->type() == QEvent::Polish)
        refresh();
    return QPushButton::event(event);
}

void Button::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (refreshingEvent(event->type()))
        refresh();
}

void Button::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    if (_ring)
        _ring->move((width() - _ring->width()) / 2, (height() - _ring->height()) / 2);
}

void Button::mousePressEvent(QMouseEvent *event)
{
    // Presses are accepted and dropped while loading, so the button never arms and clicked is not
    // emitted.
    if (_loading) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}

void Button::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases are dropped too, matching the swallowed press.
    if (_loading) {
        event->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

void Button::keyPressEvent(QKeyEvent *event)
{
    // Only the activation keys are swallowed while loading; Tab and other keys still reach the
    // normal handling.
    if (_loading && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    // When detail::clickOnEnter reports it handled the key, the base class does not see it.
    if (!detail::clickOnEnter(this, event))
        QPushButton::keyPressEvent(event);
}

void Button::refresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme theme = Theme::of(this);
    detail::ButtonColors c = detail::buttonColors(theme, _variant);
    // A custom sheet is needed when any colour or gradient is overridden, the height is not the
    // default 40, or a radius or padding is set; without any of these the own sheet is cleared.
    const bool custom = _background.isSet() || _foreground.isSet() || _border.isSet() || _gradFrom.isSet()
                        || _height != 40 || _radius || _padding;
    if (_background.isSet())
        c.background = theme.resolve(_background);
    if (_foreground.isSet())
        c.foreground = theme.resolve(_foreground);
    if (_border.isSet())
        c.border = theme.resolve(_border);
    // deriveStates runs after the overrides, so whatever it derives starts from the overridden
    // colours rather than the variant's.
    detail::deriveStates(c);
    if (_gradFrom.isSet()) {
        const QColor from = theme.resolve(_gradFrom);
        // A left-to-right gradient; an unset end colour falls back to the start colour, giving a
        // flat fill.
        c.backgroundFill = u"qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2)"_s.arg(
            detail::css(from), detail::css(theme.resolve(_gradTo, from)));
    }
    if (custom) {
        // The default radius is half the height, giving fully rounded ends: 20 px at height 40.
        const qreal radius = _radius.value_or(_height / 2.0);
        const int pad = _padding.value_or(_variant == ButtonVariant::text ? 12 : 24);
        detail::setOwnSheet(this, detail::buttonRules(u"tk--Button"_s, c, radius, pad));
    } else {
        detail::setOwnSheet(this, QString());
    }
    // fg is used below only as the ring's default colour.
    const QColor fg = isEnabled() ? c.foreground : c.disabledForeground;
    // While loading the icon is removed so only the ring shows; clearing the key makes the icon
    // redraw when loading ends.
    if (_loading || _iconName.isEmpty()) {
        setIcon(QIcon());
        _iconKey.clear();
    } else {
        // Style, parent and polish changes refresh the button often; the icon is drawn again only
        // when what it is drawn from changes.
        const QString key = _iconName + u'|' + c.foreground.name(QColor::HexArgb) + u'|'
                            + c.disabledForeground.name(QColor::HexArgb) + u'|' + Icon::fontFamily();
        if (key != _iconKey) {
            setIcon(Icon::icon(_iconName, c.foreground, 18, c.disabledForeground));
            _iconKey = key;
        }
    }
    if (_ring)
        _ring->setColor(theme.resolve(_progress, fg));
    // Applied on every refresh so a height override takes effect together with the rest of the
    // style.
    setFixedHeight(_height);
    _refreshing = false;
}

IconButton::IconButton(const QString &iconName, QWidget *parent)
    : QToolButton(parent)
    , _iconName(iconName)
{
    setProperty("tkVariant", iconVariantName(_variant));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    // autoRaise keeps the button flat until it is hovered.
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    installAccessibility();
    refresh();
}

void IconButton::setIconName(const QString &name)
{
    _iconName = name;
    refresh();
}

void IconButton::setVariant(IconButtonVariant variant)
{
    _variant = variant;
    setProperty("tkVariant", iconVariantName(variant));
    detail::repolish(this);
    refresh();
}

void IconButton::setIconColor(const ColorRef &color)
{
    _iconColor = color;
    refresh();
}

void IconButton::setBackground(const ColorRef &color)
{
    _background = color;
    refresh();
}

void IconButton::setIconPixelSize(int size)
{
    _iconSize = size;
    refresh();
}

void IconButton::setButtonSize(int size)
{
    _size = size;
    refresh();
    updateGeometry();
}

QSize IconButton::sizeHint() const
{
    return {_size, _size};
}

bool IconButton::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        refresh();
    return QToolButton::event(event);
}

void IconButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (refreshingEvent(event->type()))
        refresh();
}

void IconButton::keyPressEvent(QKeyEvent *event)
{
    if (!detail::clickOnEnter(this, event))
        QToolButton::keyPressEvent(event);
}

void IconButton::refresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme theme = Theme::of(this);
    const ColorScheme &s = theme.colorScheme;
    // The default icon colour depends on the variant: onPrimary for filled, onSecondaryContainer
    // for tonal, onSurfaceVariant for standard and outlined.
    QColor fallback = s.onSurfaceVariant;
    if (_variant == IconButtonVariant::filled)
        fallback = s.onPrimary;
    else if (_variant == IconButtonVariant::tonal)
        fallback = s.onSecondaryContainer;
    const QColor fg = theme.resolve(_iconColor, fallback);
    // An own sheet is needed only when a background is set, the size is not the default 40, or the
    // icon colour is overridden.
    if (_background.isSet() || _size != 40 || _iconColor.isSet()) {
        const QColor bg = theme.resolve(_background, Qt::transparent);
        // With a visible background, hover and pressed blend 8% and 12% of the icon colour into
        // it; with a transparent one they are the icon colour at 8% and 12% opacity over whatever
        // lies behind.
        const QColor hover = bg.alpha() > 0 ? blend(bg, fg, 0.08) : withOpacity(fg, 0.08);
        const QColor pressed = bg.alpha() > 0 ? blend(bg, fg, 0.12) : withOpacity(fg, 0.12);
        // Half the size makes the button a circle: 20 px for the default 40.
        const QString r = QString::number(_size / 2.0);
        QString sheet;
        if (_background.isSet())
            sheet += u"tk--IconButton { background: %1; border-radius: %2px; }\n"_s.arg(detail::css(bg), r);
        else
            sheet += u"tk--IconButton { border-radius: %1px; }\n"_s.arg(r);
        // The keyboard focus ring, shown through the tkFocusRing property, uses the same colour as
        // pressed.
        sheet += u"tk--IconButton:hover { background: %1; }\n"
                 "tk--IconButton:pressed, tk--IconButton[tkFocusRing=\"true\"] { background: %2; }\n"_s
                     .arg(detail::css(hover), detail::css(pressed));
        detail::setOwnSheet(this, sheet);
    } else {
        detail::setOwnSheet(this, QString());
    }
    setIcon(Icon::icon(_iconName, fg, _iconSize));
    setIconSize(QSize(_iconSize, _iconSize));
    // The size is fixed on both axes, so layouts cannot stretch the button.
    setFixedSize(_size, _size);
    _refreshing = false;
}

FloatingActionButton::FloatingActionButton(const QString &iconName, QWidget *parent)
    : QPushButton(parent)
    , _iconName(iconName)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setFixedSize(56, 56);
    setIconSize(QSize(24, 24));
    // The drop shadow has blur 12, sits 3 px below, and is black at alpha 70.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 70));
    setGraphicsEffect(shadow);
    installAccessibility();
    refresh();
}

void FloatingActionButton::setIconName(const QString &name)
{
    _iconName = name;
    refresh();
}

void FloatingActionButton::setCircular(bool circular)
{
    _circular = circular;
    refresh();
}

void FloatingActionButton::setBackground(const ColorRef &color)
{
    _background = color;
    refresh();
}

void FloatingActionButton::setForeground(const ColorRef &color)
{
    _foreground = color;
    refresh();
}

bool FloatingActionButton::event(QEvent *event)
{
    if (event->type() == QEvent::Polish)
        refresh();
    return QPushButton::event(event);
}

void FloatingActionButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    if (refreshingEvent(event->type()))
        refresh();
}

void FloatingActionButton::keyPressEvent(QKeyEvent *event)
{
    if (!detail::clickOnEnter(this, event))
        QPushButton::keyPressEvent(event);
}

void FloatingActionButton::refresh()
{
    if (_refreshing)
        return;
    _refreshing = true;
    const Theme theme = Theme::of(this);
    const QColor fg = theme.resolve(_foreground, theme.colorScheme.onPrimaryContainer);
    // An own sheet is needed only for a background override or the circular shape; radius 28 is
    // half the fixed 56 px size, otherwise the theme's fab radius applies.
    if (_background.isSet() || _circular) {
        const QColor bg = theme.resolve(_background, theme.colorScheme.primaryContainer);
        const QString r = QString::number(_circular ? 28 : theme.radii.fab);
        detail::setOwnSheet(this, u"tk--FloatingActionButton { background: %1; border-radius: %2px; border: none; }\n"
                                  "tk--FloatingActionButton:hover { background: %3; }\n"
                                  "tk--FloatingActionButton:pressed, tk--FloatingActionButton[tkFocusRing=\"true\"] { background: %4; }\n"_s
                                      .arg(detail::css(bg), r, detail::css(blend(bg, fg, 0.08)),
                                           detail::css(blend(bg, fg, 0.12))));
    } else {
        detail::setOwnSheet(this, QString());
    }
    // The icon is drawn at 24 px to match the icon size set in the constructor, and unlike Button
    // it is drawn again on every refresh.
    setIcon(Icon::icon(_iconName, fg, 24));
    _refreshing = false;
}

} // namespace tk
