#pragma once

#include "services/base_api_service.h"

#include <QCoroTask>
#include <QString>

#include <optional>

enum class LoginProvider { custom, facebook, google, apple };

// "LoginProvider.custom" and so on.
QString toString(LoginProvider provider);

// The outcome of a sign-in or sign-up; sign-in never throws to its screen.
struct LoginResult
{
    bool success = false;
    QString message; // "" after a success; "Cancelled" when the user broke off a provider sign-in

    bool operator==(const LoginResult &) const = default;
};

// The credentials of a sign-in; each provider reads only its own (designated initialisers
// follow the declaration order: AuthApiService::login(LoginProvider::custom, {.password = p, .username = u})).
struct LoginCredentials
{
    std::optional<QString> appleAuthCode = std::nullopt;
    std::optional<QString> appleFullName = std::nullopt;
    std::optional<QString> appleNonce = std::nullopt;
    std::optional<QString> appleToken = std::nullopt;
    std::optional<QString> email = std::nullopt;
    std::optional<QString> fbAccessToken = std::nullopt;
    std::optional<QString> googleToken = std::nullopt;
    std::optional<QString> password = std::nullopt;
    std::optional<QString> username = std::nullopt;
};

// Signs in to the backend and creates accounts. Saves the session on success, then refreshes the
// profile and runs the push-token sync. Never fails: every outcome is a LoginResult.
class AuthApiService
{
public:
    static QCoro::Task<LoginResult> login(LoginProvider provider, LoginCredentials credentials);

    // Creates an account ("register" is a C++ keyword).
    static QCoro::Task<LoginResult> registerUser(QString email, QString password, QString username);

private:
    // Turns one answer into a result, saving the session when the answer carries user id and login key.
    static QCoro::Task<LoginResult> _parseLoginResponse(HttpResponse response);
    static QCoro::Task<LoginResult> finish(HttpResponse response);
};
