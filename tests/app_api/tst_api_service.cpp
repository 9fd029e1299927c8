/*
 * Exercises ApiService's profile, page-detail and push-token calls against two local
 * TestHttpServer instances that ApiTest::pointHostsAt routes the API and web hosts to. Each test
 * signs in through SessionManager when needed, scripts a server answer and drives the coroutine to
 * completion with runToEnd. It then checks the recorded request, the returned value, what was
 * persisted in PreferencesStore and ProfileStore, and what reached the console. init wipes
 * preferences, secure values, the profile store, both servers and the timeouts before every row,
 * so rows never see one another's state.
 */
#include "api_test_support.h"

#include "services/api_service.h"
#include "services/base_api_service.h"
#include "services/profile_store.h"
#include "services/session_manager.h"

#include "models/json_read.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using TestSupport::runToEnd;

namespace {
// The key holds '/', '+' and '=' so the expected queries prove they are percent-encoded;
// kEncodedLoginKey is that text as it must appear on the wire, with '/' as %2F, '+' as %2B and '='
// as %3D.
const QString kLoginKey = u"lk/secret+key="_s;
const QByteArray kEncodedLoginKey = "lk%2Fsecret%2Bkey%3D";
} // namespace

class TestApiService : public QObject
{
    Q_OBJECT

private:
    // Reopened empty in init; initTestCase only checks that it could be created.
    TestSupport::TemporaryPreferences _preferences;
    // Requests for the API host land in _api and those for the web host in _web; the tests assert
    // which of the two received each call.
    TestHttpServer _api;
    TestHttpServer _web;

    // User id 42 and kLoginKey are what the expected "_uid=42&_lkey=…" queries and the UID header
    // value "42" rely on.
    void signIn() { runToEnd(SessionManager::saveSession(42, kLoginKey)); }

    // Gives an empty QString when the key is absent, so a missing entry does not need separate
    // handling.
    static QString storedText(const QString &key)
    {
        return PreferencesStore::instance().getString(key).value_or(QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        QVERIFY(_web.start());
        ApiTest::pointHostsAt(_api, _web);
        TestSupport::installSecureStorage();
    }

    // Timeouts go back to 0 ms here; rows that exercise time-outs raise them to 300 ms themselves.
    void init()
    {
        _preferences.openFresh();
        TestSupport::secureValues().clear();
        runToEnd(ProfileStore::instance().clear());
        _api.reset();
        _web.reset();
        BaseApiService::setTimeoutsForTesting(0ms, 0ms);
    }

    // Signed out, the request must carry no query at all, not even an empty one. Signed in, it
    // carries the uid and the encoded login key.
    void profileRequest_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("query");
        QTest::newRow("signed out: empty query") << false << QByteArray();
        QTest::newRow("signed in") << true << QByteArray("_uid=42&_lkey=" + kEncodedLoginKey);
    }

