/*
 * Checks AuthApiService's sign-in for each LoginProvider and its registration as seen from the API
 * host: the exact path, query, headers and form body of each request. It also covers how each
 * answer maps to a LoginResult, and when the session is saved, with user_id in preferences and
 * login_key among the secure values. Further tests cover the profile refresh that follows a
 * success, a secure-storage write that throws, transport failures, and the absence of any secret
 * from the console. perform turns a data row's Call into either login or registerUser, so one
 * table drives both entry points. init re-points the hosts and reinstalls the secure storage
 * before every row, because rows rewrite host environment variables and replace the storage
 * handler.
 */
#include "api_test_support.h"

#include "services/auth_api_service.h"
#include "services/base_api_service.h"
#include "services/profile_store.h"
#include "services/session_manager.h"

#include <QtTest>

using namespace Qt::StringLiterals;

using namespace std::chrono_literals;
using TestSupport::runToEnd;

// These declarations let QFETCH and the data tables carry credentials, providers and header lists.
Q_DECLARE_METATYPE(LoginCredentials)
Q_DECLARE_METATYPE(LoginProvider)
Q_DECLARE_METATYPE(HttpHeaders)

namespace {

// A successful answer carrying uid, login key and access token, each marked SECRET so the console
// test can search for them verbatim.
const QByteArray kOkWithSession = R"({"result":"ok","uid":42,"login_key":"LK-NEW-SECRET","access_token":"AT-SECRET",)"
                                  R"("email":"bob@example.com","photo":"https://cdn.example/b.png"})";

// Which call a row makes: a sign-in with a provider, or the registration.
struct Call
{
    // When true, registerUser is called and provider and credentials are ignored.
    bool isRegister = false;
    LoginProvider provider = LoginProvider::custom;
    LoginCredentials credentials;
};

// Registration always uses the same e-mail, password and username, which the "register" rows'
// expected form fields and secret checks match.
QCoro::Task<LoginResult> perform(const Call &call)
{
    if (call.isRegister)
        return AuthApiService::registerUser(u"new@example.com"_s, u"PW-SECRET"_s,
                                            u"newbie"_s);
    return AuthApiService::login(call.provider, call.credentials);
}

// Throws on every "write" and answers everything else with an empty value. Saving a session
// therefore fails while other storage calls still succeed.
QCoro::Task<QVariant> failingSecureStorage(QString method, QVariantMap)
{
    if (method == u"write"_s)
        throw engine::PlatformException(u"write_failed"_s, u"keyring locked"_s);
    co_return QVariant();
}

} // namespace

Q_DECLARE_METATYPE(Call)

class TestAuthApiService : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;

    // Empty whenever no session was saved, which is how the tests tell a saved session from none.
    static std::optional<qint64> savedUserId() { return PreferencesStore::instance().getInt(u"user_id"_s); }

