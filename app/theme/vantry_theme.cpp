/*
 * Builds the app's light and dark themes. Each starts from a scheme derived from a seed colour and
 * then overrides chosen scheme colours, the text family, the app bar and the scaffold background.
 * light takes its primary and secondary from the caller, while dark fixes both.
 */
#include "theme/vantry_theme.h"

namespace {
// QRgb is 0xAARRGGBB, so the light app bar's 0xDD000000 is black at 221/255 opacity, about 87%.
QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}
} // namespace

tk::Theme VantryTheme::light(const QColor &primary, const QColor &secondary)
{
    // The seed fills every role not overridden below.
    tk::Theme theme = tk::Theme::fromSeed(primary, tk::Brightness::light);
    tk::ColorScheme &scheme = theme.colorScheme;
    scheme.primary = primary;
    scheme.secondary = secondary;
    scheme.surface = argb(0xFFFFFFFF);
    scheme.onSurface = argb(0xFF000000);
    scheme.background = argb(0xFFF8F9FA);
    scheme.onBackground = argb(0xFF000000);
    scheme.surfaceTint = Qt::transparent;

    theme.textTheme = theme.textTheme.withFamily(fontFamily());

    theme.appBar.background = argb(0xFFF8F9FA);
    theme.appBar.foreground = argb(0xDD000000);
    theme.appBar.elevation = 0;
    theme.appBar.surfaceTint = QColor(Qt::transparent);

    theme.scaffoldBackground = argb(0xFFF8F9FA);
    return theme;
}

tk::Theme VantryTheme::dark()
{
    // The seed equals the primary set just below.
    tk::Theme theme = tk::Theme::fromSeed(argb(0xFFFDA401), tk::Brightness::dark);
    tk::ColorScheme &scheme = theme.colorScheme;
    scheme.primary = argb(0xFFFDA401);
    scheme.secondary = argb(0xFF333249);
    scheme.surface = argb(0xFF121212);
    scheme.onSurface = argb(0xFFE7E7EA);
    scheme.background = argb(0xFF121212);
    scheme.onBackground = argb(0xFFE7E7EA);
    scheme.surfaceTint = Qt::transparent;

    theme.textTheme = theme.textTheme.withFamily(fontFamily());

    // Only the dark theme sets the card colour; light keeps the seeded one.
    theme.cardColor = argb(0xFF242424);

    theme.appBar.background = argb(0xFF121212);
    theme.appBar.foreground = argb(0xFFE7E7EA);
    // Unlike light, the app bar's surfaceTint is left as seeded here.
    theme.appBar.elevation = 0;

    theme.scaffoldBackground = argb(0xFF121212);
    return theme;
}
