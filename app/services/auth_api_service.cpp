/*
 * Signs users in through four providers and creates accounts on the API host, turning each answer
 * into a LoginResult. login and registerUser build the request, post it and hand the response to
 * finish. finish parses it and, only on success, refreshes the profile and runs the notification
 * sync after login. _parseLoginResponse saves the session through SessionManager when the answer
 * carries a user id and a login key. Exceptions during the request or in finish are caught and
 * become failed results carrying their message.
 */
#include "services/auth_api_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/api_service.h"
#include "services/app_config.h"
#include "services/notification_service.h"
#include "services/session_manager.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

void addIfGiven(HttpForm &form, const char *key, const std::optional<QString> &value)
{
    if (value)
        form.append({QString::fromLatin1(key), *value});
}

// The provider's token leads the query. Percent-encoding leaves a JWT's characters as they are
// and keeps any other text from adding query keys of its own; a missing token stands as "null".
QUrl tokenUrl(const std::optional<QString> &token, const QString &flags)
{
    QUrl url(AppConfig::apiHost() + u"/api/user/register/json"_s);
    // Example: a token "a+b/c" goes as a%2Bb%2Fc. A missing token sends the literal text null. The
    // flags are appended as written.
    const QByteArray encoded = token ? QUrl::toPercentEncoding(*token) : "null"_ba;
    url.setQuery(u"id_token="_s + QString::fromLatin1(encoded) + flags, QUrl::StrictMode);
    return url;
}

std::optional<QString> text(const QVariantMap &object, const char *key)
{
    return JsonRead::textForm(object.value(QString::fromLatin1(key)));
}

} // namespace

QString toString(LoginProvider provider)
{
    switch (provider) {
    case LoginProvider::custom: return u"LoginProvider.custom"_s;
    case LoginProvider::facebook: return u"LoginProvider.facebook"_s;
    case LoginProvider::google: return u"LoginProvider.google"_s;
    case LoginProvider::apple: return u"LoginProvider.apple"_s;
    }
    // Reached only for a value outside the four enumerators, and gives an empty string.
    return {};
}

QCoro::Task<LoginResult> AuthApiService::login(LoginProvider provider, LoginCredentials c)
{
    LoginResult result;
    try {
        QUrl url;
        HttpHeaders headers;
        HttpForm form;
        switch (provider) {
        // The custom sign-in sends username and password as request headers, with an empty form.
        case LoginProvider::custom:
            url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/login/auth/json"_s);
            if (c.username)
                headers.append({u"USERNAME"_s, *c.username});
            if (c.password)
                headers.append({u"PASSWORD"_s, *c.password});
            break;
        case LoginProvider::facebook:
            url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/user/register/json"_s);
            addIfGiven(form, "email", c.email);
            addIfGiven(form, "access_token", c.fbAccessToken);
            break;
        // Google and Apple send the token twice: in the query built by tokenUrl and as idToken in
        // the form. Their flags are also in both places.
        case LoginProvider::google:
            url = tokenUrl(c.googleToken, u"&google=true&android=true"_s);
            form.append({u"google"_s, u"true"_s});
            form.append({u"android"_s, u"true"_s});
            addIfGiven(form, "idToken", c.googleToken);
            break;
        case LoginProvider::apple:
            url = tokenUrl(c.appleToken, u"&apple=true&ios=true"_s);
            form.append({u"apple"_s, u"true"_s});
            form.append({u"ios"_s, u"true"_s});
            addIfGiven(form, "idToken", c.appleToken);
            addIfGiven(form, "code", c.appleAuthCode);
            addIfGiven(form, "nonce", c.appleNonce);
            addIfGiven(form, "email", c.email);
            // An empty full name is left out rather than sent as an empty field.
            if (c.appleFullName && !c.appleFullName->isEmpty())
                form.append({u"name"_s, *c.appleFullName});
            break;
        }

        const HttpResponse response = co_await BaseApiService::postRequest(url, form, headers);
        // Address without its query (it carries provider tokens); never the form or the answer.
        qInfo().noquote() << QString(u"🔐 LOGIN URL: "_s + BaseApiService::withoutQuery(url));
        qInfo().noquote() << QString(u"🔐 LOGIN STATUS: "_s + QString::number(response.statusCode));
        // The log lines above run only after the request returned, so a throw from it skips them.
        result = co_await finish(response);
    } catch (const std::exception &e) {
        result = LoginResult{false, errorText(e)};
    } catch (...) {
        result = LoginResult{false, u"Unknown error"_s};
    }
    co_return result;
}

