/*
 * Picks the user's two-letter country code from a fixed order of sources: feed settings and cache
 * first, then the platform, and "IT" last. Each candidate is trimmed, upper-cased and accepted
 * only when exactly two characters long. A locale string first gives up the part after its last
 * separator.
 */
#include "utils/country_resolver.h"

#include "utils/platform_locales.h"

using namespace Qt::StringLiterals;

namespace {

// None, empty and whitespace-only all count as blank.
bool _isBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// "de_AT" -> "AT", "pt-BR" -> "BR"; the last "_" wins over any "-".
std::optional<QString> _countryFromLocaleString(const std::optional<QString> &text)
{
    if (_isBlank(text))
        return std::nullopt;
    // "_" is tried first, so "sr_Latn-RS" gives "Latn-RS", which the two-character check then
    // refuses.
    for (const QChar separator : {u'_', u'-'}) {
        const qsizetype at = text->lastIndexOf(separator);
        if (at >= 0)
            return text->mid(at + 1);
    }
    return std::nullopt;
}

std::optional<QString> _asCountryCode(const std::optional<QString> &text)
{
    if (_isBlank(text))
        return std::nullopt;
    const QString code = text->trimmed().toUpper();
    // Only the length is checked: " de " becomes "DE", while "USA" is refused.
    if (code.size() != 2)
        return std::nullopt;
    return code;
}

} // namespace

QString resolveUserCountry(const std::optional<QString> &cachedCountry, const FeedSettings &settings)
{
    if (const auto code = _asCountryCode(settings.country))
        return *code;
    if (const auto code = _asCountryCode(cachedCountry))
        return *code;
    if (const auto code = _asCountryCode(_countryFromLocaleString(settings.locale)))
        return *code;

    const PlatformLocales platform = PlatformLocales::current();
    // Empty entries, from locales without a region, are blank and skipped.
    for (const QString &country : platform.preferredCountryCodes)
        if (const auto code = _asCountryCode(country))
            return *code;
    if (const auto code = _asCountryCode(platform.currentCountryCode))
        return *code;
    if (const auto code = _asCountryCode(_countryFromLocaleString(platform.localeName)))
        return *code;
    return u"IT"_s;
}
