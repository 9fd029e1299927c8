#include "services/social_auth_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/app_config.h"
#include "services/identity_platform.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <memory>

namespace {

// Created at the first Google sign-in that gets past the desktop refusal, then kept.
std::unique_ptr<GoogleSignInClient> g_googleSignIn;

GoogleSignInClient &googleSignIn()
{
    if (!g_googleSignIn) {
        GoogleSignInConfig config;
        config.signInOption = GoogleSignInOption::standard;
        config.scopes = {QStringLiteral("email")};
        config.serverClientId = AppConfig::googleClientId();
        g_googleSignIn = IdentityPlatform::createGoogleSignIn(config);
    }
    return *g_googleSignIn;
}

void log(const QString &line)
{
    qInfo().noquote() << line;
}

} // namespace

QCoro::Task<LoginResult> SocialAuthService::signInWithGoogle()
{
    if (IdentityPlatform::isDesktop())
        co_return LoginResult{false, QStringLiteral("Google Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID.")};

    LoginResult result;
    try {
        log(QStringLiteral("🔐 Starting Google Sign In flow..."));
        GoogleSignInClient &client = googleSignIn();
        log(QStringLiteral("🔐 Signing out previous Google user..."));
        co_await client.signOut();
        log(QStringLiteral("🔐 Awaiting Google sign in popup..."));
        const std::optional<GoogleAccount> account = co_await client.signIn();
        if (!account) {
            log(QStringLiteral("🔐 Google user is null (cancelled)"));
            co_return LoginResult{false, QStringLiteral("Cancelled")};
        }
        log(QStringLiteral("🔐 Getting Google auth..."));
        const GoogleAuthentication auth = co_await client.authentication(*account);
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp()) {
            log(QStringLiteral("🔐 Got ID token from Google Auth. Passing to Firebase..."));
            const FederatedCredential credential{QStringLiteral("google.com"), auth.accessToken, auth.idToken, std::nullopt};
            co_await federated.signInWithCredential(credential);
            log(QStringLiteral("🔐 Firebase sign in successful!"));
        }
        LoginCredentials credentials;
        credentials.googleToken = auth.idToken;
        result = co_await AuthApiService::login(LoginProvider::google, credentials);
    } catch (const std::exception &e) {
        log(QString(QStringLiteral("🔐 EXCEPTION IN GOOGLE SIGN IN: ") + errorText(e)));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<LoginResult> SocialAuthService::signInWithFacebook()
{
    if (IdentityPlatform::isDesktop())
        co_return LoginResult{false, QStringLiteral("Facebook Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID.")};

    LoginResult result;
    try {
        FacebookLoginKit &kit = IdentityPlatform::facebook();
        const QStringList permissions{QStringLiteral("email"), QStringLiteral("public_profile")};
        const FacebookLoginResult login = co_await kit.login(permissions);
        if (login.status == FacebookLoginStatus::success) {
            if (!login.accessToken)
                co_return LoginResult{false, QStringLiteral("Failed to get Facebook access token")};
            const QJsonObject data = co_await kit.getUserData(QStringLiteral("name,email,picture.width(200)"));
            LoginCredentials credentials;
            credentials.email = JsonRead::textForm(data.value(QLatin1String("email")));
            credentials.fbAccessToken = login.accessToken;
            result = co_await AuthApiService::login(LoginProvider::facebook, credentials);
        } else {
            result = LoginResult{false, login.message.value_or(QStringLiteral("Facebook sign in failed"))};
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Facebook sign in error: ") + errorText(e));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<LoginResult> SocialAuthService::signInWithApple()
{
    LoginResult result;
    try {
        const QString rawNonce = _generateNonce();
        const QString nonce = _sha256ofString(rawNonce);
        const QList<AppleIdScope> scopes{AppleIdScope::email, AppleIdScope::fullName};
        const AppleIdCredential credential = co_await IdentityPlatform::apple().getAppleIDCredential(scopes, nonce);
        if (!credential.identityToken)
            co_return LoginResult{false, QStringLiteral("No Apple identity token")};

        std::optional<FederatedUser> user;
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp()) {
            const FederatedCredential oauth{QStringLiteral("apple.com"), credential.authorizationCode,
                                            credential.identityToken, rawNonce};
            user = co_await federated.signInWithCredential(oauth);
        }

        QStringList nameParts;
        for (const std::optional<QString> &part : {credential.givenName, credential.familyName})
            if (part && !part->isEmpty())
                nameParts << *part;
        std::optional<QString> fullName = nameParts.join(QLatin1Char(' '));
        if (fullName->isEmpty())
            fullName = user ? user->displayName : std::nullopt;

        std::optional<QString> email = credential.email;
        if (!email && user)
            email = user->email;
        if (!email)
            email = _emailFromIdentityToken(*credential.identityToken);

        LoginCredentials credentials;
        credentials.appleAuthCode = credential.authorizationCode;
        credentials.appleFullName = fullName;
        credentials.appleNonce = nonce;
        credentials.appleToken = credential.identityToken;
        credentials.email = email;
        result = co_await AuthApiService::login(LoginProvider::apple, credentials);
    } catch (const AppleAuthorizationException &e) {
        if (e.code() == AppleAuthorizationErrorCode::canceled) {
            result = LoginResult{false, QStringLiteral("Cancelled")};
        } else {
            log(QStringLiteral("Apple sign in error: ") + toString(e.code()) + QLatin1Char(' ') + e.message());
            result = LoginResult{false, e.message()};
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("Apple sign in error: ") + errorText(e));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<void> SocialAuthService::signOut()
{
    try {
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp())
            co_await federated.signOut();
    } catch (const std::exception &e) {
        log(QStringLiteral("Error signing out: ") + errorText(e));
        co_return;
    }
    try {
        // On the desktop the kit has no native side and fails; that changes nothing here.
        co_await IdentityPlatform::facebook().logOut();
    } catch (...) {
    }
}

std::optional<QString> SocialAuthService::_emailFromIdentityToken(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    try {
        QByteArray payload = parts.at(1).toLatin1();
        while (payload.size() % 4 != 0)
            payload += '=';
        const auto decoded = QByteArray::fromBase64Encoding(
            payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw FormatError(QStringLiteral("Invalid base64url payload"));
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString json = utf8.decode(*decoded);
        if (utf8.hasError())
            throw FormatError(QStringLiteral("Invalid UTF-8 in payload"));
        const QVariant value = JsonRead::decodeTree(json);
        if (!JsonRead::isObject(value))
            return std::nullopt;
        const std::optional<QString> email = JsonRead::textForm(value.toMap().value(QStringLiteral("email")));
        if (!email || email->isEmpty())
            return std::nullopt;
        return email;
    } catch (const std::exception &e) {
        log(QStringLiteral("Could not decode Apple identity token: ") + errorText(e));
    }
    return std::nullopt;
}

QString SocialAuthService::_generateNonce(int length)
{
    static const QString charset = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._");
    QRandomGenerator *random = QRandomGenerator::system();
    QString nonce;
    nonce.reserve(length);
    for (int i = 0; i < length; ++i)
        nonce += charset.at(random->bounded(int(charset.size())));
    return nonce;
}

QString SocialAuthService::_sha256ofString(const QString &input)
{
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).toHex());
}
