#include "services/website_service.h"

#include "models/json_read.h"
#include "services/api_exception.h"
#include "services/app_config.h"
#include "services/base_api_service.h"

using namespace Qt::StringLiterals;

namespace {

const QString unexpectedAnswer = u"Risposta inattesa dal server"_s;

bool isKo(const QVariantMap &answer)
{
    return JsonRead::textForm(answer.value(u"result"_s)) == u"ko"_s;
}

// The "feedback" of a refusal when the server wrote one as a non-empty text.
std::optional<QString> feedbackText(const QVariantMap &answer)
{
    const QVariant feedback = answer.value(u"feedback"_s);
    if (JsonRead::isText(feedback) && !feedback.toString().isEmpty())
        return feedback.toString();
    return std::nullopt;
}

// The answer's JSON object; a body that is JSON but no object is not what these methods expect.
QVariantMap requireObject(const QByteArray &body)
{
    const QVariant decoded = JsonRead::decodeTree(body);
    if (!JsonRead::isObject(decoded))
        throw ApiException(unexpectedAnswer);
    return decoded.toMap();
}

QString textOrEmpty(const QVariantMap &json, const QString &key)
{
    return JsonRead::textForm(json.value(key)).value_or(QString());
}

} // namespace

WebdavAccess WebdavAccess::fromJson(const QVariantMap &json)
{
    // "path" and "status" may come along; nothing here needs them.
    return {textOrEmpty(json, u"host"_s), textOrEmpty(json, u"username"_s), textOrEmpty(json, u"token"_s)};
}

QUrl WebsiteService::_uri(const QString &method)
{
    return BaseApiService::buildUrl(AppConfig::apiHost(), u"/api.php"_s,
                                    {{u"_plugin"_s, u"website"_s}, {u"_method"_s, method}, {u"_output"_s, u"json"_s}});
}

std::optional<QVariant> WebsiteService::_payload(const QByteArray &body)
{
    const QVariant decoded = JsonRead::decodeTree(body);
    if (!JsonRead::isObject(decoded))
        return std::nullopt;
    const QVariantMap answer = decoded.toMap();
    const QVariant pages = answer.value(u"pages"_s);
    if (!JsonRead::isNone(pages))
        return pages;
    if (!isKo(answer)) {
        const QVariant feedback = answer.value(u"feedback"_s);
        if (JsonRead::isNone(feedback))
            return std::nullopt;
        return feedback;
    }
    throw ApiException(feedbackText(answer).value_or(u"Request failed"_s));
}

QCoro::Task<QList<Page>> WebsiteService::fetchTouchpoints()
{
    HttpForm form;
    form.append({u"page"_s, u"1"_s});
    form.append({u"per_page"_s, u"50"_s});
    const HttpResponse response = co_await BaseApiService::postRequest(_uri(u"mypages"_s), form);

    // The site array may stand at the top level, under "feedback" as "pages", or be "feedback" itself.
    std::optional<QVariant> payload = _payload(response.body);
    if (payload && JsonRead::isObject(*payload))
        payload = payload->toMap().value(u"pages"_s);
    QList<Page> pages;
    if (!payload || !JsonRead::isArray(*payload))
        co_return pages;
    for (const QVariant &element : payload->toList()) {
        if (!JsonRead::isObject(element))
            continue;
        Page page = Page::fromJson(element.toMap());
        if (!page.id.isEmpty())
            pages.append(std::move(page));
    }
    co_return pages;
}

QCoro::Task<WebdavAccess> WebsiteService::fetchWebdavAccess(QString pageId, bool rotate)
{
    HttpForm form;
    form.append({u"pageId"_s, pageId});
    if (rotate)
        form.append({u"rotate"_s, u"1"_s});
    const HttpResponse response = co_await BaseApiService::postRequest(_uri(u"webdav_access"_s), form);

    const QVariantMap answer = requireObject(response.body);
    // The access fields may stand at the top level or under "feedback"; feedback's values win.
    QVariantMap merged = answer;
    if (const QVariant feedback = answer.value(u"feedback"_s); JsonRead::isObject(feedback)) {
        const QVariantMap inner = feedback.toMap();
        for (auto it = inner.cbegin(); it != inner.cend(); ++it)
            merged.insert(it.key(), it.value());
    }
    if (!isKo(answer) && !JsonRead::isNone(merged.value(u"host"_s)))
        co_return WebdavAccess::fromJson(merged);
    // Also a "ko" at another status than 200, and an "ok" that names no server.
    throw ApiException(feedbackText(answer).value_or(u"webdav_unavailable"_s));
}

QCoro::Task<QString> WebsiteService::updateFreeSubdomain(QString ext, QString pageId)
{
    HttpForm form;
    form.append({u"pageId"_s, pageId});
    form.append({u"domain"_s, QString()});
    form.append({u"is_custom"_s, u"0"_s});
    form.append({u"domain_ext"_s, ext});
    const HttpResponse response = co_await BaseApiService::postRequest(_uri(u"update_domain"_s), form);

    const QVariantMap answer = requireObject(response.body);
    if (isKo(answer))
        throw ApiException(feedbackText(answer).value_or(u"Domain update failed"_s));
    const QString domain = textOrEmpty(answer, u"domain"_s);
    if (domain.isEmpty())
        throw ApiException(u"Domain update failed"_s);
    co_return domain;
}
