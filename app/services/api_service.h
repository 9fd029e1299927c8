#pragma once

#include "models/home_feed_item.h"
#include "models/page.h"
#include "models/profile.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// What one home-feed page is asked for.
struct HomeFeedRequest
{
    std::optional<QString> cityId;
    QString country;
    std::optional<double> latitude;
    QString locale;
    std::optional<double> longitude;
    QString tab;
};

// The account calls of the backend that refresh local state, and the home feed. None of them
// fails: every failure gives none, false or the feed's fallback answer.
class ApiService
{
public:
    // Fetches the signed-in user's profile from the web host and stores it in ProfileStore.
    static QCoro::Task<std::optional<Profile>> fetchProfileInfo();

    // Fetches one page's detail from the web host; stores it in PageStore and as the selected page.
    static QCoro::Task<std::optional<Page>> fetchPageDetail(QString pageId);

    // Registers the device's push token with the API host; true when the backend accepted it.
    static QCoro::Task<bool> registerFcmToken(QString token);

    // The first page (12 items) of one home-feed tab from the API host. Never fails: a failure or an
    // unusable answer gives no items and the tab "foryou". An answer with items for the tab asked
    // for is kept under "home_feed_cache_v1_" + tab + "_" + locale + "_" + country + "_" + city id.
    static QCoro::Task<HomeFeedResponse> fetchHomeFeed(HomeFeedRequest request);

private:
    // Never fails: a failed write leaves the previous value and a console line.
    static void _writeFeedCache(const QString &key, const QByteArray &itemsJson);
};
