/*
 * Drives the home-feed fetch against a scripted local HTTP backend and checks both what is sent
 * and what comes back. Before each test, the backend and preferences are reset and the platform
 * locale is pinned to en_US. After each test, cleanup unpins the locale and removes any scheduler
 * callback. The query tests read the recorded request's method, path, query items and headers. The
 * fallback and cache tests check the returned feed and which preference keys under the cache
 * prefix were written. The warm-up tests run the background warm-up and check which tabs were
 * requested, and with which locale, country, city and position; the dispatcher test runs the same
 * warm-up through the scheduler.
 */
#include "console_capture.h"
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "scripted_backend.h"
#include "temporary_preferences.h"
#include "test_http_server.h"

#include "services/api_service.h"
#include "services/background_refresh_service.h"
#include "services/background_task_scheduler.h"
#include "services/base_api_service.h"
#include "services/preferences_store.h"
#include "services/session_manager.h"
#include "utils/platform_locales.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestSupport::runToEnd;

using Query = QList<std::pair<QString, QString>>;

namespace {

// Every feed cache key starts with this prefix. cacheKeys filters on it and warmUpTabs builds
// expected keys from it, so it has to match the key form the fetch writes.
const QString cachePrefix = u"home_feed_cache_v1_"_s;

// Lists the stored feed cache keys, sorted so that a comparison with an expected list does not
// depend on the order the store returns its keys in.
QStringList cacheKeys()
{
    QStringList keys;
    for (const QString &key : PreferencesStore::instance().keys())
        if (key.startsWith(cachePrefix))
            keys << key;
    keys.sort();
    return keys;
}

// Returns the first value of the named query item, or "~" when the request has no such item. This
// lets a test compare an absent parameter with "~" in the same way it compares a present one.
QString queryValue(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : request.queryItems())
        if (key == name)
            return value;
    return u"~"_s;
}

// Builds a request with no position. With no city id, the defaults it_IT and IT make the fetch
// cache under home_feed_cache_v1_<tab>_it_IT_IT_, the key that several tests read back.
HomeFeedRequest feedRequest(const QString &tab, const QString &locale = u"it_IT"_s, const QString &country = u"IT"_s,
                            std::optional<QString> cityId = std::nullopt)
{
    HomeFeedRequest request;
    request.cityId = std::move(cityId);
    request.country = country;
    request.locale = locale;
    request.tab = tab;
    return request;
}

// A platform whose every source of a country is empty, so that only the settings and the cache count.
PlatformLocales platformWithLocaleName(std::optional<QString> name)
{
    PlatformLocales platform;
    platform.localeName = std::move(name);
    return platform;
}

} // namespace

// The preferences and HTTP server members are references into _backend. They are bound in
// declaration order, so they must stay declared after _backend to refer to a constructed object.
class TestHomeFeedApi : public QObject
{
    Q_OBJECT

private:
    ScriptedBackend _backend;
    TestSupport::TemporaryPreferences &_preferences = _backend.preferences;
    TestHttpServer &_api = _backend.api;

    // Stores a location fix whose coordinates, 45.5 and -73.25, are the lat and lon values the
    // warm-up tests expect. The stored locale fr_CA is what warm-up uses when settings give no
    // locale, and the country ca becomes CA in the request.
    static void cacheLocation(const QString &locale = u"fr_CA"_s, const QString &country = u"ca"_s)
    {
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setDouble(u"location_latitude"_s, 45.5);
        prefs.setDouble(u"location_longitude"_s, -73.25);
        prefs.setInt(u"location_fetched_at_ms"_s, 1700000000000);
        prefs.setString(u"location_locale"_s, locale);
        prefs.setString(u"location_country"_s, country);
    }

