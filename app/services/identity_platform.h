#pragma once

#include "models/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The identity-provider kits and the federated identity / push service as this desktop edition
// meets them: none of them has a native side here. Each is an interface with a desktop stand-in
// that answers the way a desktop platform does (not set up, not supported); tests may install others.

// A kit or service that this platform does not offer. Its text form is its message.
class PlatformNotSupportedException : public AppError
{
public:
    using AppError::AppError;
};

// --- Federated identity service (its core and its authentication) ---

struct FederatedUser
{
    std::optional<QString> email;
    std::optional<QString> displayName;
};

struct FederatedCredential
{
    QString providerId; // "google.com", "apple.com"
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
    std::optional<QString> rawNonce;
};

class FederatedIdentityService
{
public:
    virtual ~FederatedIdentityService() = default;
    // True once at least one app of the service has been set up (never, in this edition).
    virtual bool isSetUp() const = 0;
    virtual QCoro::Task<FederatedUser> signInWithCredential(FederatedCredential credential) = 0;
    virtual QCoro::Task<void> signOut() = 0;
};

// --- Google sign-in client ---

enum class GoogleSignInOption { standard, games };

struct GoogleSignInConfig
{
    GoogleSignInOption signInOption = GoogleSignInOption::standard;
    QStringList scopes;
    std::optional<QString> serverClientId;
    std::optional<QString> hostedDomain;
    std::optional<QString> clientId;
    bool forceCodeForRefreshToken = false;
};

struct GoogleAccount
{
    QString email;
};

struct GoogleAuthentication
{
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
};

class GoogleSignInClient
{
public:
    virtual ~GoogleSignInClient() = default;
    virtual QCoro::Task<void> signOut() = 0;
    // None when the user closed the sign-in window.
    virtual QCoro::Task<std::optional<GoogleAccount>> signIn() = 0;
    virtual QCoro::Task<GoogleAuthentication> authentication(GoogleAccount account) = 0;
};

// --- Facebook login kit ---

enum class FacebookLoginStatus { success, cancelled, failed, operationInProgress };

struct FacebookLoginResult
{
    FacebookLoginStatus status = FacebookLoginStatus::failed;
    std::optional<QString> accessToken;
    std::optional<QString> message;
};

class FacebookLoginKit
{
public:
    virtual ~FacebookLoginKit() = default;
    virtual QCoro::Task<FacebookLoginResult> login(QStringList permissions) = 0;
    virtual QCoro::Task<QJsonObject> getUserData(QString fields) = 0;
    virtual QCoro::Task<void> logOut() = 0;
};

// --- Apple sign-in kit ---

enum class AppleIdScope { email, fullName };

struct AppleIdCredential
{
    std::optional<QString> identityToken;
    std::optional<QString> authorizationCode;
    std::optional<QString> givenName;
    std::optional<QString> familyName;
    std::optional<QString> email;
};

enum class AppleAuthorizationErrorCode { canceled, failed, invalidResponse, notHandled, notInteractive, unknown };

// An authorisation refused by Apple's side. Its text form is its message.
class AppleAuthorizationException : public AppError
{
public:
    AppleAuthorizationException(AppleAuthorizationErrorCode code, QString message)
        : AppError(std::move(message)), _code(code)
    {
    }
    AppleAuthorizationErrorCode code() const { return _code; }

private:
    AppleAuthorizationErrorCode _code;
};

// "AuthorizationErrorCode.canceled" and so on.
QString toString(AppleAuthorizationErrorCode code);

class AppleSignInKit
{
public:
    virtual ~AppleSignInKit() = default;
    virtual QCoro::Task<AppleIdCredential> getAppleIDCredential(QList<AppleIdScope> scopes, QString nonce) = 0;
};

// --- Push messages ---

struct RemoteMessage
{
    std::optional<QString> messageId;
};

namespace IdentityPlatform {

// Always true for this edition's platforms (Windows, and Linux for development).
bool isDesktop();

FederatedIdentityService &federated();
FacebookLoginKit &facebook();
AppleSignInKit &apple();
std::unique_ptr<GoogleSignInClient> createGoogleSignIn(const GoogleSignInConfig &config);
int googleClientsCreated(); // how many Google clients this process has made

// Tests: replace a stand-in; an empty pointer (or none) puts the desktop one back.
using GoogleFactory = std::function<std::unique_ptr<GoogleSignInClient>(const GoogleSignInConfig &)>;
void setDesktopForTesting(std::optional<bool> desktop);
void setFederatedForTesting(std::unique_ptr<FederatedIdentityService> service);
void setFacebookForTesting(std::unique_ptr<FacebookLoginKit> kit);
void setAppleForTesting(std::unique_ptr<AppleSignInKit> kit);
void setGoogleFactoryForTesting(GoogleFactory factory);

} // namespace IdentityPlatform
