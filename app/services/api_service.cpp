/*
 * Calls the backend for four things: the signed-in profile, a page's detail, push-token
 * registration and the first home-feed page. Each is a coroutine that answers none, false or an
 * empty feed when the status is not 200 or an exception is caught. The profile and page calls
 * carry the session's user id and login key as query parameters. Their successful answers are
 * written into ProfileStore, PageStore and the selected page. A home-feed answer for the tab asked
 * for is stored in preferences as the items' JSON text, which rawMember cuts out of the body byte
 * for byte.
 */
#include "services/api_service.h"

#include "models/errors.h"
#include "models/json_read.h"
#include "services/app_config.h"
#include "services/base_api_service.h"
#include "services/page_store.h"
#include "services/profile_store.h"
#include "services/preferences_store.h"
#include "services/session_manager.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace {

// "_uid" and "_lkey", each only when the session has it.
HttpForm sessionQuery(const Session &session)
{
    // Order is _uid then _lkey. A session with neither gives an empty query.
    HttpForm query;
    if (session.userId)
        query.append({u"_uid"_s, QString::number(*session.userId)});
    if (session.loginKey)
        query.append({u"_lkey"_s, *session.loginKey});
    return query;
}

QVariantMap requireObject(const QByteArray &body)
{
    // decodeTree may itself throw on a body that is not JSON. An array or scalar answer throws
    // FormatError here, and the callers' catch blocks turn it into none or false.
    const QVariant value = JsonRead::decodeTree(body);
    if (!JsonRead::isObject(value))
        throw FormatError(u"The answer is not a JSON object"_s);
    return value.toMap();
}

HomeFeedResponse fallbackFeed()
{
    return HomeFeedResponse{}; // no items, the tab "foryou"
}

// The text of a top-level member of a JSON object exactly as it stands in the body (the last one
// when the key repeats, as the reader keeps it), or none. The body is known to be valid JSON.
std::optional<QByteArray> rawMember(const QByteArray &body, QByteArrayView key)
{
    const qsizetype n = body.size();
    qsizetype i = 0;
    // Only the four JSON whitespace characters are skipped.
    auto skipSpace = [&] {
        while (i < n && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r'))
            ++i;
    };
    // From an opening quote to just after its closing quote.
    auto skipString = [&] {
        // A backslash skips the character after it, so an escaped quote does not end the string.
        // On an unterminated string, i ends past n.
        for (++i; i < n && body[i] != '"'; ++i)
            if (body[i] == '\\')
                ++i;
        ++i;
    };
    // To the ',' or '}' that ends a member's value.
    auto skipValue = [&] {
        // depth counts open brackets inside the value, so commas and closers of nested arrays and
        // objects are passed over. The scan stops at n if the object never closes.
        int depth = 0;
        while (i < n) {
            const char c = body[i];
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth == 0)
                    return;
                --depth;
            } else if (c == ',' && depth == 0) {
                return;
            }
            ++i;
        }
    };

    std::optional<QByteArray> found;
    skipSpace();
    // Only a body that is a JSON object has members; an array or scalar gives none.
    if (i >= n || body[i] != '{')
        return std::nullopt;
    ++i;
    while (true) {
        skipSpace();
        if (i >= n || body[i] != '"')
            break;
        const qsizetype keyStart = i + 1;
        skipString();
        // An unterminated key string has left i past the end of the body.
        if (i > n)
            return std::nullopt;
        // The name excludes both quotes and is compared as raw bytes, with escapes not decoded.
        const QByteArrayView name(body.constData() + keyStart, i - 1 - keyStart);
        skipSpace();
        if (i >= n || body[i] != ':')
            return std::nullopt;
        ++i;
        skipSpace();
        const qsizetype valueStart = i;
        skipValue();
        // found is overwritten on each match, so the last repeat wins. trimmed drops the
        // whitespace that skipValue passed before the ',' or '}'. Example: for {"a": [1,2],
        // "items": [{"x":1}] } the value scan starts at '[' and stops at the final '}' at depth 0.
        // mid gives "[{"x":1}] ", which trims to [{"x":1}].
        if (name == key)
            found = body.mid(valueStart, i - valueStart).trimmed();
        // Anything but a comma after a value ends the scan with what was found so far.
        if (i >= n || body[i] != ',')
            break;
        ++i;
    }
    return found;
}

} // namespace

