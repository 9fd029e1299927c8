/*
 * Tests SocialAuthService's Google, Facebook and Apple sign-in flows and NotificationService's
 * push-token sync. It swaps the kits behind IdentityPlatform for scriptable fakes and records what
 * reaches two local servers, to which ApiTest::pointHostsAt routes the app's hosts. Before each
 * test, init() clears preferences, secure values, both servers and every IdentityPlatform
 * override, and makes _api answer {"result":"ok"} by default. The fakes keep their last arguments
 * and count their calls, so a test can check both what the service asked a kit and what it then
 * sent to the backend. ConsoleCapture collects log lines to check the messages and that tokens are
 * never printed.
 */
#include "api_test_support.h"

#include "services/base_api_service.h"
#include "services/identity_platform.h"
#include "services/notification_service.h"
#include "services/social_auth_service.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;

using TestSupport::runToEnd;

// Lets LoginResult serve as a data-table column in facebookAwayFromDesktop_data.
Q_DECLARE_METATYPE(LoginResult)

struct SocialAuthServiceTestAccess
{
    // Static forwarders to the service's underscore-named helpers, so that the tests can call them
    // directly.
    static std::optional<QString> emailFromIdentityToken(const QString &token)
    {
        return SocialAuthService::_emailFromIdentityToken(token);
    }
    static QString generateNonce() { return SocialAuthService::_generateNonce(); }
    static QString sha256ofString(const QString &text) { return SocialAuthService::_sha256ofString(text); }
};

namespace {

QString base64Url(const QByteArray &bytes)
{
    // Base64url without '=' padding, as used in the parts of identity tokens. For example, a
    // 17-byte payload becomes 23 characters instead of 24.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenWithPayload(const QByteArray &payload)
{
    // Builds a three-part, dot-separated token in which only the middle part varies with the test.
    // The header and the last part are fixed.
    return base64Url(R"({"alg":"RS256"})") + u'.' + base64Url(payload) + u".c2ln"_s;
}

class FakeFederated final : public FederatedIdentityService
{
public:
    // setUp is reported by isSetUp(). user is what sign-in returns, or a default FederatedUser
    // when it is unset. failSignOut makes signOut throw. The counter and lastCredential record the
    // service's calls.
    bool setUp = true;
    std::optional<FederatedUser> user;
    bool failSignOut = false;
    int signOuts = 0;
    std::optional<FederatedCredential> lastCredential;

    bool isSetUp() const override { return setUp; }

    QCoro::Task<FederatedUser> signInWithCredential(FederatedCredential credential) override
    {
        lastCredential = credential;
        co_return user.value_or(FederatedUser{});
    }

    QCoro::Task<void> signOut() override
    {
        ++signOuts;
        // Thrown inside the coroutine, the exception reaches the service when it awaits signOut,
        // and signOutWithFederatedService checks the log line it produces.
        if (failSignOut)
            throw PlatformNotSupportedException(u"network down"_s);
        co_return;
    }
};

class FakeFacebook final : public FacebookLoginKit
{
public:
    FacebookLoginResult result;
    QJsonObject userData;
    // calls counts both login and getUserData, so a zero proves that neither was reached.
    int calls = 0;
    int logOuts = 0;

    QCoro::Task<FacebookLoginResult> login(QStringList permissions) override
    {
        ++calls;
        lastPermissions = permissions;
        co_return result;
    }

    QCoro::Task<QJsonObject> getUserData(QString fields) override
    {
        ++calls;
        lastFields = fields;
        co_return userData;
    }

    QCoro::Task<void> logOut() override
    {
        ++logOuts;
        co_return;
    }

    QStringList lastPermissions;
    QString lastFields;
};

class FakeApple final : public AppleSignInKit
{
public:
    AppleIdCredential credential;
    std::optional<AppleAuthorizationErrorCode> errorCode;
    QString lastNonce;
    QList<AppleIdScope> lastScopes;

    QCoro::Task<AppleIdCredential> getAppleIDCredential(QList<AppleIdScope> scopes, QString nonce) override
    {
        lastScopes = scopes;
        lastNonce = nonce;
        // With an error code set, the call throws with fixed text that appleFailures expects in
        // its results and log lines; otherwise it returns the preset credential.
        if (errorCode)
            throw AppleAuthorizationException(*errorCode, u"The operation failed (boom)"_s);
        co_return credential;
    }
};

class FakeGoogle final : public GoogleSignInClient
{
public:
    // Static members, because the service creates its Google client itself through the factory.
    // The test presets the account and tokens, and reads back the configuration the factory
    // received.
    static inline std::optional<GoogleAccount> account;
    static inline GoogleAuthentication auth;
    static inline GoogleSignInConfig config;

    QCoro::Task<void> signOut() override { co_return; }
    QCoro::Task<std::optional<GoogleAccount>> signIn() override { co_return account; }
    QCoro::Task<GoogleAuthentication> authentication(GoogleAccount) override { co_return auth; }
};

} // namespace

class TestSocialAuthService : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;

