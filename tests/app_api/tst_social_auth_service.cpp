#include "api_test_support.h"

#include "services/base_api_service.h"
#include "services/identity_platform.h"
#include "services/notification_service.h"
#include "services/social_auth_service.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QtTest>

using TestSupport::runToEnd;

Q_DECLARE_METATYPE(LoginResult)

struct SocialAuthServiceTestAccess
{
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
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tokenWithPayload(const QByteArray &payload)
{
    return base64Url(R"({"alg":"RS256"})") + QLatin1Char('.') + base64Url(payload) + QStringLiteral(".c2ln");
}

class FakeFederated final : public FederatedIdentityService
{
public:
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
        if (failSignOut)
            throw PlatformNotSupportedException(QStringLiteral("network down"));
        co_return;
    }
};

class FakeFacebook final : public FacebookLoginKit
{
public:
    FacebookLoginResult result;
    QJsonObject userData;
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
        if (errorCode)
            throw AppleAuthorizationException(*errorCode, QStringLiteral("The operation failed (boom)"));
        co_return credential;
    }
};

class FakeGoogle final : public GoogleSignInClient
{
public:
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

    static QStringList linesOf(TestSupport::ConsoleCapture &console) { return console.messages(); }

    FakeFederated *installFederated()
    {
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
        IdentityPlatform::setDesktopForTesting(std::nullopt);
        IdentityPlatform::setFederatedForTesting(nullptr);
        IdentityPlatform::setFacebookForTesting(nullptr);
        IdentityPlatform::setAppleForTesting(nullptr);
        IdentityPlatform::setGoogleFactoryForTesting(nullptr);
    }

