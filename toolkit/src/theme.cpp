/*
 * Builds the toolkit's look from a Theme value and pushes it into Qt. A colour scheme and a text
 * theme become a QPalette, a base font and one large style sheet, applied either to the whole
 * application or to one widget subtree. A subtree's theme is stored as a shared pointer in a
 * dynamic widget property. Theme::of walks up the parent chain to the nearest such property and
 * otherwise falls back to the process-wide theme. ThemeController keeps a light and a dark theme
 * and picks one from the chosen mode or the platform's brightness; it reinstalls only when the
 * resulting brightness changes, and then emits themeChanged. A process-wide flag, seeded from an
 * environment variable, can turn animation durations to zero.
 */
#include "toolkit/theme.h"

#include "style_util.h"
#include "toolkit/accessibility.h"

#include <engine/fonts.h>

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QWidget>

// Registers the shared pointer type with QVariant, so applyTheme can store a theme in a widget
// property and Theme::of and detail::localTheme can read it back.
Q_DECLARE_METATYPE(std::shared_ptr<const tk::Theme>)

using namespace Qt::StringLiterals;

namespace tk {

namespace {

// Name of the dynamic property that marks a widget as the root of a themed subtree; its value is a
// std::shared_ptr<const Theme>.
const char kThemeProperty[] = "_tk_theme";

// The process-wide theme. It is a default Theme until applyApplicationTheme overwrites it, and
// Theme::of falls back to it when no ancestor carries a theme.
Theme &appTheme()
{
    static Theme theme;
    return theme;
}

bool &animationsFlag()
{
    // Computed once, on first use. Animations start off when the environment variable is set to
    // anything non-empty, and setAnimationsEnabled can change the flag afterwards.
    static bool enabled = qEnvironmentVariableIsEmpty("ZUNO_NO_ANIMATIONS");
    return enabled;
}

TextStyle makeStyle(qreal size, qreal line, int weight, qreal tracking)
{
    // The family is left empty, so TextStyle::font keeps the application font's family until
    // withFamily sets one.
    TextStyle s;
    s.size = size;
    s.lineHeight = line;
    s.weight = weight;
    s.letterSpacing = tracking;
    return s;
}

// The window colour of the platform's palette, taken before the first theme is applied.
QColor platformWindowColor()
{
    // Captured on the first call and never updated. If no QGuiApplication exists at that moment,
    // white is kept for good, and the fallback in systemBrightness then reports light.
    static const QColor color = QGuiApplication::instance()
                                    ? QGuiApplication::palette().color(QPalette::Window)
                                    : QColor(Qt::white);
    return color;
}

} // namespace

QFont TextStyle::font() const
{
    // Starts from the application font, so attributes not set here carry over; an empty family
    // keeps its family as well.
    QFont f = QApplication::font();
    if (!family.isEmpty())
        f.setFamilies({family});
    // The pixel size is rounded and held to at least 1 because setPixelSize does not take 0; for
    // example, a size of 0.4 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    // Absolute spacing adds letterSpacing pixels between characters, so the negative value given
    // to displayLarge tightens that text.
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

TextTheme TextTheme::material3()
{
    // The arguments are pixel size, line height, weight and letter spacing. For titleMedium that
    // means 16 px text on 24 px lines, at medium weight, with 0.15 px of extra spacing.
    TextTheme t;
    t.displayLarge = makeStyle(57, 64, QFont::Normal, -0.25);
    t.displayMedium = makeStyle(45, 52, QFont::Normal, 0);
    t.displaySmall = makeStyle(36, 44, QFont::Normal, 0);
    t.headlineLarge = makeStyle(32, 40, QFont::Normal, 0);
    t.headlineMedium = makeStyle(28, 36, QFont::Normal, 0);
    t.headlineSmall = makeStyle(24, 32, QFont::Normal, 0);
    t.titleLarge = makeStyle(22, 28, QFont::Normal, 0);
    t.titleMedium = makeStyle(16, 24, QFont::Medium, 0.15);
    t.titleSmall = makeStyle(14, 20, QFont::Medium, 0.1);
    t.bodyLarge = makeStyle(16, 24, QFont::Normal, 0.5);
    t.bodyMedium = makeStyle(14, 20, QFont::Normal, 0.25);
    t.bodySmall = makeStyle(12, 16, QFont::Normal, 0.4);
    t.labelLarge = makeStyle(14, 20, QFont::Medium, 0.1);
    t.labelMedium = makeStyle(12, 16, QFont::Medium, 0.5);
    t.labelSmall = makeStyle(11, 16, QFont::Medium, 0.5);
    return t;
}

TextTheme TextTheme::withFamily(const QString &family) const
{
    TextTheme t = *this;
    // Walks the roles by their integer values from 0 through labelSmall and sets each style's
    // family on the copy; this theme stays unchanged.
    for (int i = 0; i <= int(TextRole::labelSmall); ++i)
        t.style(TextRole(i)).family = family;
    return t;
}

TextStyle &TextTheme::style(TextRole role)
{
    switch (role) {
    case TextRole::displayLarge: return displayLarge;
    case TextRole::displayMedium: return displayMedium;
    case TextRole::displaySmall: return displaySmall;
    case TextRole::headlineLarge: return headlineLarge;
    case TextRole::headlineMedium: return headlineMedium;
    case TextRole::headlineSmall: return headlineSmall;
    case TextRole::titleLarge: return titleLarge;
    case TextRole::titleMedium: return titleMedium;
    case TextRole::titleSmall: return titleSmall;
    case TextRole::bodyLarge: return bodyLarge;
    case TextRole::bodyMedium: return bodyMedium;
    case TextRole::bodySmall: return bodySmall;
    case TextRole::labelLarge: return labelLarge;
    case TextRole::labelMedium: return labelMedium;
    case TextRole::labelSmall: return labelSmall;
    }
    // Reached only for a value outside the listed roles, such as an arbitrary integer cast to
    // TextRole; bodyMedium is the fallback.
    return bodyMedium;
}

const TextStyle &TextTheme::style(TextRole role) const
{
    // Reuses the non-const switch. The const_cast only selects that overload, and the reference
    // comes back as const.
    return const_cast<TextTheme *>(this)->style(role);
}

// The default theme is the light scheme from a fixed seed colour, with the standard text theme.
Theme::Theme()
    : colorScheme(ColorScheme::fromSeed(QColor(0xFF6750A4), Brightness::light))
    , textTheme(TextTheme::material3())
{
}

Theme Theme::fromSeed(const QColor &seed, Brightness brightness)
{
    // Only the colour scheme depends on the seed; everything else keeps the default Theme's
    // values.
    Theme t;
    t.colorScheme = ColorScheme::fromSeed(seed, brightness);
    return t;
}

QColor Theme::pageBackground() const
{
    // Each of these getters returns its optional override when one is set, and otherwise the
    // matching colour from the scheme.
    return scaffoldBackground.value_or(colorScheme.background);
}

QColor Theme::cardBackground() const
{
    return cardColor.value_or(colorScheme.surfaceContainerLow);
}

QColor Theme::appBarBackground() const
{
    return appBar.background.value_or(colorScheme.surface);
}

QColor Theme::appBarForeground() const
{
    return appBar.foreground.value_or(colorScheme.onSurface);
}

QColor Theme::snackBarColor() const
{
    return snackBarBackground.value_or(colorScheme.inverseSurface);
}

QPalette Theme::palette() const
{
    const ColorScheme &c = colorScheme;
    QPalette p;
    // both sets the active and inactive groups alike, so a window that loses focus keeps its
    // colours; all also sets a separate disabled colour.
    auto both = [&p](QPalette::ColorRole role, const QColor &color) {
        p.setColor(QPalette::Active, role, color);
        p.setColor(QPalette::Inactive, role, color);
    };
    // Disabled text is onSurface at 38% opacity, the same level the style sheet uses for disabled
    // menu items and chips.
    const QColor disabledText = withOpacity(c.onSurface, 0.38);
    auto all = [&](QPalette::ColorRole role, const QColor &color, const QColor &disabled) {
        both(role, color);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    // The window colour stays the same when disabled, as do the surfaces and frame shades further
    // down.
    all(QPalette::Window, pageBackground(), pageBackground());
    all(QPalette::WindowText, c.onSurface, disabledText);
    all(QPalette::Base, c.surfaceContainerLowest, c.surfaceContainerLowest);
    all(QPalette::AlternateBase, c.surfaceContainer, c.surfaceContainer);
    all(QPalette::Text, c.onSurface, disabledText);
    all(QPalette::PlaceholderText, c.onSurfaceVariant, disabledText);
    all(QPalette::Button, c.surfaceContainerHigh, withOpacity(c.onSurface, 0.12));
    all(QPalette::ButtonText, c.onSurface, disabledText);
    all(QPalette::BrightText, c.error, c.error);
    all(QPalette::Highlight, c.primary, withOpacity(c.onSurface, 0.12));
    all(QPalette::HighlightedText, c.onPrimary, disabledText);
    all(QPalette::Link, c.primary, disabledText);
    all(QPalette::LinkVisited, c.tertiary, disabledText);
    all(QPalette::ToolTipBase, c.inverseSurface, c.inverseSurface);
    all(QPalette::ToolTipText, c.inverseOnSurface, c.inverseOnSurface);
    all(QPalette::Light, c.surfaceBright, c.surfaceBright);
    all(QPalette::Midlight, c.surfaceContainerHigh, c.surfaceContainerHigh);
    all(QPalette::Mid, c.outlineVariant, c.outlineVariant);
    all(QPalette::Dark, c.outline, c.outline);
    all(QPalette::Shadow, c.shadow, c.shadow);
    return p;
}

QString Theme::styleSheet() const
{
    using detail::css;
    const ColorScheme &c = colorScheme;
    QString s;
    s += u"QToolTip { background: %1; color: %2; border: none; border-radius: 4px; padding: 4px 8px; }\n"_s
             .arg(css(c.inverseSurface), css(c.inverseOnSurface));

    // Scroll bars: thin rounded thumbs without arrows or grooves.
    const QString thumb = css(withOpacity(c.onSurface, 0.28)), thumbHover = css(withOpacity(c.onSurface, 0.45));
    // Zero-sized add-line and sub-line remove the arrow buttons, and clearing add-page and
    // sub-page removes the groove, leaving a 10 px bar with only its thumb.
    s += u"QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }\n"
         "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0 2px 2px 2px; }\n"
         "QScrollBar::handle { background: %1; border-radius: 4px; }\n"
         "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: %2; }\n"
         "QScrollBar::handle:vertical { min-height: 32px; }\n"
         "QScrollBar::handle:horizontal { min-width: 32px; }\n"
         "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n"
         "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
         "QAbstractScrollArea { border: none; }\n"_s.arg(thumb, thumbHover);

    // Menus: a rounded container with 48-high rows. The text colour is set for plain menus only:
    // the toolkit's popup menu colours each entry itself (a destructive one in the error colour),
    // which a colour here would override.
    s += u"QMenu { background: %1; border: 1px solid %5; border-radius: %2px; padding: 8px 0; }\n"
         "QMenu::item { background: transparent; padding: 0 28px 0 16px; min-height: 48px; }\n"
         ".QMenu::item { color: %3; }\n"
         "QMenu::item:selected { background: %4; }\n"
         "QMenu::item:disabled { color: %6; }\n"
         "QMenu::icon { padding-left: 16px; }\n"
         "QMenu::separator { height: 1px; background: %5; margin: 8px 0; }\n"_s
             .arg(css(c.surfaceContainer), QString::number(radii.menu), css(c.onSurface),
                  css(withOpacity(c.onSurface, 0.08)), css(c.outlineVariant), css(withOpacity(c.onSurface, 0.38)));

    // Plain Qt inputs used outside tk::TextField (and message boxes).
    s += u"QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QComboBox { background: transparent; color: %1;"
         " border: 1px solid %2; border-radius: %5px; padding: 6px 10px;"
         " selection-background-color: %3; selection-color: %4; }\n"
         "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QComboBox:focus"
         " { border: 2px solid %3; padding: 5px 9px; }\n"
         "QLineEdit#tkEditor, QPlainTextEdit#tkEditor { border: none; padding: 0; background: transparent; }\n"
         "QComboBox::drop-down { border: none; width: 24px; }\n"
         "QComboBox QAbstractItemView { background: %6; border: none; selection-background-color: %7; }\n"_s
             .arg(css(c.onSurface), css(c.outline), css(c.primary), css(c.onPrimary), QString::number(radii.textField),
                  css(c.surfaceContainer), css(withOpacity(c.onSurface, 0.12)));

    // Plain push buttons (message boxes, button boxes) look like text buttons.
    detail::ButtonColors plain = detail::buttonColors(*this, ButtonVariant::text);
    // Plain push buttons get the text-button colours. The two numbers go straight to
    // detail::buttonRules; the tk::Button loop below passes 24 in place of 12 for every variant
    // except text.
    s += detail::buttonRules(u"QPushButton"_s, plain, 20, 12);
    s += u"QPushButton { min-height: 40px; min-width: 64px; }\n"_s;
    // The keyboard's focus shows as the kit's ring around the control: no second box of the
    // style's own inside push buttons (the kit's buttons and chips among them) and icon buttons.
    s += u"QPushButton, tk--IconButton { outline: none; }\n"_s;

    // tk::Button variants.
    const std::pair<ButtonVariant, const char16_t *> variants[] = {
        {ButtonVariant::filled, u"filled"}, {ButtonVariant::tonal, u"tonal"},
        {ButtonVariant::outlined, u"outlined"}, {ButtonVariant::text, u"text"},
        {ButtonVariant::elevated, u"elevated"},
    };
    // Each variant gets rules scoped by the tkVariant dynamic property. In Qt style sheets a
    // namespaced class is written with -- in place of ::, so tk--Button matches tk::Button.
    for (const auto &[variant, name] : variants) {
        const QString sel = u"tk--Button[tkVariant=\"%1\"]"_s.arg(QString::fromUtf16(name));
        s += detail::buttonRules(sel, detail::buttonColors(*this, variant), 20, variant == ButtonVariant::text ? 12 : 24);
    }
    // tk::Button gets zero minimums, in place of the 40 by 64 given to plain push buttons above.
    s += u"tk--Button { min-height: 0; min-width: 0; }\n"_s;

    // Icon buttons.
    const QColor layer = c.onSurfaceVariant;
    // Plain icon buttons are tinted with onSurfaceVariant at 8% on hover and 12% when pressed or
    // showing the focus ring. Filled and tonal variants instead blend 8% of their content colour
    // into the container on hover.
    s += u"tk--IconButton { border: none; border-radius: 20px; background: transparent; padding: 0; }\n"
         "tk--IconButton:hover { background: %1; }\n"
         "tk--IconButton:pressed, tk--IconButton[tkFocusRing=\"true\"] { background: %2; }\n"
         "tk--IconButton[tkVariant=\"filled\"] { background: %3; }\n"
         "tk--IconButton[tkVariant=\"filled\"]:hover { background: %4; }\n"
         "tk--IconButton[tkVariant=\"tonal\"] { background: %5; }\n"
         "tk--IconButton[tkVariant=\"tonal\"]:hover { background: %6; }\n"
         "tk--IconButton[tkVariant=\"outlined\"] { border: 1px solid %7; }\n"
         "tk--IconButton:disabled { background: transparent; }\n"_s
             .arg(css(withOpacity(layer, 0.08)), css(withOpacity(layer, 0.12)), css(c.primary),
                  css(blend(c.primary, c.onPrimary, 0.08)), css(c.secondaryContainer),
                  css(blend(c.secondaryContainer, c.onSecondaryContainer, 0.08)), css(c.outline));

    // Floating action button.
    s += u"tk--FloatingActionButton { border: none; border-radius: %1px; background: %2; padding: 0;"
         " min-width: 0; min-height: 0; }\n"
         "tk--FloatingActionButton:hover { background: %3; }\n"
         "tk--FloatingActionButton:pressed, tk--FloatingActionButton[tkFocusRing=\"true\"] { background: %4; }\n"_s
             .arg(QString::number(radii.fab), css(c.primaryContainer),
                  css(blend(c.primaryContainer, c.onPrimaryContainer, 0.08)),
                  css(blend(c.primaryContainer, c.onPrimaryContainer, 0.12)));

    // Chips.
    s += u"tk--Chip { border: 1px solid %1; border-radius: %2px; background: transparent; color: %3;"
         " padding: 0 16px; min-height: 0; min-width: 0; }\n"
         "tk--Chip:hover { background: %4; }\n"
         "tk--Chip:checked { background: %5; color: %6; border-color: %5; }\n"
         "tk--Chip:checked:hover { background: %7; border-color: %7; }\n"
         "tk--Chip:disabled { color: %8; border-color: %9; }\n"
         "tk--Chip:checked:disabled { background: %9; color: %8; }\n"_s
             .arg(css(c.outlineVariant), QString::number(radii.chip), css(c.onSurfaceVariant),
                  css(withOpacity(c.onSurfaceVariant, 0.08)), css(c.secondaryContainer), css(c.onSecondaryContainer),
                  css(blend(c.secondaryContainer, c.onSecondaryContainer, 0.08)),
                  css(withOpacity(c.onSurface, 0.38)), css(withOpacity(c.onSurface, 0.12)));

    // Primary tabs: labels only; the bar paints its divider and indicator.
    s += u"tk--TabBar { background: transparent; border: none; }\n"
         "tk--TabBar::tab { background: transparent; color: %1; border: none; padding: 0 16px; margin: 0; }\n"
         "tk--TabBar::tab:hover { background: %2; }\n"
         "tk--TabBar::tab:selected { color: %3; }\n"
         "tk--TabBar::tab:disabled { color: %4; }\n"
         "tk--TabBar QToolButton { background: %5; border: none; }\n"_s
             .arg(css(c.onSurfaceVariant), css(withOpacity(c.onSurface, 0.08)), css(c.primary),
                  css(withOpacity(c.onSurface, 0.38)), css(pageBackground()));

    // Text-field boxes.
    for (auto variant : {TextFieldVariant::outlined, TextFieldVariant::filled, TextFieldVariant::plain}) {
        const QString name = variant == TextFieldVariant::outlined ? u"outlined"_s
                             : variant == TextFieldVariant::filled ? u"filled"_s : u"plain"_s;
        // Each text-field variant gets its own box rules, selected by the tkFieldBox object name
        // together with the tkVariant property.
        s += detail::fieldBoxRules(u"QFrame#tkFieldBox[tkVariant=\"%1\"]"_s.arg(name), variant,
                                   detail::fieldColors(*this, variant, {}), radii.textField);
    }

    // Check boxes and radio buttons keep Fusion's drawing with the palette; only the accent.
    s += u"QCheckBox, QRadioButton { spacing: 8px; }\n"_s;
    return s;
}

Theme Theme::of(const QWidget *w)
{
    // Walks from the widget up through its parents and returns a copy of the nearest attached
    // theme. A null widget, or a chain with no theme, yields the application theme.
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kThemeProperty);
        if (v.isValid()) {
            // A property holding some other type converts to an empty pointer and is skipped, so
            // the walk continues upward.
            if (auto t = v.value<std::shared_ptr<const Theme>>())
                return *t;
        }
    }
    return appTheme();
}

std::optional<Theme> detail::localTheme(const QWidget *from, const QWidget *stopAt)
{
    // Same walk as Theme::of, except that it stops before stopAt, which is not examined, and
    // reports no theme instead of falling back. A null stopAt searches to the top.
    for (const QWidget *p = from; p && p != stopAt; p = p->parentWidget()) {
        const QVariant v = p->property(kThemeProperty);
        if (v.isValid()) {
            if (auto t = v.value<std::shared_ptr<const Theme>>())
                return *t;
        }
    }
    return std::nullopt;
}

const Theme &Theme::application()
{
    return appTheme();
}

void applyApplicationTheme(const Theme &theme)
{
    // Called first so that the platform's window colour is captured before the palette below
    // replaces it; systemBrightness depends on that capture.
    platformWindowColor();
    // Stored even when there is no QApplication, so Theme::of and Theme::application still see the
    // new theme in that case.
    appTheme() = theme;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // Fusion is set only when there is no current style or its name differs, compared without
    // regard to case.
    if (!QApplication::style() || QApplication::style()->name().compare(u"fusion"_s, Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create(u"Fusion"_s));
    detail::installFocusRingTracker();
    installAccessibility();
    // The palette and font are set before the style sheet; all three take their values from the
    // same theme.
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.textTheme.bodyMedium.font());
    app->setStyleSheet(theme.styleSheet());
}

void applyTheme(QWidget *root, const Theme &theme)
{
    if (!root)
        return;
    detail::installFocusRingTracker();
    installAccessibility();
    // The theme is copied into a shared pointer, so the property holds its own copy apart from the
    // caller's value.
    root->setProperty(kThemeProperty, QVariant::fromValue(std::make_shared<const Theme>(theme)));
    root->setPalette(theme.palette());
    root->setFont(theme.textTheme.bodyMedium.font());
    // These calls override the application-wide settings for root and its children only.
    root->setStyleSheet(theme.styleSheet());
}

void clearTheme(QWidget *root)
{
    if (!root)
        return;
    // An empty QVariant is invalid, so Theme::of and localTheme skip this widget and keep looking
    // further up.
    root->setProperty(kThemeProperty, QVariant());
    root->setPalette(QPalette());
    root->setFont(QFont());
    root->setStyleSheet(QString());
}

Brightness systemBrightness()
{
    // The environment variable wins when it is dark or light, compared after trimming and lowering
    // case; any other value falls through to the platform checks.
    const QByteArray forced = qgetenv("ZUNO_SYSTEM_THEME").trimmed().toLower();
    if (forced == "dark")
        return Brightness::dark;
    if (forced == "light")
        return Brightness::light;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Qt 6.5 and later ask the style hints, which can report an unknown scheme; in that case the
    // later checks decide.
    if (QGuiApplication::instance()) {
        switch (QGuiApplication::styleHints()->colorScheme()) {
        case Qt::ColorScheme::Dark: return Brightness::dark;
        case Qt::ColorScheme::Light: return Brightness::light;
        default: break;
        }
    }
#endif
#ifdef Q_OS_WIN
    // On Windows the per-user registry value is read next. 0 means dark, any other number means
    // light, and a missing value falls through.
    const QSettings personalize(u"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"_s,
                                QSettings::NativeFormat);
    const QVariant light = personalize.value(u"AppsUseLightTheme"_s);
    if (light.isValid())
        return light.toInt() == 0 ? Brightness::dark : Brightness::light;
#endif
    // Without a hint, the platform's own palette tells (captured before ours replaced it).
    return platformWindowColor().lightnessF() < 0.5 ? Brightness::dark : Brightness::light;
}

ThemeController &ThemeController::instance()
{
    // Created on the first call and kept for the life of the process.
    static ThemeController *controller = new ThemeController;
    return *controller;
}

ThemeController::ThemeController()
{
    // The dark theme starts from the same fixed seed as the default Theme, in dark brightness.
    _dark = Theme::fromSeed(QColor(0xFF6750A4), Brightness::dark);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Connected only if an application exists when the singleton is first built; otherwise, system
    // changes reach the controller only through explicit refresh calls.
    if (QGuiApplication::instance())
        connect(QGuiApplication::styleHints(), &QStyleHints::colorSchemeChanged, this, &ThemeController::refresh);
#endif
}

void ThemeController::setThemes(const Theme &light, const Theme &dark)
{
    _light = light;
    _dark = dark;
    // Clearing the remembered brightness makes apply install the new themes even when the
    // brightness has not changed.
    _applied.reset();
    apply();
}

void ThemeController::setMode(ThemeMode mode)
{
    _mode = mode;
    // apply installs nothing when the new mode resolves to the brightness already applied, for
    // example switching from system to dark while the system is dark.
    apply();
}

Theme ThemeController::current() const
{
    // System mode defers to systemBrightness, which is evaluated again on each call.
    Brightness b = _mode == ThemeMode::light  ? Brightness::light
                   : _mode == ThemeMode::dark ? Brightness::dark
                                              : systemBrightness();
    return b == Brightness::dark ? _dark : _light;
}

void ThemeController::refresh()
{
    apply();
}

void ThemeController::apply()
{
    const Theme t = current();
    // _applied starts empty, so the first call always applies. Later calls skip both the install
    // and themeChanged while the brightness stays the same.
    if (_applied == t.brightness())
        return;
    _applied = t.brightness();
    applyApplicationTheme(t);
    Q_EMIT themeChanged();
}

void setAnimationsEnabled(bool enabled)
{
    animationsFlag() = enabled;
}

bool animationsEnabled()
{
    return animationsFlag();
}

int animationMs(int ms)
{
    // Callers pass their normal duration and get 0 when animations are off; for example, 200
    // becomes 0.
    return animationsFlag() ? ms : 0;
}

QStringList loadFontsFrom(const QString &dir)
{
    return engine::addFontFolder(dir);
}

} // namespace tk
