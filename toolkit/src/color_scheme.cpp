/*
 * Builds role-based colour schemes from one seed colour, using CIE Lab as the space for tonal
 * palettes. A TonalPalette keeps a hue and chroma taken from a colour's Lab coordinates; tone()
 * turns a lightness from 0 to 100 back into sRGB, lowering chroma by bisection when the exact
 * colour falls outside sRGB. fromSeed derives six palettes from the seed's hue and fills every
 * role from fixed tone pairs for light and dark. The rest maps roles to fields, resolves ColorRef
 * values against a scheme, and provides opacity and blending helpers.
 */
#include "toolkit/color_scheme.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tk {

namespace {

// CIE L*a*b* (D65) stands in for the HCT space: L* is exactly HCT's tone, and Lab's hue and
// chroma are close enough to CAM16's for building tonal palettes.
struct Lab { qreal l, a, b; };

// Reference white used to normalise XYZ before the Lab transform.
constexpr qreal kXn = 0.95047, kYn = 1.0, kZn = 1.08883;

qreal toLinear(qreal c)
{
    // sRGB decoding from a 0..1 channel to linear light, with a linear segment at or below
    // 0.04045.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

qreal fromLinear(qreal c)
{
    // Inverse of toLinear: encodes linear light back to an sRGB channel.
    return c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

qreal labF(qreal t)
{
    constexpr qreal d = 6.0 / 29.0;
    // Cube root above (6/29)³, about 0.008856, and a straight line below it so the curve keeps a
    // finite slope near black.
    return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0;
}

qreal labFInv(qreal t)
{
    constexpr qreal d = 6.0 / 29.0;
    // Inverse of labF; the switch point is 6/29 because labF maps (6/29)³ to it.
    return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

Lab toLab(const QColor &c)
{
    const qreal r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
    // Linear sRGB to XYZ; y is relative luminance, so L* and hence tone come from it alone. White
    // gives y = 1, fy = 1, L* = 100 and a, b near 0.
    const qreal x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const qreal y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const qreal z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const qreal fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Linear RGB of a Lab colour; components may lie outside 0..1 (out of gamut).
std::array<qreal, 3> labToLinearRgb(const Lab &lab)
{
    const qreal fy = (lab.l + 16) / 116;
    const qreal fx = fy + lab.a / 500;
    const qreal fz = fy - lab.b / 200;
    const qreal x = kXn * labFInv(fx), y = kYn * labFInv(fy), z = kZn * labFInv(fz);
    // XYZ to linear sRGB, unclamped so callers can test gamut.
    return {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
            -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
            0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
}

bool inGamut(const std::array<qreal, 3> &rgb)
{
    // A small tolerance keeps rounding errors from rejecting colours that lie on the gamut edge.
    constexpr qreal eps = 1e-4;
    return std::all_of(rgb.begin(), rgb.end(), [](qreal v) { return v >= -eps && v <= 1 + eps; });
}

QColor fromLinearRgb(const std::array<qreal, 3> &rgb)
{
    // Clamped before encoding and again after, so every channel ends in 0..1.
    auto channel = [](qreal v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(float(channel(rgb[0])), float(channel(rgb[1])), float(channel(rgb[2])));
}

} // namespace

TonalPalette TonalPalette::fromColor(const QColor &color)
{
    const Lab lab = toLab(color);
    // Hue is the Lab angle in degrees, moved into 0..360; chroma is the distance from the grey
    // axis, so a grey seed gives chroma 0 and hue 0.
    qreal hue = qRadiansToDegrees(std::atan2(lab.b, lab.a));
    if (hue < 0)
        hue += 360;
    return {hue, std::hypot(lab.a, lab.b)};
}

QColor TonalPalette::tone(qreal t) const
{
    t = std::clamp(t, 0.0, 100.0);
    // Tones at or past the ends, after clamping, return exact black or white without conversion.
    if (t <= 0)
        return QColor(0, 0, 0);
    if (t >= 100)
        return QColor(255, 255, 255);
    const qreal h = qDegreesToRadians(_hue);
    auto at = [&](qreal c) { return labToLinearRgb({t, c * std::cos(h), c * std::sin(h)}); };
    auto rgb = at(_chroma);
    if (inGamut(rgb))
        return fromLinearRgb(rgb);
    // Keep hue and tone, give up chroma until the colour fits sRGB.
    qreal lo = 0, hi = _chroma;
    // Chroma 0 is a grey, which fits sRGB for any tone strictly between 0 and 100, so lo always
    // stays in gamut; 24 halvings narrow the gap to chroma/2²⁴.
    for (int i = 0; i < 24; ++i) {
        const qreal mid = (lo + hi) / 2;
        if (inGamut(at(mid)))
            lo = mid;
        else
            hi = mid;
    }
    return fromLinearRgb(at(lo));
}

ColorScheme ColorScheme::fromSeed(const QColor &seed, Brightness brightness)
{
    const TonalPalette s = TonalPalette::fromColor(seed);
    // Primary chroma is at least 48, so even a grey seed gives a coloured primary; error uses
    // fixed hue 25 and chroma 84 whatever the seed.
    const TonalPalette p(s.hue(), std::max<qreal>(48, s.chroma()));
    const TonalPalette sec(s.hue(), 16);
    const TonalPalette ter(std::fmod(s.hue() + 60, 360), 24);
    const TonalPalette n(s.hue(), 4);
    const TonalPalette nv(s.hue(), 8);
    const TonalPalette e(25, 84);

    ColorScheme c;
    c.brightness = brightness;
    const bool dark = brightness == Brightness::dark;
    auto set = [&](const TonalPalette &pal, QColor &role, QColor &on, QColor &container, QColor &onContainer) {
        // Light: role 40, on-role 100, container 90, on-container 10; dark: 80, 20, 30 and 90.
        role = pal.tone(dark ? 80 : 40);
        on = pal.tone(dark ? 20 : 100);
        container = pal.tone(dark ? 30 : 90);
        onContainer = pal.tone(dark ? 90 : 10);
    };
    set(p, c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer);
    set(sec, c.secondary, c.onSecondary, c.secondaryContainer, c.onSecondaryContainer);
    set(ter, c.tertiary, c.onTertiary, c.tertiaryContainer, c.onTertiaryContainer);
    set(e, c.error, c.onError, c.errorContainer, c.onErrorContainer);

    // Background and surface use the same tones, as do onBackground and onSurface.
    c.background = n.tone(dark ? 6 : 98);
    c.onBackground = n.tone(dark ? 90 : 10);
    c.surface = n.tone(dark ? 6 : 98);
    c.onSurface = n.tone(dark ? 90 : 10);
    c.surfaceVariant = nv.tone(dark ? 30 : 90);
    c.onSurfaceVariant = nv.tone(dark ? 80 : 30);
    c.surfaceDim = n.tone(dark ? 6 : 87);
    c.surfaceBright = n.tone(dark ? 24 : 98);
    c.surfaceContainerLowest = n.tone(dark ? 4 : 100);
    c.surfaceContainerLow = n.tone(dark ? 10 : 96);
    c.surfaceContainer = n.tone(dark ? 12 : 94);
    c.surfaceContainerHigh = n.tone(dark ? 17 : 92);
    c.surfaceContainerHighest = n.tone(dark ? 22 : 90);
    c.outline = nv.tone(dark ? 60 : 50);
    c.outlineVariant = nv.tone(dark ? 30 : 80);
    c.inverseSurface = n.tone(dark ? 90 : 20);
    c.inverseOnSurface = n.tone(dark ? 20 : 95);
    c.inversePrimary = p.tone(dark ? 40 : 80);
    c.shadow = QColor(0, 0, 0);
    c.scrim = QColor(0, 0, 0);
    c.surfaceTint = c.primary;
    return c;
}

QColor &ColorScheme::color(ColorRole role)
{
    switch (role) {
    case ColorRole::primary: return primary;
    case ColorRole::onPrimary: return onPrimary;
    case ColorRole::primaryContainer: return primaryContainer;
    case ColorRole::onPrimaryContainer: return onPrimaryContainer;
    case ColorRole::secondary: return secondary;
    case ColorRole::onSecondary: return onSecondary;
    case ColorRole::secondaryContainer: return secondaryContainer;
    case ColorRole::onSecondaryContainer: return onSecondaryContainer;
    case ColorRole::tertiary: return tertiary;
    case ColorRole::onTertiary: return onTertiary;
    case ColorRole::tertiaryContainer: return tertiaryContainer;
    case ColorRole::onTertiaryContainer: return onTertiaryContainer;
    case ColorRole::error: return error;
    case ColorRole::onError: return onError;
    case ColorRole::errorContainer: return errorContainer;
    case ColorRole::onErrorContainer: return onErrorContainer;
    case ColorRole::background: return background;
    case ColorRole::onBackground: return onBackground;
    case ColorRole::surface: return surface;
    case ColorRole::onSurface: return onSurface;
    case ColorRole::surfaceVariant: return surfaceVariant;
    case ColorRole::onSurfaceVariant: return onSurfaceVariant;
    case ColorRole::surfaceDim: return surfaceDim;
    case ColorRole::surfaceBright: return surfaceBright;
    case ColorRole::surfaceContainerLowest: return surfaceContainerLowest;
    case ColorRole::surfaceContainerLow: return surfaceContainerLow;
    case ColorRole::surfaceContainer: return surfaceContainer;
    case ColorRole::surfaceContainerHigh: return surfaceContainerHigh;
    case ColorRole::surfaceContainerHighest: return surfaceContainerHighest;
    case ColorRole::outline: return outline;
    case ColorRole::outlineVariant: return outlineVariant;
    case ColorRole::inverseSurface: return inverseSurface;
    case ColorRole::inverseOnSurface: return inverseOnSurface;
    case ColorRole::inversePrimary: return inversePrimary;
    case ColorRole::shadow: return shadow;
    case ColorRole::scrim: return scrim;
    case ColorRole::surfaceTint: return surfaceTint;
    }
    // Reached only for a value outside the listed roles, which then reads as primary.
    return primary;
}

QColor ColorScheme::color(ColorRole role) const
{
    // The const overload reuses the switch above and returns a copy.
    return const_cast<ColorScheme *>(this)->color(role);
}

QColor ColorRef::resolve(const ColorScheme &scheme, const QColor &fallback) const
{
    // An explicit colour wins over a role; with neither, or a role giving an invalid colour, the
    // fallback is returned as given, without opacity.
    const QColor color = _color.isValid() ? _color : _role ? scheme.color(*_role) : QColor();
    if (!color.isValid())
        return fallback;
    return _opacity == 1 ? color : tk::withOpacity(color, _opacity);
}

QColor withOpacity(const QColor &color, qreal opacity)
{
    QColor c = color;
    // Opacity scales the existing alpha: alpha 0.5 at opacity 0.5 becomes 0.25, clamped to 0..1.
    c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QColor blend(const QColor &base, const QColor &overlay, qreal opacity)
{
    // The overlay's weight is opacity times its own alpha; the result keeps the base alpha, so
    // 0.08 with an opaque overlay gives 92% base and 8% overlay.
    const qreal a = std::clamp(opacity * overlay.alphaF(), 0.0, 1.0);
    auto mix = [a](float b, float o) { return float(b * (1 - a) + o * a); };
    return QColor::fromRgbF(mix(base.redF(), overlay.redF()), mix(base.greenF(), overlay.greenF()),
                            mix(base.blueF(), overlay.blueF()), base.alphaF());
}

} // namespace tk
