/*
 * Warms the home-feed cache by fetching the first page of each relevant tab, with the background
 * task scheduler's callback as its entry. The locale comes from the feed settings, then the cached
 * location, then the platform locale. The country comes from resolveUserCountry. The fetches run
 * together and their answers are dropped, since ApiService writes the cache itself.
 */
#include "services/background_refresh_service.h"

#include "services/api_exception.h"
#include "services/api_service.h"
#include "services/background_task_scheduler.h"
#include "services/feed_settings_store.h"
#include "services/location_service.h"
#include "services/session_manager.h"
#include "utils/country_resolver.h"
#include "utils/platform_locales.h"

#include <QDebug>
#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The task's name and input do not matter: every task warms the feed cache.
QCoro::Task<bool> runRefreshTask(QString, QVariantMap)
{
    // The task reports true even when warming fails; failures only reach the console.
    try {
        co_await BackgroundRefreshService::warmFeedCache();
    } catch (const std::exception &e) {
        qInfo().noquote() << QString(u"Background refresh failed: "_s + errorText(e));
    } catch (...) {
        qInfo().noquote() << u"Background refresh failed: unknown error"_s;
    }
    co_return true;
}

QString feedLocale(const FeedSettings &settings, const std::optional<LocationSnapshot> &location)
{
    // Priority: a non-blank settings locale, then the cached location's locale, then the platform
    // locale.
    if (settings.locale && !settings.locale->trimmed().isEmpty())
        return LocationService::normalizeApiLocale(settings.locale);
    if (location)
        return LocationService::normalizeApiLocale(location->locale);

    static const QRegularExpression separators(u"[_-]"_s);
    // The platform name is split on _ or -. "it_IT" gives toApiLocale("it", "IT"), "it" gives
    // toApiLocale("it", none), and no name gives an empty language.
    const QStringList parts = PlatformLocales::current().localeName.value_or(QString()).split(separators);
    return LocationService::toApiLocale(parts.value(0),
                                        parts.size() > 1 ? std::optional(parts.at(1)) : std::nullopt);
}

} // namespace

void backgroundRefreshDispatcher()
{
    // Replaces any callback installed before.
    BackgroundTaskScheduler::instance().installCallback(&runRefreshTask);
}

QCoro::Task<void> BackgroundRefreshService::warmFeedCache()
{
    const FeedSettings settings = co_await FeedSettingsStore::read();
    const std::optional<LocationSnapshot> location = co_await LocationService::readCached();
    const QString locale = feedLocale(settings, location);
    const QString country = resolveUserCountry(location ? location->country : std::nullopt, settings);
    const Session session = co_await SessionManager::getSession();

    QStringList tabs{u"foryou"_s};
    if (session.userId)
        tabs << u"following"_s;
    if (location)
        tabs << u"nearby"_s;

    // Tasks start at once: all tabs are in flight before the first is awaited.
    std::vector<QCoro::Task<HomeFeedResponse>> fetches;
    fetches.reserve(std::size_t(tabs.size()));
    for (const QString &tab : tabs) {
        HomeFeedRequest request;
        request.cityId = settings.cityId;
        request.country = country;
        request.latitude = location ? std::optional(location->latitude) : std::nullopt;
        request.locale = locale;
        request.longitude = location ? std::optional(location->longitude) : std::nullopt;
        request.tab = tab;
        fetches.push_back(ApiService::fetchHomeFeed(std::move(request)));
    }
    // The results are discarded. fetchHomeFeed catches everything, so every await completes and
    // all fetches are awaited.
    for (QCoro::Task<HomeFeedResponse> &fetch : fetches)
        co_await std::move(fetch);
}