private Q_SLOTS:
    // Hosts and storage are set up per row in init, not here, because rows change both.
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        QVERIFY(_web.start());
    }

    void init()
    {
        // Runs first so any VANTRY_API_HOST or VANTRY_WEB_HOST rewritten by an earlier row is put
        // back.
        ApiTest::pointHostsAt(_api, _web);
        // A test may have put a failing storage on the channel.
        TestSupport::installSecureStorage();
        TestSupport::secureValues().clear();
        _preferences.openFresh();
        runToEnd(ProfileStore::instance().clear());
        _api.reset();
        _web.reset();
        BaseApiService::setTimeoutsForTesting(0ms, 0ms);
    }

    // Each provider's text form is the enum name qualified as "LoginProvider.<name>".
    void providerTextForm()
    {
        QCOMPARE(toString(LoginProvider::custom), u"LoginProvider.custom"_s);
        QCOMPARE(toString(LoginProvider::facebook), u"LoginProvider.facebook"_s);
        QCOMPARE(toString(LoginProvider::google), u"LoginProvider.google"_s);
        QCOMPARE(toString(LoginProvider::apple), u"LoginProvider.apple"_s);
    }

    // The request of every provider and of the registration, as it reaches the API host.
    void requestForms_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("path");
        // "-" marks a request with no query at all, as opposed to an empty one.
        QTest::addColumn<QByteArray>("query"); // "-" for none
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<QStringList>("absentHeaders");
        QTest::addColumn<HttpForm>("form");

        // Converts UTF-8 literals, which the non-ASCII password in the first row needs.
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        // The custom provider sends its credentials as USERNAME and PASSWORD headers to the login
        // path, with an empty form and no query.
        QTest::newRow("custom")
            << Call{false, LoginProvider::custom, {.password = s("p@ss wörd€"), .username = s("bob")}}
            << "/api/login/auth/json" << QByteArray("-")
            << HttpHeaders{{s("USERNAME"), s("bob")}, {s("PASSWORD"), s("p@ss wörd€")}} << QStringList() << HttpForm{};
        // A missing password means no PASSWORD header rather than an empty one.
        QTest::newRow("custom without password")
            << Call{false, LoginProvider::custom, {.username = s("bob")}} << "/api/login/auth/json" << QByteArray("-")
            << HttpHeaders{{s("USERNAME"), s("bob")}} << QStringList{s("PASSWORD")} << HttpForm{};
        // Custom ignores other providers' fields such as email and googleToken.
        QTest::newRow("custom reads only its own")
            << Call{false, LoginProvider::custom, {.email = s("e@x"), .googleToken = s("g"), .username = s("bob")}}
            << "/api/login/auth/json" << QByteArray("-") << HttpHeaders{{s("USERNAME"), s("bob")}}
            << QStringList{s("PASSWORD")} << HttpForm{};
        // Facebook posts to the register path with email and access_token form fields and no
        // credential headers.
        QTest::newRow("facebook")
            << Call{false, LoginProvider::facebook, {.email = s("fb@example.com"), .fbAccessToken = s("FB-TOKEN")}}
            << "/api/user/register/json" << QByteArray("-") << HttpHeaders{} << QStringList{s("USERNAME"), s("PASSWORD")}
            << HttpForm{{s("email"), s("fb@example.com")}, {s("access_token"), s("FB-TOKEN")}};
        // A missing e-mail is left out of the form, not sent empty.
        QTest::newRow("facebook without email")
            << Call{false, LoginProvider::facebook, {.fbAccessToken = s("FB-TOKEN")}} << "/api/user/register/json"
            << QByteArray("-") << HttpHeaders{} << QStringList() << HttpForm{{s("access_token"), s("FB-TOKEN")}};
        // The Google token travels twice: as id_token in the query and as idToken in the form,
        // each alongside google=true and android=true.
        QTest::newRow("google")
            << Call{false, LoginProvider::google, {.googleToken = s("eyJhbGciOi.eyJzdWIi-_.sig")}}
            << "/api/user/register/json" << QByteArray("id_token=eyJhbGciOi.eyJzdWIi-_.sig&google=true&android=true")
            << HttpHeaders{} << QStringList()
            << HttpForm{{s("google"), s("true")}, {s("android"), s("true")}, {s("idToken"), s("eyJhbGciOi.eyJzdWIi-_.sig")}};
        // With no token the query carries the literal text "null", while the form simply omits
        // idToken.
        QTest::newRow("google without token")
            << Call{false, LoginProvider::google, {}} << "/api/user/register/json"
            << QByteArray("id_token=null&google=true&android=true") << HttpHeaders{} << QStringList()
            << HttpForm{{s("google"), s("true")}, {s("android"), s("true")}};
        // '&' and '=' in the token are percent-encoded in the query, so the token cannot add an
        // admin parameter; the form carries it unchanged.
        QTest::newRow("google token cannot add query keys")
            << Call{false, LoginProvider::google, {.googleToken = s("a&admin=1")}} << "/api/user/register/json"
            << QByteArray("id_token=a%26admin%3D1&google=true&android=true") << HttpHeaders{} << QStringList()
            << HttpForm{{s("google"), s("true")}, {s("android"), s("true")}, {s("idToken"), s("a&admin=1")}};
        // Apple uses apple=true&ios=true, and its form adds code, nonce, email and name after the
        // token.
        QTest::newRow("apple")
            << Call{false, LoginProvider::apple,
                    {.appleAuthCode = s("CODE"), .appleFullName = s("Ada Lovelace"), .appleNonce = s("NONCE"),
                     .appleToken = s("AP.PLE.TOKEN"), .email = s("ada@example.com")}}
            << "/api/user/register/json" << QByteArray("id_token=AP.PLE.TOKEN&apple=true&ios=true") << HttpHeaders{}
            << QStringList()
            << HttpForm{{s("apple"), s("true")}, {s("ios"), s("true")},     {s("idToken"), s("AP.PLE.TOKEN")},
                        {s("code"), s("CODE")},  {s("nonce"), s("NONCE")}, {s("email"), s("ada@example.com")},
                        {s("name"), s("Ada Lovelace")}};
        // An empty name and a missing e-mail are both left out of the form.
        QTest::newRow("apple with empty name and no e-mail")
            << Call{false, LoginProvider::apple,
                    {.appleAuthCode = s("CODE"), .appleFullName = s(""), .appleNonce = s("NONCE"), .appleToken = s("T.O.K")}}
            << "/api/user/register/json" << QByteArray("id_token=T.O.K&apple=true&ios=true") << HttpHeaders{}
            << QStringList()
            << HttpForm{{s("apple"), s("true")}, {s("ios"), s("true")}, {s("idToken"), s("T.O.K")},
                        {s("code"), s("CODE")}, {s("nonce"), s("NONCE")}};
        // With no credentials at all the query again says id_token=null and the form keeps only
        // the two flags.
        QTest::newRow("apple with nothing")
            << Call{false, LoginProvider::apple, {}} << "/api/user/register/json"
            << QByteArray("id_token=null&apple=true&ios=true") << HttpHeaders{} << QStringList()
            << HttpForm{{s("apple"), s("true")}, {s("ios"), s("true")}};
        // Registration posts email, username and password as form fields and sends no credential
        // headers.
        QTest::newRow("register")
            << Call{true, LoginProvider::custom, {}} << "/api/user/register/json" << QByteArray("-") << HttpHeaders{}
            << QStringList{s("USERNAME"), s("PASSWORD")}
            << HttpForm{{s("email"), s("new@example.com")}, {s("username"), s("newbie")}, {s("password"), s("PW-SECRET")}};
    }

    void requestForms()
    {
        QFETCH(Call, call);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(HttpHeaders, headers);
        QFETCH(QStringList, absentHeaders);
        QFETCH(HttpForm, form);
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok"})"));

        const LoginResult result = runToEnd(perform(call));
        // {"result":"ok"} without uid or login key is a success with an empty message.
        QCOMPARE(result, (LoginResult{true, QString()}));

        QCOMPARE(_api.requests().size(), 1);
        const RecordedRequest request = _api.lastRequest();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, path);
        QCOMPARE(request.hasQuery ? request.rawQuery : QByteArray("-"), query);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // Header bytes are decoded as UTF-8, so the non-ASCII password must arrive UTF-8 encoded.
        for (const auto &[name, value] : headers)
            QCOMPARE(QString::fromUtf8(request.header(name.toLatin1())), value);
        for (const QString &name : absentHeaders)
            QVERIFY2(!request.hasHeader(name.toLatin1()), qPrintable(name));
        QCOMPARE(request.formFields(), form);
        // Without a session: no session headers.
        QVERIFY(!request.hasHeader("UID") && !request.hasHeader("LKEY"));
    }

    // Every answer becomes a result; the session is saved only from an "ok" with uid and login key.
    void results_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("savedUid"); // -1: no session saved

        // "ko" yields its feedback, or "An error occurred" without one; its error field is not
        // read.
        QTest::newRow("ko with feedback") << 200 << QByteArray(R"({"result":"ko","feedback":"Wrong password"})") << false
                                          << "Wrong password" << qint64(-1);
        QTest::newRow("ko without feedback") << 200 << QByteArray(R"({"result":"ko","error":"e"})") << false
                                             << "An error occurred" << qint64(-1);
        // Only the lowercase result "ok" succeeds, and a session is saved only when a whole-number
        // uid and a login key are both present.
        QTest::newRow("ok with session") << 200 << kOkWithSession << true << "" << qint64(42);
        // A uid given as text is accepted when it parses as a whole number, so "77" is saved as
        // 77.
        QTest::newRow("ok with uid as text") << 200 << QByteArray(R"({"result":"ok","uid":"77","login_key":"k"})") << true
                                             << "" << qint64(77);
        // "4x2" and 4.5 still succeed, but no session is saved.
        QTest::newRow("ok with uid not whole") << 200 << QByteArray(R"({"result":"ok","uid":"4x2","login_key":"k"})")
                                               << true << "" << qint64(-1);
        QTest::newRow("ok with real uid") << 200 << QByteArray(R"({"result":"ok","uid":4.5,"login_key":"k"})") << true
                                          << "" << qint64(-1);
        QTest::newRow("ok without login key") << 200 << QByteArray(R"({"result":"ok","uid":5})") << true << ""
                                              << qint64(-1);
        QTest::newRow("ok without uid") << 200 << QByteArray(R"({"result":"ok","login_key":"k"})") << true << ""
                                        << qint64(-1);
        // For any other result the message is chosen in order: feedback, then error, then message,
        // then "Invalid credentials". Capital "OK" is not a success.
        QTest::newRow("OK in capitals, feedback") << 200 << QByteArray(R"({"result":"OK","feedback":"f","error":"e"})")
                                                  << false << "f" << qint64(-1);
        // A null feedback is skipped, so "e" from error is used.
        QTest::newRow("null feedback, error") << 200 << QByteArray(R"({"result":"OK","feedback":null,"error":"e"})")
                                              << false << "e" << qint64(-1);
        QTest::newRow("message only") << 200 << QByteArray(R"({"result":"maybe","message":"m"})") << false << "m"
                                      << qint64(-1);
        // An empty feedback string is present, so it is taken as is and error is never consulted.
        QTest::newRow("empty feedback counts") << 200 << QByteArray(R"({"result":"no","feedback":"","error":"e"})")
                                               << false << "" << qint64(-1);
        QTest::newRow("nothing to say") << 200 << QByteArray(R"({"result":"OK"})") << false << "Invalid credentials"
                                        << qint64(-1);
        // A body that is not a JSON object, HTML or an array alike, gives "Failed to parse
        // response".
        QTest::newRow("html") << 200 << QByteArray("<html>ok</html>") << false << "Failed to parse response"
                              << qint64(-1);
        QTest::newRow("array") << 200 << QByteArray(R"([{"result":"ok"}])") << false << "Failed to parse response"
                               << qint64(-1);
        // On a server error a non-empty feedback wins; otherwise the message is "Server error: "
        // followed by the status.
        QTest::newRow("500 with feedback") << 500 << QByteArray(R"({"result":"ko","feedback":"Down for maintenance"})")
                                           << false << "Down for maintenance" << qint64(-1);
        QTest::newRow("500 with empty feedback") << 500 << QByteArray(R"({"feedback":""})") << false
                                                 << "Server error: 500" << qint64(-1);
        QTest::newRow("500 without body") << 500 << QByteArray() << false << "Server error: 500" << qint64(-1);
        QTest::newRow("502 html") << 502 << QByteArray("<h1>Bad gateway</h1>") << false << "Server error: 502"
                                  << qint64(-1);
        // A numeric feedback is turned into its text, so 12 becomes "12".
        QTest::newRow("401 numeric feedback") << 401 << QByteArray(R"({"feedback":12})") << false << "12" << qint64(-1);
    }

    void results()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);
        QFETCH(qint64, savedUid);
        _api.setDefaultResponse(ScriptedResponse::json(body, status));

        // Both entry points run on every row to show they share the same answer handling.
        const Call calls[] = {
            Call{false, LoginProvider::custom, {.password = u"pw"_s, .username = u"bob"_s}},
            Call{true, LoginProvider::custom, {}},
        };
        for (const Call &call : calls) {
            // Reopened per call so the first call's saved session cannot satisfy the second call's
            // checks.
            _preferences.openFresh();
            TestSupport::secureValues().clear();
            const LoginResult result = runToEnd(perform(call));
            QCOMPARE(result.success, success);
            QCOMPARE(result.message, message);
            if (savedUid < 0) {
                QVERIFY(!savedUserId());
                QVERIFY(!TestSupport::secureValues().contains(u"login_key"_s));
            } else {
                QCOMPARE(savedUserId(), savedUid);
                QVERIFY(TestSupport::secureValues().contains(u"login_key"_s));
            }
        }
    }

    // All five session fields come from the answer, but the login key and access token must be
    // kept only in secure storage.
    void sessionFieldsAreSaved()
    {
        _api.setDefaultResponse(ScriptedResponse::json(kOkWithSession));
        QVERIFY(runToEnd(AuthApiService::login(LoginProvider::custom, {.password = u"x"_s, .username = u"b"_s})).success);
        const Session session = runToEnd(SessionManager::getSession());
        QCOMPARE(session.userId, 42);
        QCOMPARE(session.loginKey, u"LK-NEW-SECRET"_s);
        QCOMPARE(session.accessToken, u"AT-SECRET"_s);
        QCOMPARE(session.email, u"bob@example.com"_s);
        QCOMPARE(session.photo, u"https://cdn.example/b.png"_s);
        // Secrets only in the secure storage.
        QVERIFY(!PreferencesStore::instance().containsKey(u"login_key"_s));
        QVERIFY(!PreferencesStore::instance().containsKey(u"access_token"_s));
    }

    // A saved session rides along as UID and LKEY headers even on sign-in. The 503 here yields its
    // feedback and leaves that session unchanged.
    void signInWithEarlierSession()
    {
        runToEnd(SessionManager::saveSession(7, u"OLD-KEY"_s));
        _api.setDefaultResponse(ScriptedResponse::json(R"({"feedback":"Try later"})", 503));
        const LoginResult result = runToEnd(AuthApiService::login(LoginProvider::custom, {.password = u"x"_s, .username = u"b"_s}));
        QCOMPARE(result, (LoginResult{false, u"Try later"_s}));
        // The request carried the saved session, and the failure left it as it was.
        QCOMPARE(_api.lastRequest().header("UID"), QByteArray("7"));
        QCOMPARE(_api.lastRequest().header("LKEY"), QByteArray("OLD-KEY"));
        const Session session = runToEnd(SessionManager::getSession());
        QCOMPARE(session.userId, 7);
        QCOMPARE(session.loginKey, u"OLD-KEY"_s);
    }

    void failingSaveIsAParseFailure()
    {
        // Swaps in the throwing handler for this row only; the next init restores the normal one.
        engine::MessageChannel(QString::fromLatin1(SecureStorage::channelName)).setMessageHandler(&failingSecureStorage);
        _api.setDefaultResponse(ScriptedResponse::json(kOkWithSession));
        const LoginResult result = runToEnd(AuthApiService::registerUser(u"a@b"_s, u"p"_s, u"u"_s));
        // A session that cannot be stored turns the whole answer into a parse failure, even though
        // the server said "ok".
        QCOMPARE(result, (LoginResult{false, u"Failed to parse response"_s}));
        QVERIFY(_web.requests().isEmpty()); // no profile refresh after a failure
    }

    // After a successful registration the profile is fetched once from the web host, with the
    // freshly received uid and login key in its query, and ends up in ProfileStore.
    void successRefreshesTheProfile()
    {
        _api.setDefaultResponse(ScriptedResponse::json(kOkWithSession));
        _web.setDefaultResponse(ScriptedResponse::json(R"({"username":"bob","email":"bob@example.com"})"));
        QVERIFY(runToEnd(AuthApiService::registerUser(u"bob@example.com"_s, u"p"_s, u"bob"_s)).success);
        QCOMPARE(_web.requests().size(), 1);
        QCOMPARE(_web.lastRequest().path, u"/api/profile/info/json/"_s);
        QCOMPARE(_web.lastRequest().rawQuery, QByteArray("_uid=42&_lkey=LK-NEW-SECRET"));
        QVERIFY(ProfileStore::instance().profile());
        QCOMPARE(ProfileStore::instance().profile()->username, u"bob"_s);
    }

    void transportFailures_data()
    {
        QTest::addColumn<int>("mode"); // 0 stall, 1 refused, 2 unusable address
        QTest::addColumn<QString>("message"); // "" = any non-empty text
        QTest::newRow("time-out") << 0 << "Request timed out after 300 ms";
        QTest::newRow("refused") << 1 << "";
        QTest::newRow("unusable address") << 2 << "";
    }

    // Port 1 on loopback refuses the connection, and "::not an address::" cannot be used as a host
    // at all. init re-points the hosts before the next row.
    void transportFailures()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        BaseApiService::setTimeoutsForTesting(300ms, 300ms);
        if (mode == 0)
            _api.setDefaultResponse(ScriptedResponse::stall());
        else if (mode == 1)
            qputenv("VANTRY_API_HOST", "http://127.0.0.1:1");
        else
            qputenv("VANTRY_API_HOST", "::not an address::");
        // Both entry points must report the failure with some message. Only the time-out row fixes
        // the text, naming the 300 ms limit.
        for (bool isRegister : {false, true}) {
            const LoginResult result = runToEnd(perform(Call{isRegister, LoginProvider::custom, {.password = u"pw"_s}}));
            QVERIFY(!result.success);
            if (message.isEmpty())
                QVERIFY(!result.message.isEmpty());
            else
                QCOMPARE(result.message, message);
        }
        // A transport failure never saves a session.
        QVERIFY(!savedUserId());
    }

    // The console shows the address without its query and the status; never a password, a token,
    // a login key, the form or the answer.
    void consoleShowsNoSecrets_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("loginLines");
        QTest::addColumn<QString>("path");
        const auto s = [](const char *text) { return QString::fromUtf8(text); };
        const LoginCredentials all{.appleAuthCode = s("CODE-SECRET"), .appleFullName = s("Ada"),
                                   .appleNonce = s("NONCE-SECRET"), .appleToken = s("APPLE-TOKEN-SECRET"),
                                   .email = s("ada@example.com"), .fbAccessToken = s("FB-TOKEN-SECRET"),
                                   .googleToken = s("GOOGLE-TOKEN-SECRET"), .password = s("PW-SECRET"),
                                   .username = s("bob")};
        // Each provider gets every credential at once, so a leak of any field shows. Registration
        // rows expect no LOGIN URL or LOGIN STATUS lines.
        for (int status : {200, 500}) {
            QTest::addRow("custom %d", status) << Call{false, LoginProvider::custom, all} << status << true
                                               << "/api/login/auth/json";
            QTest::addRow("facebook %d", status) << Call{false, LoginProvider::facebook, all} << status << true
                                                 << "/api/user/register/json";
            QTest::addRow("google %d", status) << Call{false, LoginProvider::google, all} << status << true
                                               << "/api/user/register/json";
            QTest::addRow("apple %d", status) << Call{false, LoginProvider::apple, all} << status << true
                                              << "/api/user/register/json";
            QTest::addRow("register %d", status) << Call{true, LoginProvider::custom, {}} << status << false
                                                 << "/api/user/register/json";
        }
    }

    void consoleShowsNoSecrets()
    {
        QFETCH(Call, call);
        QFETCH(int, status);
        QFETCH(bool, loginLines);
        QFETCH(QString, path);
        // An earlier session makes the request carry old login key and access token values, which
        // must not be printed either.
        runToEnd(SessionManager::saveSession(9, u"LK-OLD-SECRET"_s, u"AT-OLD-SECRET"_s));
        _api.setDefaultResponse(ScriptedResponse::json(kOkWithSession, status));
        // The profile refresh after a success fails, so its error line is printed as well.
        qputenv("VANTRY_WEB_HOST", "http://127.0.0.1:1");

        TestSupport::ConsoleCapture console;
        const LoginResult result = runToEnd(perform(call));
        const QString printed = console.text();
        QCOMPARE(result.success, status == 200);

        // Besides the secret values, parameter names and any '?' are banned, so a printed URL can
        // never include its query.
        for (const char *secret : {"PW-SECRET", "LK-OLD-SECRET", "AT-OLD-SECRET", "LK-NEW-SECRET", "AT-SECRET",
                                   "CODE-SECRET", "NONCE-SECRET", "APPLE-TOKEN-SECRET", "FB-TOKEN-SECRET",
                                   "GOOGLE-TOKEN-SECRET", "id_token", "_lkey", "_uid", "login_key", "?"})
            QVERIFY2(!printed.contains(QLatin1String(secret)), qPrintable(u"printed: "_s + QLatin1String(secret)));

        // The expected URL line is the base address plus the path, without any query.
        const QString urlLine = u"🔐 LOGIN URL: "_s + _api.baseUrl() + path;
        const QString statusLine = u"🔐 LOGIN STATUS: "_s + QString::number(status);
        const QStringList lines = printed.split(u'\n');
        QCOMPARE(lines.contains(urlLine), loginLines);
        QCOMPARE(lines.contains(statusLine), loginLines);
        // The profile error line appears only on 200, because the refresh runs only after a
        // successful sign-in and fails against the refusing web host.
        QCOMPARE(printed.contains(u"Error fetching profile info: "_s), status == 200);
    }
};

QTEST_GUILESS_MAIN(TestAuthApiService)
#include "tst_auth_api_service.moc"
