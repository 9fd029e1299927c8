/*
 * Reads the cached location fix from the preferences and turns language and country codes into the
 * backend's locale form, with en_US as the fallback for anything blank or unknown.
 */
#include "services/location_service.h"

#include "models/errors.h"
#include "services/preferences_store.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The range of a date: 100,000,000 days either side of the epoch.
constexpr qint64 maxDateMs = 8'640'000'000'000'000;

} // namespace

QCoro::Task<std::optional<LocationSnapshot>> LocationService::readCached()
{
    const PreferencesStore &prefs = PreferencesStore::instance();
    const std::optional<double> latitude = prefs.getDouble(u"location_latitude"_s);
    const std::optional<double> longitude = prefs.getDouble(u"location_longitude"_s);
    const std::optional<qint64> fetchedAtMs = prefs.getInt(u"location_fetched_at_ms"_s);
    // Latitude, longitude and the fix time must all be present; locale and country may be missing,
    // since normalizeApiLocale and the optional country cope with none.
    if (!latitude || !longitude || !fetchedAtMs)
        co_return std::nullopt;
    // The fix time is only checked against the range of dates; the snapshot does not keep it.
    if (*fetchedAtMs > maxDateMs || *fetchedAtMs < -maxDateMs)
        throw RangeError(u"Invalid time of the location fix: "_s + QString::number(*fetchedAtMs));

    LocationSnapshot snapshot;
    snapshot.latitude = *latitude;
    snapshot.longitude = *longitude;
    snapshot.locale = normalizeApiLocale(prefs.getString(u"location_locale"_s));
    snapshot.country = prefs.getString(u"location_country"_s);
    co_return snapshot;
}

QString LocationService::toApiLocale(const QString &language, const std::optional<QString> &countryCode)
{
    const QString lang = language.trimmed().toLower();
    const QString country = countryCode.value_or(QString()).trimmed().toUpper();
    if (lang.isEmpty())
        return u"en_US"_s;
    // A given country wins over the table below, so ("pt", "br") gives "pt_BR" rather than
    // "pt_PT".
    if (!country.isEmpty())
        return lang + u'_' + country;

    // Only these eight languages get a default country; any other, such as "nl", falls back to
    // en_US.
    static const QHash<QString, QString> defaults{
        {u"it"_s, u"it_IT"_s}, {u"de"_s, u"de_DE"_s}, {u"fr"_s, u"fr_FR"_s}, {u"es"_s, u"es_ES"_s},
        {u"pt"_s, u"pt_PT"_s}, {u"zh"_s, u"zh_CN"_s}, {u"ja"_s, u"ja_JP"_s}, {u"fi"_s, u"fi_FI"_s},
    };
    return defaults.value(lang, u"en_US"_s);
}

QString LocationService::normalizeApiLocale(const std::optional<QString> &locale)
{
    const QString text = locale.value_or(QString()).trimmed();
    if (text.isEmpty())
        return u"en_US"_s;
    // Without '_' the text is taken as a bare language, so "it-IT" becomes the lookup key "it-it",
    // which the table lacks, and yields en_US.
    if (text.contains(u'_') && text.size() >= 5)
        return text;
    return toApiLocale(text);
}
