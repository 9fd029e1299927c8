/*
 * Runs the Google, Facebook and Apple sign-in flows on the platform's identity kits and hands the
 * token each one yields to AuthApiService::login, whose LoginResult is returned as is. Every flow
 * catches what its kits throw and turns it into a failed LoginResult carrying errorText. A
 * cancelled Google or Apple flow gives the text "Cancelled". When the federated identity service
 * is set up, Google and Apple sign in there first, and a failure there stops the flow before the
 * backend login. The Apple flow builds its nonce with the private helpers and can fall back to the
 * identity token's payload for the email.
 */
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

using namespace Qt::StringLiterals;

namespace {

// Created at the first Google sign-in that gets past the desktop refusal, then kept.
std::unique_ptr<GoogleSignInClient> g_googleSignIn;

// Builds the client on first use with the email scope and the app's server client id. Later calls
// reuse that client, so a change to AppConfig after the first call is not seen.
GoogleSignInClient &googleSignIn()
{
    if (!g_googleSignIn) {
        GoogleSignInConfig config;
        config.signInOption = GoogleSignInOption::standard;
        config.scopes = {u"email"_s};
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
        co_return LoginResult{false, u"Google Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s};

    LoginResult result;
    try {
        log(u"🔐 Starting Google Sign In flow..."_s);
        GoogleSignInClient &client = googleSignIn();
        log(u"🔐 Signing out previous Google user..."_s);
        co_await client.signOut();
        log(u"🔐 Awaiting Google sign in popup..."_s);
        // An empty account ends the flow as a cancel without reaching the backend.
        const std::optional<GoogleAccount> account = co_await client.signIn();
        if (!account) {
            log(u"🔐 Google user is null (cancelled)"_s);
            co_return LoginResult{false, u"Cancelled"_s};
        }
        log(u"🔐 Getting Google auth..."_s);
        const GoogleAuthentication auth = co_await client.authentication(*account);
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp()) {
            log(u"🔐 Got ID token from Google Auth. Passing to Firebase..."_s);
            // Google's access token and ID token go to the federated service with no nonce. The
            // backend gets only the ID token below.
            const FederatedCredential credential{u"google.com"_s, auth.accessToken, auth.idToken, std::nullopt};
            co_await federated.signInWithCredential(credential);
            log(u"🔐 Firebase sign in successful!"_s);
        }
        LoginCredentials credentials;
        credentials.googleToken = auth.idToken;
        result = co_await AuthApiService::login(LoginProvider::google, credentials);
    } catch (const std::exception &e) {
        log(QString(u"🔐 EXCEPTION IN GOOGLE SIGN IN: "_s + errorText(e)));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<LoginResult> SocialAuthService::signInWithFacebook()
{
    if (IdentityPlatform::isDesktop())
        co_return LoginResult{false, u"Facebook Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s};

    LoginResult result;
    try {
        FacebookLoginKit &kit = IdentityPlatform::facebook();
        const QStringList permissions{u"email"_s, u"public_profile"_s};
        const FacebookLoginResult login = co_await kit.login(permissions);
        // Any status other than success, a cancel included, gives the kit's message or the fixed
        // fallback text.
        if (login.status == FacebookLoginStatus::success) {
            if (!login.accessToken)
                co_return LoginResult{false, u"Failed to get Facebook access token"_s};
            const QJsonObject data = co_await kit.getUserData(u"name,email,picture.width(200)"_s);
            LoginCredentials credentials;
            // The backend gets the Facebook access token, with the profile's email as textForm
            // reads it from the returned JSON.
            credentials.email = JsonRead::textForm(data.value(u"email"_s));
            credentials.fbAccessToken = login.accessToken;
            result = co_await AuthApiService::login(LoginProvider::facebook, credentials);
        } else {
            result = LoginResult{false, login.message.value_or(u"Facebook sign in failed"_s)};
        }
    } catch (const std::exception &e) {
        log(u"Facebook sign in error: "_s + errorText(e));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<LoginResult> SocialAuthService::signInWithApple()
{
    LoginResult result;
    try {
        // The nonce is used in two forms. Apple gets its SHA-256 hex, the federated service gets
        // the raw text, and the backend gets the hash.
        const QString rawNonce = _generateNonce();
        const QString nonce = _sha256ofString(rawNonce);
        const QList<AppleIdScope> scopes{AppleIdScope::email, AppleIdScope::fullName};
        const AppleIdCredential credential = co_await IdentityPlatform::apple().getAppleIDCredential(scopes, nonce);
        if (!credential.identityToken)
            co_return LoginResult{false, u"No Apple identity token"_s};

        std::optional<FederatedUser> user;
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp()) {
            const FederatedCredential oauth{u"apple.com"_s, credential.authorizationCode,
                                            credential.identityToken, rawNonce};
            user = co_await federated.signInWithCredential(oauth);
        }

        QStringList nameParts;
        // Given and family name are taken only when present and non-empty, joined by one space.
        // With neither, the join is empty and the federated user's display name is used instead,
        // which may itself be none.
        for (const std::optional<QString> &part : {credential.givenName, credential.familyName})
            if (part && !part->isEmpty())
                nameParts << *part;
        std::optional<QString> fullName = nameParts.join(u' ');
        if (fullName->isEmpty())
            fullName = user ? user->displayName : std::nullopt;

        // The email falls back in order: the credential, then the federated user, then the
        // identity token's payload.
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
            result = LoginResult{false, u"Cancelled"_s};
        } else {
            log(u"Apple sign in error: "_s + toString(e.code()) + u' ' + e.message());
            result = LoginResult{false, e.message()};
        }
    } catch (const std::exception &e) {
        log(u"Apple sign in error: "_s + errorText(e));
        result = LoginResult{false, errorText(e)};
    }
    co_return result;
}

QCoro::Task<void> SocialAuthService::signOut()
{
    // A failing federated sign-out is logged and ends the call early, so the Facebook log-out is
    // then skipped.
    try {
        FederatedIdentityService &federated = IdentityPlatform::federated();
        if (federated.isSetUp())
            co_await federated.signOut();
    } catch (const std::exception &e) {
        log(u"Error signing out: "_s + errorText(e));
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
    // The token must have exactly three dot-separated parts, and only the middle one, the payload,
    // is read.
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    try {
        QByteArray payload = parts.at(1).toLatin1();
        // The payload is base64url without padding. '=' is added up to a multiple of four before
        // the strict decode, so a 22-character payload gets two.
        while (payload.size() % 4 != 0)
            payload += '=';
        const auto decoded = QByteArray::fromBase64Encoding(
            payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw FormatError(u"Invalid base64url payload"_s);
        // The decoder is stateless, so hasError reflects only this payload. Its FormatError, like
        // the base64 one, is caught below and logged.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString json = utf8.decode(*decoded);
        if (utf8.hasError())
            throw FormatError(u"Invalid UTF-8 in payload"_s);
        const QVariant value = JsonRead::decodeTree(json);
        if (!JsonRead::isObject(value))
            return std::nullopt;
        // A missing, non-text or empty email gives none, as does a payload that is not a JSON
        // object.
        const std::optional<QString> email = JsonRead::textForm(value.toMap().value(u"email"_s));
        if (!email || email->isEmpty())
            return std::nullopt;
        return email;
    } catch (const std::exception &e) {
        log(u"Could not decode Apple identity token: "_s + errorText(e));
    }
    return std::nullopt;
}

QString SocialAuthService::_generateNonce(int length)
{
    static const QString charset = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-._"_s;
    QRandomGenerator *random = QRandomGenerator::system();
    QString nonce;
    nonce.reserve(length);
    for (int i = 0; i < length; ++i)
        nonce += charset.at(random->bounded(int(charset.size())));
    return nonce;
}

QString SocialAuthService::_sha256ofString(const QString &input)
{
    // toHex gives lower-case digits, two per byte of the 32-byte digest.
    return QString::fromLatin1(QCryptographicHash::hash(input.toUtf8(), QCryptographicHash::Sha256).toHex());
}