    // Returns the messages captured so far, one entry per log line.
    static QStringList linesOf(TestSupport::ConsoleCapture &console) { return console.messages(); }

    FakeFederated *installFederated()
    {
        // IdentityPlatform takes ownership. The raw pointer is used only within the same test,
        // before init() resets the override to nullptr.
        auto fake = std::make_unique<FakeFederated>();
        FakeFederated *raw = fake.get();
        IdentityPlatform::setFederatedForTesting(std::move(fake));
        return raw;
    }

    FakeApple *installApple()
    {
        auto fake = std::make_unique<FakeApple>();
        FakeApple *raw = fake.get();
        IdentityPlatform::setAppleForTesting(std::move(fake));
        return raw;
    }

    FakeFacebook *installFacebook()
    {
        auto fake = std::make_unique<FakeFacebook>();
        FakeFacebook *raw = fake.get();
        IdentityPlatform::setFacebookForTesting(std::move(fake));
        return raw;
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

    void init()
    {
        _preferences.openFresh();
        TestSupport::secureValues().clear();
        _api.reset();
        _web.reset();
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ok"})"));
        // nullopt lets IdentityPlatform decide for itself whether it runs on a desktop. Tests of
        // the mobile paths set false explicitly.
        IdentityPlatform::setDesktopForTesting(std::nullopt);
        IdentityPlatform::setFederatedForTesting(nullptr);
        IdentityPlatform::setFacebookForTesting(nullptr);
        IdentityPlatform::setAppleForTesting(nullptr);
        IdentityPlatform::setGoogleFactoryForTesting(nullptr);
    }

    // Must run first: it checks that nothing has created a Google client yet.
    void desktopRefusesGoogleAndFacebook()
    {
        // This test relies on the test machine counting as a desktop.
        QVERIFY(IdentityPlatform::isDesktop());
        FakeFacebook *facebook = installFacebook();
        // On a desktop the Google and Facebook flows return fixed messages without creating a
        // client, calling the installed kit or contacting the backend.
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()),
                 (LoginResult{false, u"Google Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s}));
        QCOMPARE(runToEnd(SocialAuthService::signInWithFacebook()),
                 (LoginResult{false, u"Facebook Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s}));
        // The counter spans the whole process, which is why this test must come before
        // googleAwayFromDesktop.
        QCOMPARE(IdentityPlatform::googleClientsCreated(), 0);
        QCOMPARE(facebook->calls, 0);
        QVERIFY(_api.requests().isEmpty());
    }

    void appleOnDesktopFailsInItsKit()
    {
        TestSupport::ConsoleCapture console;
        // No Apple kit is installed, so the default kit reports that the platform is unsupported.
        // The service logs the error and returns its text.
        const LoginResult result = runToEnd(SocialAuthService::signInWithApple());
        const QStringList lines = linesOf(console);
        QCOMPARE(result, (LoginResult{false, u"Sign in with Apple is not supported on this platform"_s}));
        QCOMPARE(lines, QStringList{u"Apple sign in error: Sign in with Apple is not supported on this platform"_s});
        QVERIFY(_api.requests().isEmpty());
    }

    void signOutOnDesktopNeverFails()
    {
        TestSupport::ConsoleCapture console;
        // With no federated service or Facebook kit installed, signing out does nothing and logs
        // nothing.
        runToEnd(SocialAuthService::signOut());
        QVERIFY(linesOf(console).isEmpty());
    }

    void signOutWithFederatedService()
    {
        FakeFederated *federated = installFederated();
        FakeFacebook *facebook = installFacebook();
        // A normal sign-out calls the federated service first and then logs out of Facebook.
        runToEnd(SocialAuthService::signOut());
        QCOMPARE(federated->signOuts, 1);
        QCOMPARE(facebook->logOuts, 1);

        federated->failSignOut = true;
        TestSupport::ConsoleCapture console;
        runToEnd(SocialAuthService::signOut());
        QCOMPARE(linesOf(console), QStringList{u"Error signing out: network down"_s});
        QCOMPARE(facebook->logOuts, 1); // the Facebook step is skipped after that failure
    }

    void nonce()
    {
        const QString first = SocialAuthServiceTestAccess::generateNonce();
        const QString second = SocialAuthServiceTestAccess::generateNonce();
        // The nonce has 32 characters drawn from digits, letters, '.', '_' and '-', and two calls
        // give different values.
        QCOMPARE(first.size(), 32);
        QVERIFY(QRegularExpression(u"^[0-9A-Za-z._-]{32}$"_s).match(first).hasMatch());
        QVERIFY(first != second);
        // sha256ofString returns lower-case hex. The "€" case shows that it hashes the UTF-8 bytes
        // of the text.
        QCOMPARE(SocialAuthServiceTestAccess::sha256ofString(u"abc"_s),
                 u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_s);
        QCOMPARE(SocialAuthServiceTestAccess::sha256ofString(u"€"_s),
                 QString::fromLatin1(QCryptographicHash::hash("\xe2\x82\xac", QCryptographicHash::Sha256).toHex()));
    }

    void emailFromIdentityToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email"); // "-" for none
        QTest::addColumn<bool>("logged");
        // The rows expect a token with exactly three parts. Any non-null, non-empty JSON value
        // under "email" is returned as text (5 → "5"). A missing, null or empty email, or a list
        // payload, gives none without logging. Only decoding failures (not base64url, not UTF-8,
        // not JSON) write one log line.
        QTest::newRow("e-mail") << tokenWithPayload(R"({"sub":"1","email":"ada@example.com"})") << "ada@example.com" << false;
        // The 17-byte payload encodes to 23 characters, which is not a multiple of 4, so the
        // decoder must accept missing padding.
        QTest::newRow("needs padding") << tokenWithPayload(R"({"email":"a@b.c"})") << "a@b.c" << false;
        QTest::newRow("numeric e-mail") << tokenWithPayload(R"({"email":5})") << "5" << false;
        QTest::newRow("two parts") << u"aaa.bbb"_s << "-" << false;
        QTest::newRow("four parts") << tokenWithPayload(R"({"email":"a@b.c"})") + u".x"_s << "-" << false;
        QTest::newRow("empty e-mail") << tokenWithPayload(R"({"email":""})") << "-" << false;
        QTest::newRow("null e-mail") << tokenWithPayload(R"({"email":null})") << "-" << false;
        QTest::newRow("no e-mail") << tokenWithPayload(R"({"sub":"1"})") << "-" << false;
        QTest::newRow("payload is a list") << tokenWithPayload(R"(["a@b.c"])") << "-" << false;
        QTest::newRow("payload not JSON") << tokenWithPayload("not json") << "-" << true;
        QTest::newRow("payload not base64url") << u"h.@@@!.s"_s << "-" << true;
        QTest::newRow("payload not UTF-8") << tokenWithPayload("{\"email\":\"\xff\xfe\"}") << "-" << true;
    }

    void emailFromIdentityToken()
    {
        QFETCH(QString, token);
        QFETCH(QString, email);
        QFETCH(bool, logged);
        TestSupport::ConsoleCapture console;
        const std::optional<QString> found = SocialAuthServiceTestAccess::emailFromIdentityToken(token);
        const QStringList lines = linesOf(console);
        QCOMPARE(found.value_or(u"-"_s), email);
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            QVERIFY(lines.first().startsWith(u"Could not decode Apple identity token: "_s));
            // The log line must not contain the token's payload part.
            QVERIFY(!lines.first().contains(token.section(u'.', 1, 1)));
        }
    }

    // What the Apple sign-in hands to the backend: name and e-mail from the credential, the
    // federated user or the identity token, and the hashed nonce.
    void appleFlow_data()
    {
        QTest::addColumn<QString>("givenName");  // "-" for none
        QTest::addColumn<QString>("familyName"); // "-" for none
        QTest::addColumn<QString>("email");      // "-" for none
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("federated");
        QTest::addColumn<QString>("sentName");  // "-" for no field
        QTest::addColumn<QString>("sentEmail"); // "-" for no field
        // The sent name joins given and family names with a space, or uses the non-empty one
        // alone. The email comes from the credential, then the federated user, then the token. A
        // credential that already has a name and email leaves the federated user unused.
        QTest::newRow("given name only") << "Ada" << "-" << "ada@example.com" << QByteArray("{}") << false << "Ada"
                                         << "ada@example.com";
        QTest::newRow("both names") << "Ada" << "Lovelace" << "-" << QByteArray("{}") << false << "Ada Lovelace" << "-";
        QTest::newRow("empty given name") << "" << "Lovelace" << "-" << QByteArray("{}") << false << "Lovelace" << "-";
        QTest::newRow("nothing, no federated user") << "-" << "-" << "-" << QByteArray("{}") << false << "-" << "-";
        QTest::newRow("e-mail from the token") << "-" << "-" << "-" << QByteArray(R"({"email":"tok@example.com"})")
                                               << false << "-" << "tok@example.com";
        // Although the token holds an email, the federated user's email and name are sent instead.
        QTest::newRow("federated user fills in") << "-" << "-" << "-" << QByteArray(R"({"email":"tok@example.com"})")
                                                 << true << "Fed Name" << "fed@example.com";
        QTest::newRow("credential beats federated user") << "Ada" << "-" << "ada@example.com" << QByteArray("{}") << true
                                                         << "Ada" << "ada@example.com";
    }

    void appleFlow()
    {
        QFETCH(QString, givenName);
        QFETCH(QString, familyName);
        QFETCH(QString, email);
        QFETCH(QByteArray, payload);
        QFETCH(bool, federated);
        QFETCH(QString, sentName);
        QFETCH(QString, sentEmail);
        // Maps the rows' "-" marker to an absent value.
        const auto opt = [](const QString &v) { return v == u"-"_s ? std::nullopt : std::optional<QString>(v); };

        FakeApple *apple = installApple();
        const QString token = tokenWithPayload(payload);
        // The identity token is the one built from the row's payload, and the authorization code
        // is fixed so that it can be checked later as the federated access token.
        apple->credential = AppleIdCredential{token, u"AUTH-CODE"_s, opt(givenName), opt(familyName), opt(email)};
        FakeFederated *service = nullptr;
        if (federated) {
            service = installFederated();
            service->user = FederatedUser{u"fed@example.com"_s, u"Fed Name"_s};
        }

        QCOMPARE(runToEnd(SocialAuthService::signInWithApple()), (LoginResult{true, QString()}));
        QCOMPARE(apple->lastScopes, (QList<AppleIdScope>{AppleIdScope::email, AppleIdScope::fullName}));
        // Apple receives 64 lower-case hex characters, the shape of a SHA-256 digest.
        QVERIFY(QRegularExpression(u"^[0-9a-f]{64}$"_s).match(apple->lastNonce).hasMatch());

        const RecordedRequest request = _api.lastRequest();
        QCOMPARE(request.path, u"/api/user/register/json"_s);
        // The full identity token goes in the query, followed by apple=true and ios=true.
        QCOMPARE(request.rawQuery, (u"id_token="_s + token + u"&apple=true&ios=true"_s).toLatin1());
        // Fields start as "-" so that a field missing from the form compares equal to the row's
        // marker.
        QString formName = u"-"_s, formEmail = u"-"_s, formNonce;
        for (const auto &[key, value] : request.formFields()) {
            if (key == u"name"_s)
                formName = value;
            else if (key == u"email"_s)
                formEmail = value;
            else if (key == u"nonce"_s)
                formNonce = value;
        }
        QCOMPARE(formName, sentName);
        QCOMPARE(formEmail, sentEmail);
        QCOMPARE(formNonce, apple->lastNonce);
        if (service) {
            QVERIFY(service->lastCredential);
            QCOMPARE(service->lastCredential->providerId, u"apple.com"_s);
            QCOMPARE(service->lastCredential->accessToken, u"AUTH-CODE"_s);
            QCOMPARE(service->lastCredential->idToken, token);
            // The service gets the raw nonce, Apple and the backend its SHA-256.
            QCOMPARE(SocialAuthServiceTestAccess::sha256ofString(*service->lastCredential->rawNonce), apple->lastNonce);
        }
    }

    void appleFailures_data()
    {
        QTest::addColumn<int>("kind"); // 0 cancelled, 1 refused, 2 no identity token
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line"); // "" for none
        // Cancelling returns "Cancelled" without a log line. Any other authorization error returns
        // the kit's text and logs it with the error code's name. A credential without an identity
        // token stops the flow with its own message.
        QTest::newRow("cancelled") << 0 << "Cancelled" << "";
        QTest::newRow("refused") << 1 << "The operation failed (boom)"
                                 << "Apple sign in error: AuthorizationErrorCode.failed The operation failed (boom)";
        QTest::newRow("no identity token") << 2 << "No Apple identity token" << "";
    }

    void appleFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QString, line);
        FakeApple *apple = installApple();
        if (kind == 0)
            apple->errorCode = AppleAuthorizationErrorCode::canceled;
        else if (kind == 1)
            apple->errorCode = AppleAuthorizationErrorCode::failed;
        TestSupport::ConsoleCapture console;
        QCOMPARE(runToEnd(SocialAuthService::signInWithApple()), (LoginResult{false, message}));
        QCOMPARE(linesOf(console), line.isEmpty() ? QStringList() : QStringList{line});
        // No row reaches the backend.
        QVERIFY(_api.requests().isEmpty());
    }

    // Off the desktop the Google and Facebook flows run through their kits.
    void googleAwayFromDesktop()
    {
        IdentityPlatform::setDesktopForTesting(false);
        IdentityPlatform::setGoogleFactoryForTesting([](const GoogleSignInConfig &config) -> std::unique_ptr<GoogleSignInClient> {
            FakeGoogle::config = config;
            return std::make_unique<FakeGoogle>();
        });
        const int before = IdentityPlatform::googleClientsCreated();

        // With no account, sign-in counts as cancelled and nothing is sent.
        FakeGoogle::account.reset();
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()), (LoginResult{false, u"Cancelled"_s}));
        QVERIFY(_api.requests().isEmpty());

        FakeGoogle::account = GoogleAccount{u"g@example.com"_s};
        FakeGoogle::auth = GoogleAuthentication{u"G-ACCESS-SECRET"_s, u"G.ID.SECRET"_s};
        TestSupport::ConsoleCapture console;
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()), (LoginResult{true, QString()}));
        const QString printed = console.text();
        // The query carries the ID token, not the access token, and is tagged google=true and
        // android=true.
        QCOMPARE(_api.lastRequest().rawQuery, QByteArray("id_token=G.ID.SECRET&google=true&android=true"));
        // Neither token may appear in the log, though the progress line is printed.
        QVERIFY(!printed.contains(u"SECRET"_s));
        QVERIFY(printed.contains(u"🔐 Getting Google auth..."_s));

        QCOMPARE(IdentityPlatform::googleClientsCreated(), before + 1); // one client, kept
        // The factory is asked for the email scope only, with no refresh-token code, hosted domain
        // or client id.
        QCOMPARE(FakeGoogle::config.scopes, QStringList{u"email"_s});
        QVERIFY(!FakeGoogle::config.forceCodeForRefreshToken);
        QVERIFY(!FakeGoogle::config.hostedDomain && !FakeGoogle::config.clientId);
    }

    void facebookAwayFromDesktop_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");   // "-" for none
        QTest::addColumn<QString>("message"); // "-" for none
        QTest::addColumn<LoginResult>("result");
        // Success requires an access token. Success without one, a cancellation and a failure each
        // return the message shown; a failure returns the kit's own text.
        QTest::newRow("success") << int(FacebookLoginStatus::success) << "FB-SECRET" << "-" << LoginResult{true, QString()};
        QTest::newRow("no token") << int(FacebookLoginStatus::success) << "-" << "-"
                                  << LoginResult{false, u"Failed to get Facebook access token"_s};
        QTest::newRow("cancelled") << int(FacebookLoginStatus::cancelled) << "-" << "-"
                                   << LoginResult{false, u"Facebook sign in failed"_s};
        QTest::newRow("failed with message") << int(FacebookLoginStatus::failed) << "-" << "denied"
                                             << LoginResult{false, u"denied"_s};
    }

    void facebookAwayFromDesktop()
    {
        QFETCH(int, status);
        QFETCH(QString, token);
        QFETCH(QString, message);
        QFETCH(LoginResult, result);
        IdentityPlatform::setDesktopForTesting(false);
        FakeFacebook *facebook = installFacebook();
        facebook->result.status = FacebookLoginStatus(status);
        if (token != u"-"_s)
            facebook->result.accessToken = token;
        if (message != u"-"_s)
            facebook->result.message = message;
        // The email the backend receives comes from the kit's user data, not from the login
        // result.
        facebook->userData.insert(u"email"_s, u"fb@example.com"_s);

        QCOMPARE(runToEnd(SocialAuthService::signInWithFacebook()), result);
        QCOMPARE(facebook->lastPermissions, (QStringList{u"email"_s, u"public_profile"_s}));
        if (result.success) {
            // User data is requested for the name, the email and a 200-pixel-wide picture.
            QCOMPARE(facebook->lastFields, u"name,email,picture.width(200)"_s);
            const HttpForm form{{u"email"_s, u"fb@example.com"_s},
                                {u"access_token"_s, token}};
            // The backend form holds exactly the email and the Facebook access token, in that
            // order.
            QCOMPARE(_api.lastRequest().formFields(), form);
        } else {
            QVERIFY(_api.requests().isEmpty());
        }
    }

    void syncAfterLoginOnDesktopDoesNothing()
    {
        PreferencesStore::instance().setString(u"fcm_token"_s, u"PUSH"_s);
        // On a desktop the sync sends nothing and never writes the synced flag, even though a push
        // token is stored.
        runToEnd(NotificationService::instance().syncAfterLogin());
        QVERIFY(!PreferencesStore::instance().containsKey(u"fcm_token_synced"_s));
        QVERIFY(_api.requests().isEmpty());
    }

    void syncAfterLoginWithFederatedService_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("line");
        // Without a stored token, the sync writes no keys, sends nothing and logs nothing. With
        // one, a "success" answer sets the synced flag and a "ko" answer clears it.
        QTest::newRow("no stored token") << false << QByteArray() << false << "";
        QTest::newRow("accepted") << true << QByteArray(R"({"result":"success"})") << true
                                  << u"[FCM] Token synced to backend ✅"_s;
        QTest::newRow("refused") << true << QByteArray(R"({"result":"ko","feedback":"no"})") << false
                                 << u"[FCM] Token sync failed – will retry on next launch"_s;
    }

    void syncAfterLoginWithFederatedService()
    {
        QFETCH(bool, stored);
        QFETCH(QByteArray, answer);
        QFETCH(bool, synced);
        QFETCH(QString, line);
        installFederated();
        auto &prefs = PreferencesStore::instance();
        if (stored) {
            prefs.setString(u"fcm_token"_s, u"PUSH-TOKEN"_s);
            // The flag starts as true, so the refused row proves that a failed sync writes false
            // rather than leaving the old value.
            prefs.setBool(u"fcm_token_synced"_s, true);
        }
        _api.setDefaultResponse(ScriptedResponse::json(answer));

        TestSupport::ConsoleCapture console;
        runToEnd(NotificationService::instance().syncAfterLogin());
        const QStringList lines = linesOf(console);
        if (!stored) {
            QVERIFY(prefs.keys().isEmpty());
            QVERIFY(_api.requests().isEmpty());
            QVERIFY(lines.isEmpty());
            return;
        }
        QCOMPARE(prefs.getString(u"fcm_token"_s), u"PUSH-TOKEN"_s);
        QCOMPARE(prefs.getBool(u"fcm_token_synced"_s), synced);
        QCOMPARE(_api.lastRequest().path, u"/api/profile/updateGcmId/json/"_s);
        QVERIFY(lines.contains(line));
        // The push token itself is never printed.
        for (const QString &printed : lines)
            QVERIFY(!printed.contains(u"PUSH-TOKEN"_s));
    }

    void signInRunsTheSync()
    {
        installFederated();
        PreferencesStore::instance().setString(u"fcm_token"_s, u"PUSH-TOKEN"_s);
        // The handler answers the login with uid 3 and a login key, and answers the sync path with
        // a plain "ok".
        _api.setHandler([](const RecordedRequest &request) {
            if (request.path == u"/api/profile/updateGcmId/json/"_s)
                return ScriptedResponse::json(R"({"result":"ok"})");
            return ScriptedResponse::json(R"({"result":"ok","uid":3,"login_key":"k"})");
        });
        QVERIFY(runToEnd(AuthApiService::login(LoginProvider::custom, {.password = u"p"_s, .username = u"u"_s})).success);
        // Login is followed by the sync as a second request.
        QCOMPARE(_api.requests().size(), 2);
        QCOMPARE(_api.requests().at(1).path, u"/api/profile/updateGcmId/json/"_s);
        // The sync already carries the new session's UID, so the session is saved before the sync
        // is sent.
        QCOMPARE(_api.requests().at(1).header("UID"), QByteArray("3"));
        QCOMPARE(PreferencesStore::instance().getBool(u"fcm_token_synced"_s), true);
    }

    void backgroundHandler()
    {
        TestSupport::ConsoleCapture console;
        // The background handler only logs the message id.
        runToEnd(firebaseMessagingBackgroundHandler(RemoteMessage{u"m-1"_s}));
        QCOMPARE(linesOf(console), QStringList{u"[FCM] Background message: m-1"_s});
    }
};

// Runs the tests with a core application and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSocialAuthService)
#include "tst_social_auth_service.moc"
