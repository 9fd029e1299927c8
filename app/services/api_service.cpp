#include "services/api_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/app_config.h"
#include "services/base_api_service.h"
#include "services/page_store.h"
#include "services/profile_store.h"
#include "services/session_manager.h"

#include <QDebug>

namespace {

// "_uid" and "_lkey", each only when the session has it.
HttpForm sessionQuery(const Session &session)
{
    HttpForm query;
    if (session.userId)
        query.append({QStringLiteral("_uid"), QString::number(*session.userId)});
    if (session.loginKey)
        query.append({QStringLiteral("_lkey"), *session.loginKey});
    return query;
}

QVariantMap requireObject(const QByteArray &body)
{
    const QVariant value = JsonRead::decodeTree(body);
    if (!JsonRead::isObject(value))
        throw FormatError(QStringLiteral("The answer is not a JSON object"));
    return value.toMap();
}

} // namespace

QCoro::Task<std::optional<Profile>> ApiService::fetchProfileInfo()
{
    try {
        const Session session = co_await SessionManager::getSession();
        const QUrl url = BaseApiService::buildUrl(AppConfig::webHost(), QStringLiteral("/api/profile/info/json/"),
                                                  sessionQuery(session));
        const HttpResponse response = co_await BaseApiService::getRequest(url);
        if (response.statusCode != 200)
            co_return std::nullopt;
        Profile profile = Profile::fromJson(requireObject(response.body));
        co_await ProfileStore::instance().setProfile(profile);
        co_return profile;
    } catch (const std::exception &e) {
        qInfo().noquote() << QString(QStringLiteral("Error fetching profile info: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Page>> ApiService::fetchPageDetail(QString pageId)
{
    try {
        const Session session = co_await SessionManager::getSession();
        HttpForm query{{QStringLiteral("pageId"), pageId}};
        query.append(sessionQuery(session));
        const QUrl url = BaseApiService::buildUrl(AppConfig::webHost(), QStringLiteral("/api/admin_page/info/json"), query);
        const HttpResponse response = co_await BaseApiService::getRequest(url);
        if (response.statusCode != 200)
            co_return std::nullopt;

        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            co_return std::nullopt;
        const QVariantMap answer = decoded.toMap();
        QVariantMap data = answer;
        for (const char *key : {"page", "info", "details"}) {
            const QVariant candidate = answer.value(QString::fromLatin1(key));
            if (JsonRead::isObject(candidate)) {
                data = candidate.toMap();
                break;
            }
        }
        if (!data.contains(QStringLiteral("id")) && !data.contains(QStringLiteral("page_id"))
            && !data.contains(QStringLiteral("pageId")))
            data.insert(QStringLiteral("id"), pageId);

        Page page = Page::fromJson(data);
        co_await PageStore::instance().setPageDetail(page);
        co_await SessionManager::setSelectedPage(page);
        co_return page;
    } catch (const std::exception &e) {
        qDebug().noquote() << QString(QStringLiteral("Error fetching page detail: ") + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ApiService::registerFcmToken(QString token)
{
    try {
        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), QStringLiteral("/api/profile/updateGcmId/json/"));
        const HttpForm form{{QStringLiteral("gcmid"), token}, {QStringLiteral("platform"), QStringLiteral("android")}};
        const HttpResponse response = co_await BaseApiService::postRequest(url, form);
        if (response.statusCode != 200) {
            qDebug().noquote() << QString(QStringLiteral("[FCM] registerFcmToken: unexpected status ")
                                          + QString::number(response.statusCode));
            co_return false;
        }
        const QString result = JsonRead::textForm(requireObject(response.body).value(QStringLiteral("result")))
                                   .value_or(QString())
                                   .toLower();
        co_return result == QLatin1String("ok") || result == QLatin1String("success");
    } catch (const std::exception &e) {
        qDebug().noquote() << QString(QStringLiteral("[FCM] registerFcmToken error: ") + errorText(e));
    }
    co_return false;
}
