/*
 * Reads the feed's country, locale and city id from the preferences store, and drops a stored city
 * whose country is missing or blank before returning them.
 */
#include "services/feed_settings_store.h"
#include "services/preferences_store.h"

using namespace Qt::StringLiterals;

namespace {

const QString keyCountry = u"feed_country"_s;
const QString keyLocale = u"feed_locale"_s;
const QString keyCityId = u"feed_city_id"_s;
const QString keyCityName = u"feed_city_name"_s;

} // namespace

QCoro::Task<FeedSettings> FeedSettingsStore::read()
{
    auto &prefs = PreferencesStore::instance();
    const std::optional<QString> country = prefs.getString(keyCountry);
    std::optional<QString> cityId = prefs.getString(keyCityId);
    prefs.getString(keyCityName); // read for its type check, like the others

    // A city only means something within its country.
    if (cityId && !cityId->isEmpty() && (!country || country->trimmed().isEmpty())) {
        // Both keys go together, so no name is left behind for a dropped id. The city name is
        // never put in the returned settings.
        prefs.remove(QStringList{keyCityId, keyCityName});
        cityId.reset();
    }

    FeedSettings settings;
    settings.country = country;
    settings.locale = prefs.getString(keyLocale);
    settings.cityId = cityId;
    co_return settings;
}
