#pragma once

#include "services/auth_api_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

struct SocialAuthServiceTestAccess;

// Google, Facebook and Apple sign-in, handing the provider's token to AuthApiService::login.
// On the desktop Google and Facebook refuse at once and Apple fails in its kit. Nothing here fails
// towards its caller.
class SocialAuthService
{
public:
    static QCoro::Task<LoginResult> signInWithGoogle();
    static QCoro::Task<LoginResult> signInWithFacebook();
    static QCoro::Task<LoginResult> signInWithApple();
    // Signs out of the federated service (when set up) and of the Facebook kit; never fails.
    static QCoro::Task<void> signOut();

private:
    friend struct SocialAuthServiceTestAccess;

    // The "email" of an Apple identity token's payload; none when it has none or cannot be read.
    static std::optional<QString> _emailFromIdentityToken(const QString &token);
    // length characters from the system's secure random source.
    static QString _generateNonce(int length = 32);
    // SHA-256 of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
    static QString _sha256ofString(const QString &input);
};
