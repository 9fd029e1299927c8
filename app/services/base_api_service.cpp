/*
 * Sends the backend's GET and form POST requests through one shared QNetworkAccessManager. Both
 * public paths first refuse any address that is not https (or plain http to this machine). They
 * then build the default headers, let caller headers and then the session's UID and LKEY replace
 * same-named ones, and hand everything to send, which enforces a total deadline and a size cap
 * while the reply streams in. postRequest also turns a status-200 JSON envelope whose result is
 * "ko" into ApiException.
 */
#include "services/base_api_service.h"

#include "models/json_read.h"
#include "services/reply_wait.h"
#include "services/session_manager.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Changed only by setTimeoutsForTesting; each request reads them afresh through getTimeout and
// postTimeout.
std::chrono::milliseconds g_getTimeout = BaseApiService::defaultGetTimeout;
std::chrono::milliseconds g_postTimeout = BaseApiService::defaultPostTimeout;

// Replaces the first header whose name matches case-insensitively, keeping its position, or else
// appends at the end; a later duplicate of the same name is left as it is.
void setHeader(HttpHeaders &headers, const QString &name, const QString &value)
{
    for (auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    }
    headers.append({name, value});
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Session headers, the login key and passwords travel with every request: never in the clear
// to another machine.
void checkSendable(const QUrl &uri)
{
    if (!uri.isValid() || uri.host().isEmpty())
        throw HttpException(u"Invalid request address: "_s + BaseApiService::withoutQuery(uri));
    if (!BaseApiService::isSecureAddress(uri))
        throw HttpException(u"Refusing to send a request without https: "_s + BaseApiService::withoutQuery(uri));
}

// With the 32 MiB cap, maxAnswerBytes >> 20 gives 32, so the text reads "larger than 32 MiB".
QString tooLarge()
{
    return u"The answer is larger than %1 MiB."_s.arg(BaseApiService::maxAnswerBytes >> 20);
}

// A line break in a value would start a header of its own.
void checkHeaderValue(const QString &name, const QString &value)
{
    for (const QChar c : value) {
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            throw HttpException(u"Invalid character in request header "_s + name);
    }
    if (name.isEmpty() || name.contains(u':') || name.contains(u'\r')
        || name.contains(u'\n') || name.contains(u' '))
        throw HttpException(u"Invalid request header name"_s);
}

// Whole seconds print as seconds: 12000 ms gives "12 s", while 1500 ms gives "1500 ms".
QString durationText(std::chrono::milliseconds timeout)
{
    if (timeout.count() % 1000 == 0)
        return QString::number(timeout.count() / 1000) + u" s"_s;
    return QString::number(timeout.count()) + u" ms"_s;
}

// Qt's error texts may quote the whole address; keep the query (login key) out of them.
QString withoutAddressQuery(QString message, const QUrl &uri)
{
    if (!uri.hasQuery())
        return message;
    const QString bare = BaseApiService::withoutQuery(uri);
    // Whole-address forms are replaced first so they become the bare address; only then is the
    // query alone, in each of its encodings, cut from whatever text remains.
    for (const QString &form : {uri.toString(QUrl::FullyEncoded), uri.toString(), uri.toDisplayString()})
        message.replace(form, bare);
    for (const QString &query : {uri.query(QUrl::FullyEncoded), uri.query(QUrl::PrettyDecoded), uri.query(QUrl::FullyDecoded)})
        if (!query.isEmpty())
            message.replace(query, QString());
    return message;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpHeaders BaseApiService::getDefaultHeaders(const QUrl &uri)
{
    return {
        {u"X-Requested-With"_s, u"XMLHttpRequest"_s},
        {u"Referer"_s, uri.scheme() + u"://"_s + uri.host() + u'/'},
        {u"Content-Type"_s, u"application/x-www-form-urlencoded"_s},
    };
}

QCoro::Task<HttpHeaders> BaseApiService::withSessionHeaders(HttpHeaders headers)
{
    // Read afresh for every request, so a sign-in or sign-out counts from the next request on.
    const Session session = co_await SessionManager::getSession();
    if (session.userId)
        setHeader(headers, u"UID"_s, QString::number(*session.userId));
    if (session.loginKey)
        setHeader(headers, u"LKEY"_s, *session.loginKey);
    co_return headers;
}

QCoro::Task<HttpResponse> BaseApiService::getRequest(QUrl uri)
{
    checkSendable(uri);
    HttpHeaders headers = co_await withSessionHeaders(getDefaultHeaders(uri));
    co_return co_await send(uri, "GET"_ba, {}, std::move(headers), getTimeout());
}

QCoro::Task<HttpResponse> BaseApiService::postRequest(QUrl uri, HttpForm form, HttpHeaders extraHeaders)
{
    checkSendable(uri);
    HttpHeaders headers = getDefaultHeaders(uri);
    // Caller headers replace defaults of the same name, such as another Content-Type; the session
    // step runs after, so UID and LKEY from the session replace any the caller gave.
    for (const auto &[name, value] : extraHeaders)
        setHeader(headers, name, value);
    headers = co_await withSessionHeaders(std::move(headers));

    HttpResponse response = co_await send(uri, "POST"_ba, encodeForm(form), std::move(headers),
                                          postTimeout());
    if (response.statusCode != 200)
        co_return response;

    QVariant decoded;
    try {
        decoded = JsonRead::decodeTree(response.body);
    } catch (const std::exception &) {
        co_return response; // not JSON: the caller decides
    }
    if (!JsonRead::isObject(decoded))
        co_return response;
    const QVariantMap envelope = decoded.toMap();
    // Any result other than the text "ko" returns the response; a "ko" envelope throws, carrying
    // its feedback text when textForm finds one.
    if (JsonRead::textForm(envelope.value(u"result"_s)) != u"ko"_s)
        co_return response;
    if (const std::optional<QString> feedback = JsonRead::textForm(envelope.value(u"feedback"_s)))
        throw ApiException(*feedback);
    throw ApiException();
}

QCoro::Task<HttpResponse> BaseApiService::send(QUrl uri, QByteArray verb, QByteArray body, HttpHeaders headers,
                                               std::chrono::milliseconds timeout)
{
    QNetworkRequest request(uri);
    // A redirect re-sends every header, login key and password included: only within the same origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    for (const auto &[name, value] : headers) {
        // Checked before the request is handed to the manager, so a bad header throws with nothing
        // sent.
        checkHeaderValue(name, value);
        request.setRawHeader(name.toLatin1(), value.toUtf8());
    }

    QNetworkAccessManager &nam = client();
    const LaterPointer<ReplyWait> wait = ReplyWait::watch(verb == "GET" ? nam.get(request) : nam.post(request, body));
    ReplyWait *w = wait.get();
    wait->setDeadline(timeout);
    // Never more than the cap in memory, whatever the head announces or the peer streams.
    QByteArray answer;
    // A declared Content-Length over the cap stops the reply before any of its body is read.
    wait->setHeadHandler([w](QNetworkReply &reply, int) {
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxAnswerBytes)
            w->stop(tooLarge());
    });
    wait->setBodySink([w, &answer](QNetworkReply &reply) {
        // Reads no more than the room left under the cap: with cap minus 100 bytes held and 300
        // available it takes 100, sees 200 still waiting and stops the reply.
        answer += reply.read(qMin(reply.bytesAvailable(), maxAnswerBytes - answer.size()));
        if (reply.bytesAvailable() > 0)
            w->stop(tooLarge());
    });
    const ReplyWait::End end = co_await wait->wait();
    QNetworkReply &reply = wait->reply();

    // A deadline is reported as a timeout first; a stop message such as the size limit comes
    // before the reply's own error text.
    if (end == ReplyWait::End::timedOut)
        throw HttpTimeoutException(u"Request timed out after "_s + durationText(timeout));
    if (!wait->failure().isEmpty())
        throw HttpException(wait->failure());
    const std::optional<int> status = wait->status();
    if (!status || wait->transportFailed())
        throw HttpException(withoutAddressQuery(reply.errorString(), uri));
    if (wait->cutShort())
        throw HttpException(u"The connection closed before the whole answer arrived."_s);

    HttpResponse response;
    response.statusCode = *status;
    response.body = std::move(answer);
    response.headers = reply.rawHeaderPairs();
    response.url = uri;
    co_return response;
}

