#pragma once

#include "toolkit/export.h"

#include <QColor>

#include <optional>

namespace tk {

enum class Brightness { light, dark };

// One hue and chroma at every tone from 0 (black) to 100 (white).
class TOOLKIT_EXPORT TonalPalette
{
public:
    TonalPalette() = default;
    TonalPalette(qreal hue, qreal chroma) : _hue(hue), _chroma(chroma) {}
    static TonalPalette fromColor(const QColor &color);

    qreal hue() const { return _hue; }
    qreal chroma() const { return _chroma; }
    // The colour of this hue at the given tone, with the chroma reduced as far as sRGB needs.
    QColor tone(qreal tone) const;

private:
    qreal _hue = 0;
    qreal _chroma = 0;
};

// The colour roles a widget may ask for; widgets name roles, never literal colours.
enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    background, onBackground,
    surface, onSurface, surfaceVariant, onSurfaceVariant,
    surfaceDim, surfaceBright,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest,
    outline, outlineVariant,
    inverseSurface, inverseOnSurface, inversePrimary,
    shadow, scrim, surfaceTint,
};

// The Material 3 colour roles of one brightness. Build it with fromSeed(), then assign any
// role that must be exact (the overrides): the fields are plain values.
struct TOOLKIT_EXPORT ColorScheme
{
    Brightness brightness = Brightness::light;

    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor background, onBackground;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    QColor shadow, scrim, surfaceTint;

    // Tonal palettes from the seed's hue and chroma (primary at least 48 chroma, secondary 16,
    // tertiary the hue turned by 60 degrees at 24, neutrals 4 and 8, error fixed), then the
    // Material 3 tones of each role for the brightness.
    static ColorScheme fromSeed(const QColor &seed, Brightness brightness);

    bool isDark() const { return brightness == Brightness::dark; }
    QColor color(ColorRole role) const;
    QColor &color(ColorRole role);
};

// A colour given either by role (follows the theme) or literally; an empty ref means "default".
class TOOLKIT_EXPORT ColorRef
{
public:
    ColorRef() = default;
    ColorRef(ColorRole role) : _role(role) {}
    ColorRef(const QColor &color) : _color(color) {}
    ColorRef(Qt::GlobalColor color) : _color(color) {}

    bool isSet() const { return _role.has_value() || _color.isValid(); }
    std::optional<ColorRole> role() const { return _role; }
    // The same colour with its alpha multiplied by opacity (0..1); a role keeps following the theme.
    ColorRef withOpacity(qreal opacity) const
    {
        ColorRef ref = *this;
        ref._opacity *= opacity;
        return ref;
    }
    // The literal colour, the role's colour in the scheme, or fallback when unset.
    QColor resolve(const ColorScheme &scheme, const QColor &fallback = {}) const;

    friend bool operator==(const ColorRef &a, const ColorRef &b)
    {
        return a._role == b._role && a._color == b._color && a._opacity == b._opacity;
    }

private:
    std::optional<ColorRole> _role;
    QColor _color;
    qreal _opacity = 1;
};

// The colour with its alpha multiplied by opacity (0..1).
TOOLKIT_EXPORT QColor withOpacity(const QColor &color, qreal opacity);
// base with overlay laid over it at the given opacity (Material state layers).
TOOLKIT_EXPORT QColor blend(const QColor &base, const QColor &overlay, qreal opacity);

} // namespace tk