    void profileRequest()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, query);
        if (signedIn)
            signIn();
        _web.setDefaultResponse(ScriptedResponse::json(R"({"username":"bob","email":"bob@example.com","uid":42})"));

        const std::optional<Profile> profile = runToEnd(ApiService::fetchProfileInfo());
        QVERIFY(profile);
        QCOMPARE(profile->username, u"bob"_s);
        // The profile comes from the web host; the API host must stay untouched.
        QVERIFY(_api.requests().isEmpty());
        QCOMPARE(_web.requests().size(), 1);
        const RecordedRequest request = _web.lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, u"/api/profile/info/json/"_s);
        QCOMPARE(request.rawQuery, query);
        // hasQuery separates a URL with no '?' from one with an empty query, which rawQuery alone
        // cannot show.
        QCOMPARE(request.hasQuery, signedIn);
        QCOMPARE(request.hasHeader("LKEY"), signedIn);

        // A successful fetch is cached in ProfileStore and also persisted as JSON under
        // user_profile_data.
        QCOMPARE(ProfileStore::instance().profile(), profile);
        const QVariant stored = JsonRead::decodeTree(storedText(u"user_profile_data"_s));
        QCOMPARE(stored.toMap().value(u"email"_s).toString(), u"bob@example.com"_s);
    }

    // Every failure gives none; only the failures proper leave a console line.
    void profileFailures_data()
    {
        QTest::addColumn<int>("mode"); // 0 answer, 1 stall, 2 refused
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("logged");
        // A non-200 status yields none silently, even with a valid body. A 200 with an HTML or
        // array body, a time-out and a refused connection each print exactly one line.
        QTest::newRow("status 404") << 0 << 404 << QByteArray(R"({"username":"x"})") << false;
        QTest::newRow("status 500") << 0 << 500 << QByteArray("oops") << false;
        QTest::newRow("html") << 0 << 200 << QByteArray("<html></html>") << true;
        QTest::newRow("array") << 0 << 200 << QByteArray(R"([{"username":"x"}])") << true;
        QTest::newRow("time-out") << 1 << 0 << QByteArray() << true;
        QTest::newRow("refused") << 2 << 0 << QByteArray() << true;
    }

    void profileFailures()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, logged);
        signIn();
        // A stalled answer then fails after 300 ms instead of hanging the test.
        BaseApiService::setTimeoutsForTesting(300ms, 300ms);
        if (mode == 0)
            _web.setDefaultResponse(ScriptedResponse::json(body, status));
        else if (mode == 1)
            _web.setDefaultResponse(ScriptedResponse::stall());
        else
            qputenv("VANTRY_WEB_HOST", "http://127.0.0.1:1");

        TestSupport::ConsoleCapture console;
        const std::optional<Profile> profile = runToEnd(ApiService::fetchProfileInfo());
        const QStringList lines = console.messages();
        // Re-points the hosts straight after the call because the refused row rewrote
        // VANTRY_WEB_HOST and init here does not restore it. Doing this before the checks means a
        // failing QVERIFY cannot leave later rows aimed at the refusing address.
        ApiTest::pointHostsAt(_api, _web);

        QVERIFY(!profile);
        // A failure must leave neither a cached profile nor a persisted one.
        QVERIFY(!ProfileStore::instance().profile());
        QVERIFY(!PreferencesStore::instance().containsKey(u"user_profile_data"_s));
        if (logged) {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().startsWith(u"Error fetching profile info: "_s), qPrintable(lines.first()));
        } else {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'|')));
        }
        // No line may contain the login key, raw or encoded, or even the _lkey parameter name, so
        // a logged URL must come without its query.
        for (const QString &line : lines) {
            QVERIFY(!line.contains(kLoginKey));
            QVERIFY(!line.contains(QString::fromLatin1(kEncodedLoginKey)));
            QVERIFY(!line.contains(u"_lkey"_s));
        }
    }

    // Where the page sits in the answer, and when its id comes from the request.
    void pageDetail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        // A "page" object wins even when "info" also carries an id.
        QTest::newRow("under page") << QByteArray(R"({"result":"ok","page":{"id":"p1","title":"Shop"},"info":{"id":"no"}})")
                                    << "p1" << "Shop";
        // With no id in the found object, the id falls back to the requested "7".
        QTest::newRow("under info without id") << QByteArray(R"({"info":{"title":"Info shop","domain":"x.example"}})")
                                               << "7" << "Info shop";
        QTest::newRow("info with its own page_id") << QByteArray(R"({"info":{"page_id":"9","title":"Nine"}})") << "9"
                                                   << "Nine";
        // A null pageId is skipped in favour of id_page, and a missing title becomes "No Name".
        QTest::newRow("info with a null pageId") << QByteArray(R"({"info":{"pageId":null,"id_page":"12"}})") << "12"
                                                 << "No Name";
        // "page" as text and "info" as an array are passed over, so "details" is used, again with
        // the requested id.
        QTest::newRow("under details") << QByteArray(R"({"page":"text","info":[1],"details":{"name":"D"}})") << "7"
                                       << "D";
        // With no nested object, the whole answer is the page, and the numeric id 3 comes back as
        // the text "3".
        QTest::newRow("whole answer") << QByteArray(R"({"result":"ok","title":"Whole","id":3})") << "3" << "Whole";
    }

    void pageDetail()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, id);
        QFETCH(QString, title);
        signIn();
        _web.setDefaultResponse(ScriptedResponse::json(body));

        const std::optional<Page> page = runToEnd(ApiService::fetchPageDetail(u"7"_s));
        QVERIFY(page);
        QCOMPARE(page->id, id);
        QCOMPARE(page->title, title);

        const RecordedRequest request = _web.lastRequest();
        QCOMPARE(request.path, u"/api/admin_page/info/json"_s);
        // pageId comes first, followed by the session parameters in the same form as the profile
        // request.
        QCOMPARE(request.rawQuery, QByteArray("pageId=7&_uid=42&_lkey=" + kEncodedLoginKey));
        QVERIFY(_api.requests().isEmpty());

        // The chosen page is persisted as JSON, and the session's selectedPageId and selectedPage
        // are updated to the same id and title.
        const QVariant detail = JsonRead::decodeTree(storedText(u"selected_page_detail_data"_s));
        QCOMPARE(detail.toMap().value(u"id"_s).toString(), id);
        const Session session = runToEnd(SessionManager::getSession());
        QCOMPARE(session.selectedPageId, id);
        QVERIFY(session.selectedPage);
        QCOMPARE(session.selectedPage->title, title);
    }

    // Signed out, only pageId is sent. "a b&c" becomes a%20b%26c: the space as %20 rather than
    // '+', and the '&' escaped so it cannot start a new parameter.
    void pageDetailSignedOut()
    {
        _web.setDefaultResponse(ScriptedResponse::json(R"({"page":{"id":"a b"}})"));
        QVERIFY(runToEnd(ApiService::fetchPageDetail(u"a b&c"_s)));
        QCOMPARE(_web.lastRequest().rawQuery, QByteArray("pageId=a%20b%26c"));
        QVERIFY(!_web.lastRequest().hasHeader("UID"));
    }

    void pageDetailFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("logged");
        // A bad status and an array body fail silently; non-JSON text and a staff field that is
        // not a list each print one line.
        QTest::newRow("status 500") << 500 << QByteArray(R"({"page":{"id":"1"}})") << false;
        QTest::newRow("array") << 200 << QByteArray(R"([{"id":"1"}])") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << true;
        QTest::newRow("staff not a list") << 200 << QByteArray(R"({"page":{"id":"1","staff":"bob"}})") << true;
    }

    void pageDetailFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, logged);
        signIn();
        _web.setDefaultResponse(ScriptedResponse::json(body, status));
        TestSupport::ConsoleCapture console;
        QVERIFY(!runToEnd(ApiService::fetchPageDetail(u"1"_s)));
        const QStringList lines = console.messages();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged)
            QVERIFY2(lines.first().startsWith(u"Error fetching page detail: "_s), qPrintable(lines.first()));
        // On failure neither the detail nor the selected page id is written.
        QVERIFY(!PreferencesStore::instance().containsKey(u"selected_page_detail_data"_s));
        QVERIFY(!PreferencesStore::instance().containsKey(u"selected_page_id"_s));
    }

    void registerFcmToken_data()
    {
        QTest::addColumn<int>("mode"); // 0 answer, 1 stall
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("line"); // expected console line, "" for none
        // Only a result of "ok", "SUCCESS" or "Ok" is accepted; "done" or no result is refused
        // without a line. "ko" prints its feedback, a 500 prints its status, non-JSON prints the
        // error prefix, and a time-out prints its 300 ms limit.
        QTest::newRow("ok") << 0 << 200 << QByteArray(R"({"result":"ok"})") << true << "";
        QTest::newRow("SUCCESS") << 0 << 200 << QByteArray(R"({"result":"SUCCESS"})") << true << "";
        QTest::newRow("Ok") << 0 << 200 << QByteArray(R"({"result":"Ok"})") << true << "";
        QTest::newRow("other result") << 0 << 200 << QByteArray(R"({"result":"done"})") << false << "";
        QTest::newRow("no result") << 0 << 200 << QByteArray(R"({"feedback":"ok"})") << false << "";
        QTest::newRow("ko") << 0 << 200 << QByteArray(R"({"result":"ko","feedback":"unknown device"})") << false
                            << "[FCM] registerFcmToken error: unknown device";
        QTest::newRow("status 500") << 0 << 500 << QByteArray(R"({"result":"ok"})") << false
                                    << "[FCM] registerFcmToken: unexpected status 500";
        QTest::newRow("not JSON") << 0 << 200 << QByteArray("ok") << false << "[FCM] registerFcmToken error: ";
        QTest::newRow("time-out") << 1 << 0 << QByteArray() << false
                                  << "[FCM] registerFcmToken error: Request timed out after 300 ms";
    }

    void registerFcmToken()
    {
        QFETCH(int, mode);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, line);
        signIn();
        BaseApiService::setTimeoutsForTesting(300ms, 300ms);
        // Token registration goes to the API host, unlike the profile and page calls.
        _api.setDefaultResponse(mode == 1 ? ScriptedResponse::stall() : ScriptedResponse::json(body, status));

        const QString token = u"push-token-123"_s;
        TestSupport::ConsoleCapture console;
        QCOMPARE(runToEnd(ApiService::registerFcmToken(token)), accepted);
        const QStringList lines = console.messages();

        QVERIFY(_web.requests().isEmpty());
        const RecordedRequest request = _api.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, u"/api/profile/updateGcmId/json/"_s);
        // The data travels as a form body, with no query and only the UID header identifying the
        // user.
        QVERIFY(!request.hasQuery);
        const HttpForm form{{u"gcmid"_s, token}, {u"platform"_s, u"android"_s}};
        QCOMPARE(request.formFields(), form);
        QCOMPARE(request.header("UID"), QByteArray("42"));

        if (line.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'|')));
        } else {
            QCOMPARE(lines.size(), 1);
            // Only the start is fixed, since rows such as "not JSON" leave the parser's own text
            // after the prefix.
            QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
        }
        // Neither the push token nor the login key may ever be printed.
        for (const QString &printed : lines)
            QVERIFY(!printed.contains(token) && !printed.contains(kLoginKey));
    }
};

// Runs the suite under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestApiService)
#include "tst_api_service.moc"