QUrl BaseApiService::buildUrl(const QString &base, const QString &path, const HttpForm &query)
{
    QUrl url(base + path);
    // encodeForm has already percent-encoded the query, so StrictMode takes it as given; an empty
    // query leaves any query in base + path untouched.
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodeForm(query)), QUrl::StrictMode);
    return url;
}

QByteArray BaseApiService::encodeForm(const HttpForm &form)
{
    QByteArray out;
    for (const auto &[key, value] : form) {
        if (!out.isEmpty())
            out += '&';
        // Key and value are percent-encoded as UTF-8: ("a b", "x&y") becomes "a%20b=x%26y", and
        // fields join with '&' in the given order.
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

bool BaseApiService::isSecureAddress(const QUrl &uri)
{
    if (!uri.isValid() || uri.host().isEmpty())
        return false;
    const QString scheme = uri.scheme().toLower();
    return scheme == u"https"_s || (scheme == u"http"_s && isLoopbackHost(uri.host()));
}

QString BaseApiService::withoutQuery(const QUrl &uri)
{
    // User info is removed as well, so a password in the address never reaches a message.
    return uri.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

std::chrono::milliseconds BaseApiService::getTimeout()
{
    return g_getTimeout;
}

std::chrono::milliseconds BaseApiService::postTimeout()
{
    return g_postTimeout;
}

void BaseApiService::setTimeoutsForTesting(std::chrono::milliseconds get, std::chrono::milliseconds post)
{
    // Any value of zero or below restores the default, not only zero.
    g_getTimeout = get.count() > 0 ? get : defaultGetTimeout;
    g_postTimeout = post.count() > 0 ? post : defaultPostTimeout;
}

QNetworkAccessManager &BaseApiService::client()
{
    // QPointer turns null when the manager is deleted, for instance with the application that owns
    // it, and the next call then makes a new one.
    static QPointer<QNetworkAccessManager> shared;
    if (!shared)
        shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}