    // Must run first: it checks that nothing has created a Google client yet.
    void desktopRefusesGoogleAndFacebook()
    {
        QVERIFY(IdentityPlatform::isDesktop());
        FakeFacebook *facebook = installFacebook();
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()),
                 (LoginResult{false, QStringLiteral("Google Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID.")}));
        QCOMPARE(runToEnd(SocialAuthService::signInWithFacebook()),
                 (LoginResult{false, QStringLiteral("Facebook Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID.")}));
        QCOMPARE(IdentityPlatform::googleClientsCreated(), 0);
        QCOMPARE(facebook->calls, 0);
        QVERIFY(_api.requests().isEmpty());
    }

    void appleOnDesktopFailsInItsKit()
    {
        TestSupport::ConsoleCapture console;
        const LoginResult result = runToEnd(SocialAuthService::signInWithApple());
        const QStringList lines = linesOf(console);
        QCOMPARE(result, (LoginResult{false, QStringLiteral("Sign in with Apple is not supported on this platform")}));
        QCOMPARE(lines, QStringList{QStringLiteral("Apple sign in error: Sign in with Apple is not supported on this platform")});
        QVERIFY(_api.requests().isEmpty());
    }

    void signOutOnDesktopNeverFails()
    {
        TestSupport::ConsoleCapture console;
        runToEnd(SocialAuthService::signOut());
        QVERIFY(linesOf(console).isEmpty());
    }

    void signOutWithFederatedService()
    {
        FakeFederated *federated = installFederated();
        FakeFacebook *facebook = installFacebook();
        runToEnd(SocialAuthService::signOut());
        QCOMPARE(federated->signOuts, 1);
        QCOMPARE(facebook->logOuts, 1);

        federated->failSignOut = true;
        TestSupport::ConsoleCapture console;
        runToEnd(SocialAuthService::signOut());
        QCOMPARE(linesOf(console), QStringList{QStringLiteral("Error signing out: network down")});
        QCOMPARE(facebook->logOuts, 1); // the Facebook step is skipped after that failure
    }

    void nonce()
    {
        const QString first = SocialAuthServiceTestAccess::generateNonce();
        const QString second = SocialAuthServiceTestAccess::generateNonce();
        QCOMPARE(first.size(), 32);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-Za-z._-]{32}$")).match(first).hasMatch());
        QVERIFY(first != second);
        QCOMPARE(SocialAuthServiceTestAccess::sha256ofString(QStringLiteral("abc")),
                 QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(SocialAuthServiceTestAccess::sha256ofString(QStringLiteral("€")),
                 QString::fromLatin1(QCryptographicHash::hash("\xe2\x82\xac", QCryptographicHash::Sha256).toHex()));
    }

    void emailFromIdentityToken_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email"); // "-" for none
        QTest::addColumn<bool>("logged");
        QTest::newRow("e-mail") << tokenWithPayload(R"({"sub":"1","email":"ada@example.com"})") << "ada@example.com" << false;
        QTest::newRow("needs padding") << tokenWithPayload(R"({"email":"a@b.c"})") << "a@b.c" << false;
        QTest::newRow("numeric e-mail") << tokenWithPayload(R"({"email":5})") << "5" << false;
        QTest::newRow("two parts") << QStringLiteral("aaa.bbb") << "-" << false;
        QTest::newRow("four parts") << tokenWithPayload(R"({"email":"a@b.c"})") + QStringLiteral(".x") << "-" << false;
        QTest::newRow("empty e-mail") << tokenWithPayload(R"({"email":""})") << "-" << false;
        QTest::newRow("null e-mail") << tokenWithPayload(R"({"email":null})") << "-" << false;
        QTest::newRow("no e-mail") << tokenWithPayload(R"({"sub":"1"})") << "-" << false;
        QTest::newRow("payload is a list") << tokenWithPayload(R"(["a@b.c"])") << "-" << false;
        QTest::newRow("payload not JSON") << tokenWithPayload("not json") << "-" << true;
        QTest::newRow("payload not base64url") << QStringLiteral("h.@@@!.s") << "-" << true;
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
        QCOMPARE(found.value_or(QStringLiteral("-")), email);
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            QVERIFY(lines.first().startsWith(QLatin1String("Could not decode Apple identity token: ")));
            QVERIFY(!lines.first().contains(token.section(QLatin1Char('.'), 1, 1)));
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
        QTest::newRow("given name only") << "Ada" << "-" << "ada@example.com" << QByteArray("{}") << false << "Ada"
                                         << "ada@example.com";
        QTest::newRow("both names") << "Ada" << "Lovelace" << "-" << QByteArray("{}") << false << "Ada Lovelace" << "-";
        QTest::newRow("empty given name") << "" << "Lovelace" << "-" << QByteArray("{}") << false << "Lovelace" << "-";
        QTest::newRow("nothing, no federated user") << "-" << "-" << "-" << QByteArray("{}") << false << "-" << "-";
        QTest::newRow("e-mail from the token") << "-" << "-" << "-" << QByteArray(R"({"email":"tok@example.com"})")
                                               << false << "-" << "tok@example.com";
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
        const auto opt = [](const QString &v) { return v == QLatin1String("-") ? std::nullopt : std::optional<QString>(v); };

        FakeApple *apple = installApple();
        const QString token = tokenWithPayload(payload);
        apple->credential = AppleIdCredential{token, QStringLiteral("AUTH-CODE"), opt(givenName), opt(familyName), opt(email)};
        FakeFederated *service = nullptr;
        if (federated) {
            service = installFederated();
            service->user = FederatedUser{QStringLiteral("fed@example.com"), QStringLiteral("Fed Name")};
        }

        QCOMPARE(runToEnd(SocialAuthService::signInWithApple()), (LoginResult{true, QString()}));
        QCOMPARE(apple->lastScopes, (QList<AppleIdScope>{AppleIdScope::email, AppleIdScope::fullName}));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(apple->lastNonce).hasMatch());

        const RecordedRequest request = _api.lastRequest();
        QCOMPARE(request.path, QStringLiteral("/api/user/register/json"));
        QCOMPARE(request.rawQuery, (QStringLiteral("id_token=") + token + QStringLiteral("&apple=true&ios=true")).toLatin1());
        QString formName = QStringLiteral("-"), formEmail = QStringLiteral("-"), formNonce;
        for (const auto &[key, value] : request.formFields()) {
            if (key == QLatin1String("name"))
                formName = value;
            else if (key == QLatin1String("email"))
                formEmail = value;
            else if (key == QLatin1String("nonce"))
                formNonce = value;
        }
        QCOMPARE(formName, sentName);
        QCOMPARE(formEmail, sentEmail);
        QCOMPARE(formNonce, apple->lastNonce);
        if (service) {
            QVERIFY(service->lastCredential);
            QCOMPARE(service->lastCredential->providerId, QStringLiteral("apple.com"));
            QCOMPARE(service->lastCredential->accessToken, QStringLiteral("AUTH-CODE"));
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

        FakeGoogle::account.reset();
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()), (LoginResult{false, QStringLiteral("Cancelled")}));
        QVERIFY(_api.requests().isEmpty());

        FakeGoogle::account = GoogleAccount{QStringLiteral("g@example.com")};
        FakeGoogle::auth = GoogleAuthentication{QStringLiteral("G-ACCESS-SECRET"), QStringLiteral("G.ID.SECRET")};
        TestSupport::ConsoleCapture console;
        QCOMPARE(runToEnd(SocialAuthService::signInWithGoogle()), (LoginResult{true, QString()}));
        const QString printed = console.text();
        QCOMPARE(_api.lastRequest().rawQuery, QByteArray("id_token=G.ID.SECRET&google=true&android=true"));
        QVERIFY(!printed.contains(QLatin1String("SECRET")));
        QVERIFY(printed.contains(QStringLiteral("🔐 Getting Google auth...")));

        QCOMPARE(IdentityPlatform::googleClientsCreated(), before + 1); // one client, kept
        QCOMPARE(FakeGoogle::config.scopes, QStringList{QStringLiteral("email")});
        QVERIFY(!FakeGoogle::config.forceCodeForRefreshToken);
        QVERIFY(!FakeGoogle::config.hostedDomain && !FakeGoogle::config.clientId);
    }

    void facebookAwayFromDesktop_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("token");   // "-" for none
        QTest::addColumn<QString>("message"); // "-" for none
        QTest::addColumn<LoginResult>("result");
        QTest::newRow("success") << int(FacebookLoginStatus::success) << "FB-SECRET" << "-" << LoginResult{true, QString()};
        QTest::newRow("no token") << int(FacebookLoginStatus::success) << "-" << "-"
                                  << LoginResult{false, QStringLiteral("Failed to get Facebook access token")};
        QTest::newRow("cancelled") << int(FacebookLoginStatus::cancelled) << "-" << "-"
                                   << LoginResult{false, QStringLiteral("Facebook sign in failed")};
        QTest::newRow("failed with message") << int(FacebookLoginStatus::failed) << "-" << "denied"
                                             << LoginResult{false, QStringLiteral("denied")};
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
        if (token != QLatin1String("-"))
            facebook->result.accessToken = token;
        if (message != QLatin1String("-"))
            facebook->result.message = message;
        facebook->userData.insert(QStringLiteral("email"), QStringLiteral("fb@example.com"));

        QCOMPARE(runToEnd(SocialAuthService::signInWithFacebook()), result);
        QCOMPARE(facebook->lastPermissions, (QStringList{QStringLiteral("email"), QStringLiteral("public_profile")}));
        if (result.success) {
            QCOMPARE(facebook->lastFields, QStringLiteral("name,email,picture.width(200)"));
            const HttpForm form{{QStringLiteral("email"), QStringLiteral("fb@example.com")},
                                {QStringLiteral("access_token"), token}};
            QCOMPARE(_api.lastRequest().formFields(), form);
        } else {
            QVERIFY(_api.requests().isEmpty());
        }
    }

    void syncAfterLoginOnDesktopDoesNothing()
    {
        PreferencesStore::instance().setString(QStringLiteral("fcm_token"), QStringLiteral("PUSH"));
        runToEnd(NotificationService::instance().syncAfterLogin());
        QVERIFY(!PreferencesStore::instance().containsKey(QStringLiteral("fcm_token_synced")));
        QVERIFY(_api.requests().isEmpty());
    }

    void syncAfterLoginWithFederatedService_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<QString>("line");
        QTest::newRow("no stored token") << false << QByteArray() << false << "";
        QTest::newRow("accepted") << true << QByteArray(R"({"result":"success"})") << true
                                  << QStringLiteral("[FCM] Token synced to backend ✅");
        QTest::newRow("refused") << true << QByteArray(R"({"result":"ko","feedback":"no"})") << false
                                 << QStringLiteral("[FCM] Token sync failed – will retry on next launch");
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
            prefs.setString(QStringLiteral("fcm_token"), QStringLiteral("PUSH-TOKEN"));
            prefs.setBool(QStringLiteral("fcm_token_synced"), true);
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
        QCOMPARE(prefs.getString(QStringLiteral("fcm_token")), QStringLiteral("PUSH-TOKEN"));
        QCOMPARE(prefs.getBool(QStringLiteral("fcm_token_synced")), synced);
        QCOMPARE(_api.lastRequest().path, QStringLiteral("/api/profile/updateGcmId/json/"));
        QVERIFY(lines.contains(line));
        for (const QString &printed : lines)
            QVERIFY(!printed.contains(QLatin1String("PUSH-TOKEN")));
    }

    void signInRunsTheSync()
    {
        installFederated();
        PreferencesStore::instance().setString(QStringLiteral("fcm_token"), QStringLiteral("PUSH-TOKEN"));
        _api.setHandler([](const RecordedRequest &request) {
            if (request.path == QLatin1String("/api/profile/updateGcmId/json/"))
                return ScriptedResponse::json(R"({"result":"ok"})");
            return ScriptedResponse::json(R"({"result":"ok","uid":3,"login_key":"k"})");
        });
        QVERIFY(runToEnd(AuthApiService::login(LoginProvider::custom, {.password = QStringLiteral("p"), .username = QStringLiteral("u")})).success);
        QCOMPARE(_api.requests().size(), 2);
        QCOMPARE(_api.requests().at(1).path, QStringLiteral("/api/profile/updateGcmId/json/"));
        QCOMPARE(_api.requests().at(1).header("UID"), QByteArray("3"));
        QCOMPARE(PreferencesStore::instance().getBool(QStringLiteral("fcm_token_synced")), true);
    }

    void backgroundHandler()
    {
        TestSupport::ConsoleCapture console;
        runToEnd(firebaseMessagingBackgroundHandler(RemoteMessage{QStringLiteral("m-1")}));
        QCOMPARE(linesOf(console), QStringList{QStringLiteral("[FCM] Background message: m-1")});
    }
};

QTEST_GUILESS_MAIN(TestSocialAuthService)
#include "tst_social_auth_service.moc"