QCoro::Task<std::optional<Profile>> ApiService::fetchProfileInfo()
{
    try {
        // getSession, the transport and a non-object body can all throw into the catch below,
        // which writes a console line. A non-200 status returns none without one.
        const Session session = co_await SessionManager::getSession();
        const QUrl url = BaseApiService::buildUrl(AppConfig::webHost(), u"/api/profile/info/json/"_s,
                                                  sessionQuery(session));
        const HttpResponse response = co_await BaseApiService::getRequest(url);
        if (response.statusCode != 200)
            co_return std::nullopt;
        Profile profile = Profile::fromJson(requireObject(response.body));
        // The profile is stored before it is returned, so ProfileStore already holds it when the
        // caller resumes.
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
        // pageId leads the query, followed by the session's parameters.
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
        // The detail may arrive wrapped. The first of page, info and details that is an object is
        // used, else the whole answer.
        for (const char *key : {"page", "info", "details"}) {
            const QVariant candidate = answer.value(QString::fromLatin1(key));
            if (JsonRead::isObject(candidate)) {
                data = candidate.toMap();
                break;
            }
        }
        // Page::fromJson then always sees an id. Example: answer {"info":{"title":"A"}} for pageId
        // "42" gives data {"title":"A","id":"42"}.
        if (!data.contains(u"id"_s) && !data.contains(u"page_id"_s)
            && !data.contains(u"pageId"_s))
            data.insert(u"id"_s, pageId);

        Page page = Page::fromJson(data);
        // The page is stored in PageStore first, then made the selected page. A throw from either
        // lands in the catch, and no page is returned.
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
        // Posts to the API host with no session parameters, and the platform is always sent as
        // android.
        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/profile/updateGcmId/json/"_s);
        const HttpForm form{{u"gcmid"_s, token}, {u"platform"_s, u"android"_s}};
        const HttpResponse response = co_await BaseApiService::postRequest(url, form);
        if (response.statusCode != 200) {
            qDebug().noquote() << QString(u"[FCM] registerFcmToken: unexpected status "_s
                                          + QString::number(response.statusCode));
            co_return false;
        }
        // The compare ignores case, so "OK" and "Success" pass. A missing result becomes "" and
        // gives false.
        const QString result = JsonRead::textForm(requireObject(response.body).value(u"result"_s))
                                   .value_or(QString())
                                   .toLower();
        co_return result == u"ok"_s || result == u"success"_s;
    } catch (const std::exception &e) {
        qDebug().noquote() << QString(u"[FCM] registerFcmToken error: "_s + errorText(e));
    }
    co_return false;
}

QCoro::Task<HomeFeedResponse> ApiService::fetchHomeFeed(HomeFeedRequest request)
{
    try {
        // Always the first page of 12 items. locale is sent untrimmed but only when not blank, and
        // country is trimmed and upper-cased.
        HttpForm query{{u"limit"_s, u"12"_s}, {u"skip"_s, u"0"_s}, {u"tab"_s, request.tab}};
        if (!request.locale.trimmed().isEmpty())
            query.append({u"locale"_s, request.locale});
        if (const QString country = request.country.trimmed().toUpper(); !country.isEmpty())
            query.append({u"country"_s, country});
        if (request.latitude)
            query.append({u"lat"_s, JsonRead::realText(*request.latitude)});
        if (request.longitude)
            query.append({u"lon"_s, JsonRead::realText(*request.longitude)});
        if (request.cityId && !request.cityId->trimmed().isEmpty())
            query.append({u"city_id"_s, *request.cityId});

        const QUrl url = BaseApiService::buildUrl(AppConfig::apiHost(), u"/api/subscriptions/home_feed/json"_s, query);
        const HttpResponse response = co_await BaseApiService::getRequest(url);
        if (response.statusCode != 200)
            co_return fallbackFeed();
        const QVariant decoded = JsonRead::decodeTree(response.body);
        if (!JsonRead::isObject(decoded))
            co_return fallbackFeed();
        const QVariantMap answer = decoded.toMap();
        HomeFeedResponse feed = HomeFeedResponse::fromJson(answer);

        // Only what the tab asked for is worth keeping: the backend may answer another tab instead.
        if (!feed.items.isEmpty() && feed.tabEffective == request.tab) {
            // The key uses the request's fields as given, not the trimmed and upper-cased country
            // sent above. Example: tab foryou, locale it, country IT and no city give
            // home_feed_cache_v1_foryou_it_IT_.
            const QString key = u"home_feed_cache_v1_"_s + request.tab + u'_' + request.locale + u'_' + request.country
                                + u'_' + request.cityId.value_or(QString());
            // The server's own text of items is kept. Only when rawMember finds none are the
            // decoded items written back out as JSON.
            const QByteArray items = rawMember(response.body, "items").value_or(JsonRead::write(answer.value(u"items"_s)));
            _writeFeedCache(key, items);
        }
        co_return feed;
    } catch (...) {
        // Time-out, transport failure, a body that is not JSON: the fallback answer.
    }
    co_return fallbackFeed();
}

void ApiService::_writeFeedCache(const QString &key, const QByteArray &itemsJson)
{
    try {
        // The items JSON is stored as UTF-8 text under the key, replacing any earlier value.
        PreferencesStore::instance().setString(key, QString::fromUtf8(itemsJson));
    } catch (const std::exception &e) {
        qInfo().noquote() << QString(u"Feed cache write failed: "_s + errorText(e));
    }
}