QCoro::Task<LoginResult> AuthApiService::registerUser(QString email, QString password, QString username)
{
    LoginResult result;
    try {
        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/user/register/json"_s);
        const HttpForm form{{u"email"_s, email},
                            {u"username"_s, username},
                            {u"password"_s, password}};
        const HttpResponse response = co_await BaseApiService::postRequest(url, form);
        result = co_await finish(response);
    } catch (const std::exception &e) {
        result = LoginResult{false, errorText(e)};
    } catch (...) {
        result = LoginResult{false, u"Unknown error"_s};
    }
    co_return result;
}

QCoro::Task<LoginResult> AuthApiService::finish(HttpResponse response)
{
    LoginResult result = co_await _parseLoginResponse(std::move(response));
    // The profile refresh and notification sync run only after a successful parse, in that order.
    // What fetchProfileInfo returns is ignored.
    if (result.success) {
        co_await ApiService::fetchProfileInfo();
        co_await NotificationService::instance().syncAfterLogin();
    }
    co_return result;
}

QCoro::Task<LoginResult> AuthApiService::_parseLoginResponse(HttpResponse response)
{
    if (response.statusCode != 200) {
        QVariant decoded;
        try {
            decoded = JsonRead::decodeTree(response.body);
        } catch (const std::exception &) {
        }
        // On a failed status, a JSON object with a non-empty feedback supplies the message. Any
        // other body gives "Server error: " plus the status, for example "Server error: 503".
        if (JsonRead::isObject(decoded)) {
            const std::optional<QString> feedback = text(decoded.toMap(), "feedback");
            if (feedback && !feedback->isEmpty())
                co_return LoginResult{false, *feedback};
        }
        co_return LoginResult{false, u"Server error: "_s + QString::number(response.statusCode)};
    }

    bool parsed = false;
    LoginResult result;
    try {
        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            throw FormatError(u"The answer is not a JSON object"_s);
        const QVariantMap answer = decoded.toMap();
        // Success needs result to be exactly "ok", case-sensitive.
        if (text(answer, "result") == u"ok"_s) {
            const QVariant uidValue = answer.value(u"uid"_s);
            std::optional<qint64> userId;
            // The uid may come as a JSON integer or as text holding a whole number.
            if (JsonRead::isInteger(uidValue))
                userId = uidValue.toLongLong();
            else if (const std::optional<QString> uidText = JsonRead::textForm(uidValue))
                userId = JsonRead::parseWholeNumber(*uidText);
            const std::optional<QString> loginKey = text(answer, "login_key");
            // The session is saved only when both uid and login key are present, yet the result is
            // a success either way.
            if (userId && loginKey)
                co_await SessionManager::saveSession(*userId, *loginKey, text(answer, "access_token"),
                                                     text(answer, "email"), text(answer, "photo"));
            result = LoginResult{true, QString()};
        } else {
            // The first present of feedback, error and message becomes the message, else "Invalid
            // credentials".
            result = LoginResult{false, JsonRead::firstPresent(answer, {"feedback", "error", "message"})
                                            .value_or(u"Invalid credentials"_s)};
        }
        parsed = true;
    } catch (...) {
    }
    // Any throw in the block above, including one from saveSession, leaves parsed false and gives
    // this message.
    if (!parsed)
        result = LoginResult{false, u"Failed to parse response"_s};
    co_return result;
}
