#include "services/auth_api_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/api_service.h"
#include "services/app_config.h"
#include "services/notification_service.h"
#include "services/session_manager.h"

#include <QDebug>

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
    QUrl url(AppConfig::apiHost() + QStringLiteral("/api/user/register/json"));
    const QByteArray encoded = token ? QUrl::toPercentEncoding(*token) : QByteArrayLiteral("null");
    url.setQuery(QStringLiteral("id_token=") + QString::fromLatin1(encoded) + flags, QUrl::StrictMode);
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
    case LoginProvider::custom: return QStringLiteral("LoginProvider.custom");
    case LoginProvider::facebook: return QStringLiteral("LoginProvider.facebook");
    case LoginProvider::google: return QStringLiteral("LoginProvider.google");
    case LoginProvider::apple: return QStringLiteral("LoginProvider.apple");
    }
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
        case LoginProvider::custom:
            url = BaseApiService::buildUrl(AppConfig::apiHost(), QStringLiteral("/api/login/auth/json"));
            if (c.username)
                headers.append({QStringLiteral("USERNAME"), *c.username});
            if (c.password)
                headers.append({QStringLiteral("PASSWORD"), *c.password});
            break;
        case LoginProvider::facebook:
            url = BaseApiService::buildUrl(AppConfig::apiHost(), QStringLiteral("/api/user/register/json"));
            addIfGiven(form, "email", c.email);
            addIfGiven(form, "access_token", c.fbAccessToken);
            break;
        case LoginProvider::google:
            url = tokenUrl(c.googleToken, QStringLiteral("&google=true&android=true"));
            form.append({QStringLiteral("google"), QStringLiteral("true")});
            form.append({QStringLiteral("android"), QStringLiteral("true")});
            addIfGiven(form, "idToken", c.googleToken);
            break;
        case LoginProvider::apple:
            url = tokenUrl(c.appleToken, QStringLiteral("&apple=true&ios=true"));
            form.append({QStringLiteral("apple"), QStringLiteral("true")});
            form.append({QStringLiteral("ios"), QStringLiteral("true")});
            addIfGiven(form, "idToken", c.appleToken);
            addIfGiven(form, "code", c.appleAuthCode);
            addIfGiven(form, "nonce", c.appleNonce);
            addIfGiven(form, "email", c.email);
            if (c.appleFullName && !c.appleFullName->isEmpty())
                form.append({QStringLiteral("name"), *c.appleFullName});
            break;
        }

        const HttpResponse response = co_await BaseApiService::postRequest(url, form, headers);
        // Address without its query (it carries provider tokens); never the form or the answer.
        qInfo().noquote() << QString(QStringLiteral("🔐 LOGIN URL: ") + BaseApiService::withoutQuery(url));
        qInfo().noquote() << QString(QStringLiteral("🔐 LOGIN STATUS: ") + QString::number(response.statusCode));
        result = co_await finish(response);
    } catch (const std::exception &e) {
        result = LoginResult{false, errorText(e)};
    } catch (...) {
        result = LoginResult{false, QStringLiteral("Unknown error")};
    }
    co_return result;
}

QCoro::Task<LoginResult> AuthApiService::registerUser(QString email, QString password, QString username)
{
    LoginResult result;
    try {
        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), QStringLiteral("/api/user/register/json"));
        const HttpForm form{{QStringLiteral("email"), email},
                            {QStringLiteral("username"), username},
                            {QStringLiteral("password"), password}};
        const HttpResponse response = co_await BaseApiService::postRequest(url, form);
        result = co_await finish(response);
    } catch (const std::exception &e) {
        result = LoginResult{false, errorText(e)};
    } catch (...) {
        result = LoginResult{false, QStringLiteral("Unknown error")};
    }
    co_return result;
}

QCoro::Task<LoginResult> AuthApiService::finish(HttpResponse response)
{
    LoginResult result = co_await _parseLoginResponse(std::move(response));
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
        if (JsonRead::isObject(decoded)) {
            const std::optional<QString> feedback = text(decoded.toMap(), "feedback");
            if (feedback && !feedback->isEmpty())
                co_return LoginResult{false, *feedback};
        }
        co_return LoginResult{false, QStringLiteral("Server error: ") + QString::number(response.statusCode)};
    }

    bool parsed = false;
    LoginResult result;
    try {
        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            throw FormatError(QStringLiteral("The answer is not a JSON object"));
        const QVariantMap answer = decoded.toMap();
        if (text(answer, "result") == QStringLiteral("ok")) {
            const QVariant uidValue = answer.value(QStringLiteral("uid"));
            std::optional<qint64> userId;
            if (JsonRead::isInteger(uidValue))
                userId = uidValue.toLongLong();
            else if (const std::optional<QString> uidText = JsonRead::textForm(uidValue))
                userId = JsonRead::parseWholeNumber(*uidText);
            const std::optional<QString> loginKey = text(answer, "login_key");
            if (userId && loginKey)
                co_await SessionManager::saveSession(*userId, *loginKey, text(answer, "access_token"),
                                                     text(answer, "email"), text(answer, "photo"));
            result = LoginResult{true, QString()};
        } else {
            result = LoginResult{false, JsonRead::firstPresent(answer, {"feedback", "error", "message"})
                                            .value_or(QStringLiteral("Invalid credentials"))};
        }
        parsed = true;
    } catch (...) {
    }
    if (!parsed)
        result = LoginResult{false, QStringLiteral("Failed to parse response")};
    co_return result;
}
