/*
 * Supplies the desktop's sign-in services, each of which throws PlatformNotSupportedException from
 * every call, and hands them out as process-wide objects created on first use, which tests may
 * replace. A Google client is made fresh for each request, through a test factory when one is set,
 * and each request is counted. isDesktop answers true unless a test override says otherwise.
 */
#include "services/identity_platform.h"

using namespace Qt::StringLiterals;

namespace {

class DesktopFederatedIdentity final : public FederatedIdentityService
{
public:
    // Start-up never sets an app of the service up on the desktop.
    bool isSetUp() const override { return false; }

    QCoro::Task<FederatedUser> signInWithCredential(FederatedCredential) override
    {
        // The co_return after the throw makes this a coroutine, so the exception goes into the
        // task and reaches whoever awaits it. The same holds for every method below.
        throw PlatformNotSupportedException(u"The federated identity service is not set up"_s);
        co_return FederatedUser{};
    }

    QCoro::Task<void> signOut() override
    {
        throw PlatformNotSupportedException(u"The federated identity service is not set up"_s);
        co_return;
    }
};

class DesktopFacebookLoginKit final : public FacebookLoginKit
{
public:
    QCoro::Task<FacebookLoginResult> login(QStringList) override
    {
        throw notAvailable();
        co_return FacebookLoginResult{};
    }

    QCoro::Task<QJsonObject> getUserData(QString) override
    {
        throw notAvailable();
        co_return QJsonObject{};
    }

    QCoro::Task<void> logOut() override
    {
        throw notAvailable();
        co_return;
    }

private:
    static PlatformNotSupportedException notAvailable()
    {
        return PlatformNotSupportedException(u"Facebook login has no native side on this platform"_s);
    }
};

class DesktopAppleSignInKit final : public AppleSignInKit
{
public:
    QCoro::Task<AppleIdCredential> getAppleIDCredential(QList<AppleIdScope>, QString) override
    {
        throw PlatformNotSupportedException(u"Sign in with Apple is not supported on this platform"_s);
        co_return AppleIdCredential{};
    }
};

class DesktopGoogleSignInClient final : public GoogleSignInClient
{
public:
    QCoro::Task<void> signOut() override
    {
        throw notSupported();
        co_return;
    }

    QCoro::Task<std::optional<GoogleAccount>> signIn() override
    {
        throw notSupported();
        co_return std::nullopt;
    }

    QCoro::Task<GoogleAuthentication> authentication(GoogleAccount) override
    {
        throw notSupported();
        co_return GoogleAuthentication{};
    }

private:
    static PlatformNotSupportedException notSupported()
    {
        return PlatformNotSupportedException(u"Google Sign-In is not supported on this platform"_s);
    }
};

// Unset means desktop. Only setDesktopForTesting changes it.
std::optional<bool> g_desktopOverride;
// These three are created on first use by the accessors below, or replaced by the test setters.
// Setting one to null makes the next accessor call create the desktop kind again.
std::unique_ptr<FederatedIdentityService> g_federated;
std::unique_ptr<FacebookLoginKit> g_facebook;
std::unique_ptr<AppleSignInKit> g_apple;
IdentityPlatform::GoogleFactory g_googleFactory;
// Counts every createGoogleSignIn call, with or without a factory. Nothing here resets it.
int g_googleClients = 0;

} // namespace

QString toString(AppleAuthorizationErrorCode code)
{
    switch (code) {
    case AppleAuthorizationErrorCode::canceled: return u"AuthorizationErrorCode.canceled"_s;
    case AppleAuthorizationErrorCode::failed: return u"AuthorizationErrorCode.failed"_s;
    case AppleAuthorizationErrorCode::invalidResponse: return u"AuthorizationErrorCode.invalidResponse"_s;
    case AppleAuthorizationErrorCode::notHandled: return u"AuthorizationErrorCode.notHandled"_s;
    case AppleAuthorizationErrorCode::notInteractive: return u"AuthorizationErrorCode.notInteractive"_s;
    case AppleAuthorizationErrorCode::unknown: return u"AuthorizationErrorCode.unknown"_s;
    }
    // Reached only for a value outside the enum's named cases, such as one cast from an integer,
    // and it yields an empty string.
    return {};
}

namespace IdentityPlatform {

bool isDesktop()
{
    // With no override, value_or(true) reports a desktop. setDesktopForTesting(std::nullopt)
    // brings that back.
    return g_desktopOverride.value_or(true);
}

FederatedIdentityService &federated()
{
    if (!g_federated)
        g_federated = std::make_unique<DesktopFederatedIdentity>();
    return *g_federated;
}

FacebookLoginKit &facebook()
{
    if (!g_facebook)
        g_facebook = std::make_unique<DesktopFacebookLoginKit>();
    return *g_facebook;
}

AppleSignInKit &apple()
{
    if (!g_apple)
        g_apple = std::make_unique<DesktopAppleSignInKit>();
    return *g_apple;
}

std::unique_ptr<GoogleSignInClient> createGoogleSignIn(const GoogleSignInConfig &config)
{
    // Counted before the factory runs, so a factory that throws still adds one.
    ++g_googleClients;
    // A set factory receives the config and decides the client. The desktop client takes no
    // config.
    if (g_googleFactory)
        return g_googleFactory(config);
    return std::make_unique<DesktopGoogleSignInClient>();
}

int googleClientsCreated()
{
    return g_googleClients;
}

void setDesktopForTesting(std::optional<bool> desktop)
{
    g_desktopOverride = desktop;
}

void setFederatedForTesting(std::unique_ptr<FederatedIdentityService> service)
{
    g_federated = std::move(service);
}

void setFacebookForTesting(std::unique_ptr<FacebookLoginKit> kit)
{
    g_facebook = std::move(kit);
}

void setAppleForTesting(std::unique_ptr<AppleSignInKit> kit)
{
    g_apple = std::move(kit);
}

void setGoogleFactoryForTesting(GoogleFactory factory)
{
    g_googleFactory = std::move(factory);
}

} // namespace IdentityPlatform
