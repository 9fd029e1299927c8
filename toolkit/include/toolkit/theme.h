#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QFont>
#include <QObject>
#include <QPalette>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class QApplication;
class QWidget;

namespace tk {

// One style of the type scale, in logical pixels.
struct TOOLKIT_EXPORT TextStyle
{
    QString family;             // empty: the application's default family
    qreal size = 14;
    int weight = QFont::Normal; // QFont::Weight values
    qreal letterSpacing = 0;    // absolute, in pixels
    qreal lineHeight = 20;

    QFont font() const;
    TextStyle withSize(qreal s) const { TextStyle t = *this; t.size = s; return t; }
    TextStyle withWeight(int w) const { TextStyle t = *this; t.weight = w; return t; }
};

enum class TextRole {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};

// The fifteen styles of the Material 3 type scale.
struct TOOLKIT_EXPORT TextTheme
{
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;

    // Sizes 57/45/36, 32/28/24, 22/16/14, 16/14/12, 14/12/11 with their weights and spacing.
    static TextTheme material3();

    // A copy with family set on all fifteen styles.
    TextTheme withFamily(const QString &family) const;

    const TextStyle &style(TextRole role) const;
    TextStyle &style(TextRole role);
};

struct TOOLKIT_EXPORT AppBarTheme
{
    std::optional<QColor> background;   // default: the scheme's surface
    std::optional<QColor> foreground;   // default: the scheme's onSurface
    qreal elevation = 0;                // > 0 draws a soft shadow under the bar
    std::optional<QColor> surfaceTint;  // kept for completeness; a transparent tint means none
};

// Durations in milliseconds; the motion of every toolkit widget is read from here.
struct TOOLKIT_EXPORT ThemeDurations
{
    int short_ = 150;          // state changes, snack bar hide
    int medium = 250;          // snack bar and sheet entrance, dialog fade
    int snackBar = 4000;       // a snack bar's display time when none is given
};

// Corner radii in logical pixels.
struct TOOLKIT_EXPORT ThemeRadii
{
    qreal textField = 4;
    qreal card = 12;
    qreal dialog = 28;
    qreal sheet = 28;
    qreal snackBar = 4;
    qreal menu = 8;
    qreal chip = 8;
    qreal fab = 16;
};

// A theme record. Copyable value; install it with applyTheme() or ThemeController.
class TOOLKIT_EXPORT Theme
{
public:
    Theme();  // light scheme from a neutral purple seed, Material 3 type scale
    static Theme fromSeed(const QColor &seed, Brightness brightness);

    Brightness brightness() const { return colorScheme.brightness; }
    bool isDark() const { return colorScheme.isDark(); }

    ColorScheme colorScheme;
    TextTheme textTheme;
    AppBarTheme appBar;
    std::optional<QColor> scaffoldBackground;   // page background; default the scheme's background
    std::optional<QColor> cardColor;            // default: surfaceContainerLow
    std::optional<QColor> snackBarBackground;   // default: inverseSurface
    ThemeDurations durations;
    ThemeRadii radii;

    QColor color(ColorRole role) const { return colorScheme.color(role); }
    QColor resolve(const ColorRef &ref, const QColor &fallback = {}) const
    {
        return ref.resolve(colorScheme, fallback);
    }
    QColor pageBackground() const;
    QColor cardBackground() const;
    QColor appBarBackground() const;
    QColor appBarForeground() const;
    QColor snackBarColor() const;

    QFont font(TextRole role) const { return textTheme.style(role).font(); }

    // The palette and the one style sheet this theme installs.
    QPalette palette() const;
    QString styleSheet() const;

    // The theme of the nearest ancestor (including w) that had one applied, else the application's.
    static Theme of(const QWidget *w);
    // The application theme (the last one installed with applyApplicationTheme, else a default).
    static const Theme &application();
};

// Installs theme on the whole application: Fusion style, palette, default font and style sheet.
TOOLKIT_EXPORT void applyApplicationTheme(const Theme &theme);
// Installs theme on one widget tree only (for a screen that is always dark, say).
TOOLKIT_EXPORT void applyTheme(QWidget *root, const Theme &theme);
// Removes a theme installed with applyTheme; the tree follows the application theme again.
TOOLKIT_EXPORT void clearTheme(QWidget *root);

enum class ThemeMode { system, light, dark };

// The platform's preference: ZUNO_SYSTEM_THEME=dark|light wins (tests), then Qt's colour scheme
// hint where Qt has one (6.5+), then the lightness of the platform palette's window colour.
TOOLKIT_EXPORT Brightness systemBrightness();

// Keeps the application on the light or dark theme that the mode chooses.
class TOOLKIT_EXPORT ThemeController : public QObject
{
    Q_OBJECT
public:
    static ThemeController &instance();

    void setThemes(const Theme &light, const Theme &dark);
    void setMode(ThemeMode mode);
    ThemeMode mode() const { return _mode; }
    const Theme &lightTheme() const { return _light; }
    const Theme &darkTheme() const { return _dark; }
    // The theme the mode selects now.
    Theme current() const;
    // Re-reads the system preference and re-applies when it changed (also done automatically
    // on Qt's colour-scheme change signal where Qt has one).
    void refresh();

Q_SIGNALS:
    void themeChanged();

private:
    ThemeController();
    void apply();

    Theme _light;
    Theme _dark;
    ThemeMode _mode = ThemeMode::system;
    std::optional<Brightness> _applied;
};

// Global switch for the toolkit's animations (tests and screenshots turn them off; the
// environment variable ZUNO_NO_ANIMATIONS set to anything turns them off from the start).
TOOLKIT_EXPORT void setAnimationsEnabled(bool enabled);
TOOLKIT_EXPORT bool animationsEnabled();
// The duration to use for an animation: ms, or 0 while animations are disabled.
TOOLKIT_EXPORT int animationMs(int ms);

// Loads every .ttf/.otf in dir into the application's font database; gives the families added.
TOOLKIT_EXPORT QStringList loadFontsFrom(const QString &dir);

} // namespace tk