    // Answers every tab with one item for the tab it was asked for.
    void answerEachTab()
    {
        // The answer's tab_effective echoes the requested tab, so every warm-up fetch counts as
        // answered for its own tab and gets cached. A mismatch would leave that tab uncached, as
        // the cache row "another tab answered" shows.
        _api.setHandler([](const RecordedRequest &request) {
            return ScriptedResponse::json("{\"items\":[{\"id\":\"1\"}],\"tab_effective\":\"" + queryValue(request, u"tab"_s).toUtf8()
                                          + "\"}");
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The backend is started once for the whole run, and every test after this needs it to be
        // listening.
        QVERIFY(_backend.start());
    }

    void init()
    {
        // Each test is meant to see only its own requests, responses and settings. The locale pin
        // to en_US is the locale warm-up falls back to when neither settings nor a cached location
        // give one.
        _backend.reset();
        PlatformLocales::setForTesting(platformWithLocaleName(u"en_US"_s));
    }

    void cleanup()
    {
        // The scheduler is a shared instance and dispatcher expects no callback at its start, so
        // the callback installed by that test must be removed here.
        PlatformLocales::setForTesting(std::nullopt);
        BackgroundTaskScheduler::instance().removeCallback();
    }

    // Each row's query is the full expected list, in order. limit 12, skip 0 and tab always come
    // first; locale, country, lat, lon and city_id follow only when given and not blank. In
    // "everything", country " it " is trimmed and upper-cased to IT, while locale and city id are
    // sent as given, which "locale and city as given" confirms with " de_DE" and " 12 ".
    void query_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("cityId"); // "~" for none
        QTest::addColumn<bool>("withPosition");
        QTest::addColumn<Query>("query");
        QTest::newRow("tab alone") << u"foryou"_s << QString() << QString() << u"~"_s << false
                                   << Query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, u"foryou"_s}};
        QTest::newRow("everything") << u"nearby"_s << u"it_IT"_s << u" it "_s << u"7"_s << true
                                    << Query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, u"nearby"_s},
                                             {u"locale"_s, u"it_IT"_s}, {u"country"_s, u"IT"_s}, {u"lat"_s, u"45.5"_s},
                                             {u"lon"_s, u"-73.25"_s}, {u"city_id"_s, u"7"_s}};
        QTest::newRow("blanks left out") << u"following"_s << u"  "_s << u"  "_s << u"   "_s << false
                                         << Query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, u"following"_s}};
        QTest::newRow("locale and city as given") << u"foryou"_s << u" de_DE"_s << u"de"_s << u" 12 "_s << false
                                                  << Query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, u"foryou"_s},
                                                           {u"locale"_s, u" de_DE"_s}, {u"country"_s, u"DE"_s},
                                                           {u"city_id"_s, u" 12 "_s}};
        // queryItems decodes the values before comparing, so this row checks that the space, & and
        // = arrive as parts of single values and do not split the query.
        QTest::newRow("text to encode") << u"for you&more"_s << u"x=y"_s << QString() << u"~"_s << false
                                        << Query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, u"for you&more"_s},
                                                 {u"locale"_s, u"x=y"_s}};
    }

    void query()
    {
        QFETCH(QString, tab);
        QFETCH(QString, locale);
        QFETCH(QString, country);
        QFETCH(QString, cityId);
        QFETCH(bool, withPosition);
        QFETCH(Query, query);
        // A cityId of "~" means no city, following the convention of the column.
        HomeFeedRequest request = feedRequest(tab, locale, country, cityId == u"~"_s ? std::nullopt : std::optional(cityId));
        if (withPosition) {
            request.latitude = 45.5;
            request.longitude = -73.25;
        }
        // Only the request that was sent is checked here; the feed returned for the default answer
        // is ignored.
        runToEnd(ApiService::fetchHomeFeed(request));

        QCOMPARE(_api.requests().size(), 1);
        const RecordedRequest sent = _api.lastRequest();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.path, u"/api/subscriptions/home_feed/json"_s);
        QCOMPARE(sent.queryItems(), query);
        QCOMPARE(sent.header("X-Requested-With"), QByteArray("XMLHttpRequest"));
    }

    // A whole latitude keeps its ".0".
    void positionTextForm()
    {
        // Longitude 0.1 is checked too, so the text form must neither drop a zero fraction nor
        // lengthen a short one.
        HomeFeedRequest request = feedRequest(u"nearby"_s);
        request.latitude = 45.0;
        request.longitude = 0.1;
        runToEnd(ApiService::fetchHomeFeed(request));
        QCOMPARE(queryValue(_api.lastRequest(), u"lat"_s), u"45.0"_s);
        QCOMPARE(queryValue(_api.lastRequest(), u"lon"_s), u"0.1"_s);
    }

    void signedInHeaders()
    {
        // Once a session is saved, each fetch carries the user id in UID and the login key in
        // LKEY.
        runToEnd(SessionManager::saveSession(42, u"login-key"_s));
        runToEnd(ApiService::fetchHomeFeed(feedRequest(u"foryou"_s)));
        QCOMPARE(_api.lastRequest().header("UID"), QByteArray("42"));
        QCOMPARE(_api.lastRequest().header("LKEY"), QByteArray("login-key"));
    }

    // Every failure and every unusable answer: no items, the tab "foryou", nothing cached.
    void fallback_data()
    {
        QTest::addColumn<int>("mode"); // 0 answer, 1 stall, 2 refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Every answer row except the cut-short one uses a body that would be valid on a 200, so
        // the status alone has to turn a 404 or 500 into the fallback.
        const QByteArray good = "{\"items\":[{\"id\":\"1\"}],\"tab_effective\":\"nearby\"}";
        QTest::newRow("status 404") << 0 << 404 << good;
        QTest::newRow("status 500") << 0 << 500 << good;
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("<html>busy</html>");
        // The first 20 bytes stop inside the items array, so the body is truncated JSON.
        QTest::newRow("cut short") << 0 << 200 << good.left(20);
        // JSON that parses but is not an object, whether an array or a bare string, is also
        // treated as unusable.
        QTest::newRow("JSON array") << 0 << 200 << QByteArray("[{\"id\":\"1\"}]");
        QTest::newRow("JSON text") << 0 << 200 << QByteArray("\"items\"");
        QTest::newRow("stalled server") << 1 << 0 << QByteArray();
        QTest::newRow("refused") << 2 << 0 << QByteArray();
    }

    void fallback()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The short timeouts let the stalled row finish quickly, because the fetch must give up
        // and fall back rather than wait for the server.
        BaseApiService::setTimeoutsForTesting(300ms, 300ms);
        if (mode == 0)
            _api.setDefaultResponse(ScriptedResponse::json(body, status));
        else if (mode == 1)
            _api.setDefaultResponse(ScriptedResponse::stall());
        else
            qputenv("VANTRY_API_HOST", "http://127.0.0.1:1");

        const HomeFeedResponse feed = runToEnd(ApiService::fetchHomeFeed(feedRequest(u"nearby"_s)));
        // The API host is restored right after the fetch and before any assertion, because a
        // failed QVERIFY returns early and would otherwise leave later tests pointing at the
        // refused port.
        qputenv("VANTRY_API_HOST", _api.baseUrl().toUtf8());
        QVERIFY(feed.items.isEmpty());
        QCOMPARE(feed.tabEffective, u"foryou"_s);
        // A fallback feed is never written to the cache.
        QVERIFY(cacheKeys().isEmpty());
    }

    // An expected key is the prefix, tab, locale, country as passed and city id. A missing city
    // still leaves the trailing underscore, so tab foryou, locale it_IT, country it and no city
    // give home_feed_cache_v1_foryou_it_IT_it_. An empty key means nothing is cached.
    void cache_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("cityId"); // "~" for none
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("tabEffective");
        QTest::addColumn<QString>("key"); // "" when nothing is cached
        const QByteArray forYou = "{\"tab_effective\":\"foryou\",\"items\":[{\"id\":\"1\"}]}";
        QTest::newRow("no city: trailing _") << u"foryou"_s << u"IT"_s << u"~"_s << forYou << 1 << u"foryou"_s
                                             << u"home_feed_cache_v1_foryou_it_IT_IT_"_s;
        QTest::newRow("with a city") << u"foryou"_s << u"IT"_s << u"12"_s << forYou << 1 << u"foryou"_s
                                     << u"home_feed_cache_v1_foryou_it_IT_IT_12"_s;
        QTest::newRow("country as passed") << u"foryou"_s << u"it"_s << u"~"_s << forYou << 1 << u"foryou"_s
                                           << u"home_feed_cache_v1_foryou_it_IT_it_"_s;
        // The request asks for nearby but the answer is foryou: the feed comes back as answered,
        // but it is not cached.
        QTest::newRow("another tab answered") << u"nearby"_s << u"IT"_s << u"~"_s << forYou << 1 << u"foryou"_s << QString();
        // When tab_effective is missing, the answer's tab field is used instead, and here both
        // items are kept.
        QTest::newRow("tab instead of tab_effective") << u"following"_s << u"IT"_s << u"~"_s
                                                      << QByteArray("{\"tab\":\"following\",\"items\":[{\"id\":\"1\"},{\"id\":\"2\"}]}")
                                                      << 2 << u"following"_s << u"home_feed_cache_v1_following_it_IT_IT_"_s;
        // With neither tab key present, the effective tab defaults to foryou. That matches the
        // request, so the answer is cached.
        QTest::newRow("no tab named: foryou") << u"foryou"_s << u"IT"_s << u"~"_s << QByteArray("{\"items\":[{\"id\":\"1\"}]}")
                                              << 1 << u"foryou"_s << u"home_feed_cache_v1_foryou_it_IT_IT_"_s;
        // An answer with no items, or with no object among its items, is returned empty and is not
        // cached.
        QTest::newRow("no items") << u"foryou"_s << u"IT"_s << u"~"_s << QByteArray("{\"tab_effective\":\"foryou\",\"items\":[]}")
                                  << 0 << u"foryou"_s << QString();
        QTest::newRow("no object among the items") << u"foryou"_s << u"IT"_s << u"~"_s
                                                   << QByteArray("{\"tab_effective\":\"foryou\",\"items\":[\"x\",1]}") << 0
                                                   << u"foryou"_s << QString();
    }

    void cache()
    {
        QFETCH(QString, tab);
        QFETCH(QString, country);
        QFETCH(QString, cityId);
        QFETCH(QByteArray, body);
        QFETCH(int, items);
        QFETCH(QString, tabEffective);
        QFETCH(QString, key);
        _api.setDefaultResponse(ScriptedResponse::json(body));

        const HomeFeedResponse feed = runToEnd(
            ApiService::fetchHomeFeed(feedRequest(tab, u"it_IT"_s, country, cityId == u"~"_s ? std::nullopt : std::optional(cityId))));
        QCOMPARE(feed.items.size(), items);
        QCOMPARE(feed.tabEffective, tabEffective);
        QCOMPARE(cacheKeys(), key.isEmpty() ? QStringList() : QStringList{key});
    }

    // The items are kept as the backend wrote them: spacing, member order and number forms.
    void cachedTextAsReceived_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<QString>("firstId");
        // The items contain an integer id, a real written as 2.0, a non-ASCII name, members out of
        // alphabetical order, and an escaped quote and bracket inside a string. Parsing and
        // re-serialising would change any of these, and the string must not be taken as the end of
        // the array.
        const QByteArray odd = "[ {\"title\":\"Zebra\",\"id\":3,\"price\":2.0,\"page\":{\"name\":\"\u00e9\",\"id\":\"5\"}} ,{\"id\":\"b\\\"]\"}]";
        // The trailing member x holds a nested items key, which must not be mistaken for the
        // top-level one.
        QTest::newRow("as written") << QByteArray("{\"items\": " + odd + " , \"tab_effective\":\"foryou\",\"x\":[1,{\"items\":[]}]}")
                                    << odd << u"3"_s;
        QTest::newRow("items last, with blanks") << QByteArray("{\"tab_effective\":\"foryou\" ,\r\n \"items\" :\t[{\"id\":\"a\"}]\n}")
                                                 << QByteArray("[{\"id\":\"a\"}]") << u"a"_s;
        // With a repeated items key, the last one decides both the returned items and the text
        // that is cached.
        QTest::newRow("repeated key: the last") << QByteArray("{\"items\":[{\"id\":\"a\"}],\"tab_effective\":\"foryou\",\"items\":[{\"id\":\"b\"}]}")
                                                << QByteArray("[{\"id\":\"b\"}]") << u"b"_s;
    }

    void cachedTextAsReceived()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, items);
        QFETCH(QString, firstId);
        _api.setDefaultResponse(ScriptedResponse::json(body));
        const HomeFeedResponse feed = runToEnd(ApiService::fetchHomeFeed(feedRequest(u"foryou"_s)));
        QVERIFY(!feed.items.isEmpty());
        QCOMPARE(feed.items.first().id, firstId);
        // The cached value is compared with the exact text of the items array after UTF-8
        // decoding, so any change to spacing or numbers makes this fail.
        QCOMPARE(PreferencesStore::instance().getString(u"home_feed_cache_v1_foryou_it_IT_IT_"_s),
                 std::optional(QString::fromUtf8(items)));
    }

    // A failed write keeps the value from before, writes one line, and the answer still comes back.
    void cacheWriteFailure()
    {
        // The store is reopened inside a temporary folder, so its folder can be made unwritable
        // without touching the preferences other tests use.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(u"prefs"_s);
        PreferencesStore::reopenAt(folder + u"/preferences.json"_s);
        const QString key = u"home_feed_cache_v1_foryou_it_IT_IT_"_s;
        // This older cached value must survive the failed write unchanged.
        PreferencesStore::instance().setString(key, u"[{\"id\":\"old\"}]"_s);
        // The folder becomes a plain file: nothing can be written there any more, not even as root.
        QVERIFY(QDir().rename(folder, dir.filePath(u"moved"_s)));
        // Creating a file at the old folder path stops the folder from being recreated, so the
        // write has nowhere to go.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        _api.setDefaultResponse(ScriptedResponse::json("{\"tab_effective\":\"foryou\",\"items\":[{\"id\":\"new\"}]}"));
        // Console capture starts only here, so the single line expected is the one logged by the
        // failed cache write.
        TestSupport::ConsoleCapture console;
        const HomeFeedResponse feed = runToEnd(ApiService::fetchHomeFeed(feedRequest(u"foryou"_s)));
        const QStringList lines = console.messages();
        QCOMPARE(feed.items.size(), 1);
        QCOMPARE(feed.items.first().id, u"new"_s);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"Feed cache write failed: "_s), qPrintable(lines.first()));
        QCOMPARE(PreferencesStore::instance().getString(key), std::optional(u"[{\"id\":\"old\"}]"_s));
        // Reopens fresh test preferences so later tests do not keep using the store in the removed
        // temporary folder.
        _preferences.openFresh();
    }

    // The tabs of one warm-up, each fetched once with the same locale, country and position.
    void warmUpTabs_data()
    {
        // Across the four rows, foryou is always fetched, following only with a session, and
        // nearby only with a cached location.
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("located");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("signed out, no location") << false << false << QStringList{u"foryou"_s};
        QTest::newRow("signed in, no location") << true << false << QStringList{u"following"_s, u"foryou"_s};
        QTest::newRow("signed out, located") << false << true << QStringList{u"foryou"_s, u"nearby"_s};
        QTest::newRow("signed in, located") << true << true << QStringList{u"following"_s, u"foryou"_s, u"nearby"_s};
    }

    void warmUpTabs()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, located);
        QFETCH(QStringList, tabs);
        if (signedIn)
            runToEnd(SessionManager::saveSession(42, u"login-key"_s));
        if (located)
            cacheLocation();
        // The settings give country ch and city 3. Located or not, every request must carry them
        // as CH and 3. The locale comes from the cached location (fr_CA) when there is one,
        // otherwise from the pinned platform (en_US).
        PreferencesStore::instance().setString(u"feed_country"_s, u"ch"_s);
        PreferencesStore::instance().setString(u"feed_city_id"_s, u"3"_s);
        answerEachTab();

        runToEnd(BackgroundRefreshService::warmFeedCache());

        QStringList asked;
        for (const RecordedRequest &request : _api.requests()) {
            asked << queryValue(request, u"tab"_s);
            QCOMPARE(queryValue(request, u"country"_s), u"CH"_s);
            QCOMPARE(queryValue(request, u"locale"_s), located ? u"fr_CA"_s : u"en_US"_s);
            QCOMPARE(queryValue(request, u"city_id"_s), u"3"_s);
            QCOMPARE(queryValue(request, u"lat"_s), located ? u"45.5"_s : u"~"_s);
            QCOMPARE(queryValue(request, u"lon"_s), located ? u"-73.25"_s : u"~"_s);
        }
        // Requests may be recorded in any order, so the tab names are sorted before comparing.
        asked.sort();
        QCOMPARE(asked, tabs);
        // Each answered tab is cached under the prefix, tab, locale, CH and 3. The expected tabs
        // are already in alphabetical order, so these keys line up with the sorted list from
        // cacheKeys.
        QStringList keys;
        for (const QString &tab : tabs)
            keys << cachePrefix + tab + (located ? u"_fr_CA_CH_3"_s : u"_en_US_CH_3"_s);
        QCOMPARE(cacheKeys(), keys);
    }

    // All tabs are asked for before any answer is in: answers that take 2 s would hold a
    // one-after-the-other warm-up at one request for 2 s.
    void warmUpFetchesAtOnce()
    {
        // A session together with a location gives three tabs: following, foryou and nearby.
        runToEnd(SessionManager::saveSession(42, u"login-key"_s));
        cacheLocation();
        _api.setDefaultResponse(ScriptedResponse::delayed(2000, "{\"items\":[]}"));

        QCoro::Task<void> warmUp = BackgroundRefreshService::warmFeedCache();
        // All three requests must be recorded within 1500 ms, which is less than one 2000 ms
        // answer. That only holds if they are sent before the first answer arrives.
        QTRY_COMPARE_WITH_TIMEOUT(_api.requests().size(), 3, 1500);
        // The warm-up is then run to completion, so no request is still pending when the test
        // ends.
        runToEnd(std::move(warmUp));
        QCOMPARE(_api.requests().size(), 3);
    }

    // Settings' locale, else the cached location's, else the platform's locale name.
    void warmUpLocale_data()
    {
        // In "settings first", settings de becomes de_DE while the country CA still comes from the
        // location. In "settings full locale", pt_BR gives the country BR from the locale itself.
        // A hyphenated platform name such as en-GB becomes en_GB with country GB.
        QTest::addColumn<QString>("settingsLocale"); // "~" for none
        QTest::addColumn<bool>("located");
        QTest::addColumn<QString>("localeName");     // "~" for none
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("country");
        QTest::newRow("settings first") << u"de"_s << true << u"es_MX"_s << u"de_DE"_s << u"CA"_s;
        QTest::newRow("settings full locale") << u"pt_BR"_s << false << u"es_MX"_s << u"pt_BR"_s << u"BR"_s;
        QTest::newRow("blank settings: location") << u"  "_s << true << u"es_MX"_s << u"fr_CA"_s << u"CA"_s;
        QTest::newRow("platform name") << u"~"_s << false << u"es_MX"_s << u"es_MX"_s << u"MX"_s;
        QTest::newRow("platform hyphenated name") << u"~"_s << false << u"en-GB"_s << u"en_GB"_s << u"GB"_s;
        // A bare language expands to fi_FI, yet the country is expected to be IT, the same as for
        // the C and unreadable names, where the locale becomes en_US.
        QTest::newRow("platform language alone") << u"~"_s << false << u"fi"_s << u"fi_FI"_s << u"IT"_s;
        QTest::newRow("platform C") << u"~"_s << false << u"C"_s << u"en_US"_s << u"IT"_s;
        QTest::newRow("platform name unreadable") << u"~"_s << false << u"~"_s << u"en_US"_s << u"IT"_s;
    }

    void warmUpLocale()
    {
        QFETCH(QString, settingsLocale);
        QFETCH(bool, located);
        QFETCH(QString, localeName);
        QFETCH(QString, locale);
        QFETCH(QString, country);
        if (settingsLocale != u"~"_s)
            PreferencesStore::instance().setString(u"feed_locale"_s, settingsLocale);
        if (located)
            cacheLocation();
        // This overrides the en_US pin made in init for this row only; "~" means the platform
        // gives no locale name at all.
        PlatformLocales::setForTesting(platformWithLocaleName(localeName == u"~"_s ? std::nullopt : std::optional(localeName)));

        runToEnd(BackgroundRefreshService::warmFeedCache());
        QVERIFY(!_api.requests().isEmpty());
        // Only the first request is checked, because every tab of one warm-up carries the same
        // locale and country.
        QCOMPARE(queryValue(_api.requests().first(), u"locale"_s), locale);
        QCOMPARE(queryValue(_api.requests().first(), u"country"_s), country);
    }

    // Only the dispatcher installs the callback; the task reports success even when the warm-up fails.
    void dispatcher_data()
    {
        QTest::addColumn<int>("damage"); // 0 none, 1 time of the fix out of range, 2 setting of the wrong type
        QTest::addColumn<int>("requests");
        QTest::newRow("warm-up runs") << 0 << 1;
        QTest::newRow("location unreadable") << 1 << 0;
        QTest::newRow("settings unreadable") << 2 << 0;
    }

    void dispatcher()
    {
        QFETCH(int, damage);
        QFETCH(int, requests);
        BackgroundTaskScheduler &scheduler = BackgroundTaskScheduler::instance();
        // With no callback installed, running a task reports false.
        QVERIFY(!scheduler.hasCallback());
        QCOMPARE(runToEnd(scheduler.runTask(u"refresh"_s)), false);
        if (damage == 1) {
            // The full location is stored first and only its time is then overwritten, so the fix
            // time is the one fault.
            cacheLocation();
            PreferencesStore::instance().setInt(u"location_fetched_at_ms"_s, std::numeric_limits<qint64>::max());
        } else if (damage == 2) {
            // An int stored under a key that is read as text makes the settings read fail.
            PreferencesStore::instance().setInt(u"feed_country"_s, 7);
        }

        // After the dispatcher runs, any task name and input reach the warm-up.
        backgroundRefreshDispatcher();
        QVERIFY(scheduler.hasCallback());
        TestSupport::ConsoleCapture console;
        const bool succeeded = runToEnd(scheduler.runTask(u"any-name"_s, {{u"input"_s, 1}}));
        const QStringList lines = console.messages();

        QVERIFY(succeeded);
        // The undamaged row is signed out and has no location, so only foryou is requested. Damage
        // stops the warm-up before any request is made.
        QCOMPARE(_api.requests().size(), requests);
        if (damage == 0) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'|')));
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(u"Background refresh failed: "_s), qPrintable(lines.first()));
        }
    }
};

QTEST_GUILESS_MAIN(TestHomeFeedApi)
#include "tst_home_feed_api.moc"
