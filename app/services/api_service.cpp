#include "services/api_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/app_config.h"
#include "services/base_api_service.h"
#include "services/page_store.h"
#include "services/profile_store.h"
#include "services/session_manager.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// "_uid" and "_lkey", each only when the session has it.
HttpForm sessionQuery(const Session &session)
{
    HttpForm query;
    if (session.userId)
        query.append({u"_uid"_s, QString::number(*session.userId)});
    if (session.loginKey)
        query.append({u"_lkey"_s, *session.loginKey});
    return query;
}

QVariantMap requireObject(const QByteArray &body)
{
    const QVariant value = JsonRead::decodeTree(body);
    if (!JsonRead::isObject(value))
        throw FormatError(u"The answer is not a JSON object"_s);
    return value.toMap();
}

} // namespace

QCoro::Task<std::optional<Profile>> ApiService::fetchProfileInfo()
{
    try {
        const Session session = co_await SessionManager::getSession();
        const QUrl url = BaseApiService::buildUrl(AppConfig::webHost(), u"/api/profile/info/json/"_s,
                                                  sessionQuery(session));
        const HttpResponse response = co_await BaseApiService::getRequest(url);
        if (response.statusCode != 200)
            co_return std::nullopt;
        Profile profile = Profile::fromJson(requireObject(response.body));
        co_await ProfileStore::instance().setProfile(profile);
        co_return profile;
    } catch (const std::exception &e) {
        qInfo().noquote() << QString(u"Error fetching profile info: "_s + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Page>> ApiService::fetchPageDetail(QString pageId)
{
    try {
        const Session session = co_await SessionManager::getSession();
        HttpForm query{{u"pageId"_s, pageId}};
        query.append(sessionQuery(session));
        const QUrl url = BaseApiService::buildUrl(AppConfig::webHost(), u"/api/admin_page/info/json"_s, query);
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
        if (!data.contains(u"id"_s) && !data.contains(u"page_id"_s)
            && !data.contains(u"pageId"_s))
            data.insert(u"id"_s, pageId);

        Page page = Page::fromJson(data);
        co_await PageStore::instance().setPageDetail(page);
        co_await SessionManager::setSelectedPage(page);
        co_return page;
    } catch (const std::exception &e) {
        qDebug().noquote() << QString(u"Error fetching page detail: "_s + errorText(e));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ApiService::registerFcmToken(QString token)
{
    try {
        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/profile/updateGcmId/json/"_s);
        const HttpForm form{{u"gcmid"_s, token}, {u"platform"_s, u"android"_s}};
        const HttpResponse response = co_await BaseApiService::postRequest(url, form);
        if (response.statusCode != 200) {
            qDebug().noquote() << QString(u"[FCM] registerFcmToken: unexpected status "_s
                                          + QString::number(response.statusCode));
            co_return false;
        }
        const QString result = JsonRead::textForm(requireObject(response.body).value(u"result"_s))
                                   .value_or(QString())
                                   .toLower();
        co_return result == u"ok"_s || result == u"success"_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << QString(u"[FCM] registerFcmToken error: "_s + errorText(e));
    }
    co_return false;
}
