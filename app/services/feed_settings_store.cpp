#include "services/feed_settings_store.h"
#include "services/preferences_store.h"

QCoro::Task<FeedSettings> FeedSettingsStore::read()
{
    auto &prefs = PreferencesStore::instance();
    const std::optional<QString> country = prefs.getString(QStringLiteral("feed_country"));
    std::optional<QString> cityId = prefs.getString(QStringLiteral("feed_city_id"));
    prefs.getString(QStringLiteral("feed_city_name")); // read for its type check, like the others

    // A city only means something within its country.
    if (cityId && !cityId->isEmpty() && (!country || country->trimmed().isEmpty())) {
        prefs.remove(QStringLiteral("feed_city_id"));
        prefs.remove(QStringLiteral("feed_city_name"));
        cityId.reset();
    }

    FeedSettings settings;
    settings.country = country;
    settings.locale = prefs.getString(QStringLiteral("feed_locale"));
    settings.cityId = cityId;
    co_return settings;
}
