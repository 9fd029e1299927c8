/*
 * Sets up and talks to rclone's remote-control HTTP endpoint for one mount. create() picks a
 * loopback port and random credentials, addTo() hands them to the rclone process through its
 * environment, and toJson() with fromJson() carries them between runs. call() posts an empty JSON
 * body to a command path with Basic authentication and yields the answer object, or none on
 * time-out, error or a non-object answer; pid(), cacheStats(), pendingUploads() and quit() each
 * read one such answer.
 */
#include "services/rclone_control.h"
#include "services/reply_wait.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

QString randomText(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    // For example, 9 random bytes give 12 Base64url characters and 24 give 32, with no padding to
    // drop since both are multiples of 3.
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

quint16 freeLocalPort()
{
    QTcpServer probe;
    // Port 0 asks the system for any free port; if listening fails, serverPort() gives 0 and the
    // control is not valid.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

RcloneControl RcloneControl::create()
{
    RcloneControl control;
    control._port = freeLocalPort();
    control._user = u"zuno-"_s + randomText(9);
    control._password = randomText(24);
    return control;
}

void RcloneControl::addTo(QProcessEnvironment &environment) const
{
    environment.insert(u"RCLONE_RC"_s, u"true"_s);
    environment.insert(u"RCLONE_RC_ADDR"_s, u"127.0.0.1:%1"_s.arg(_port));
    environment.insert(u"RCLONE_RC_USER"_s, _user);
    environment.insert(u"RCLONE_RC_PASS"_s, _password);
}

QJsonObject RcloneControl::toJson() const
{
    return {{u"port"_s, int(_port)}, {u"user"_s, _user}, {u"password"_s, _password}};
}

RcloneControl RcloneControl::fromJson(const QJsonObject &json)
{
    RcloneControl control;
    const int port = json.value(u"port"_s).toInt();
    // A missing or out-of-range port, such as 70000, becomes 0, so isValid() is false and call()
    // returns none without a request.
    control._port = port > 0 && port < 65536 ? quint16(port) : 0;
    control._user = json.value(u"user"_s).toString();
    control._password = json.value(u"password"_s).toString();
    return control;
}

QCoro::Task<std::optional<QJsonObject>> RcloneControl::call(QString command, std::chrono::milliseconds deadline) const
{
    if (!isValid())
        co_return std::nullopt;
    LaterPointer<QNetworkAccessManager> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy); // the endpoint is on this machine
    QNetworkRequest request(QUrl(u"http://127.0.0.1:%1/%2"_s.arg(_port).arg(command)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // Redirects are not followed, so the request and its credentials are sent only to the loopback
    // endpoint.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Authorization", "Basic " + (_user + u':' + _password).toUtf8().toBase64());
    LaterPointer<QNetworkReply> reply(manager->post(request, QByteArrayLiteral("{}")));
    // On time-out the reply is aborted; the reply and manager are deleted later from the event
    // loop.
    const bool finished = co_await qCoro(reply.get()).waitForFinished(deadline);
    if (!finished) {
        reply->abort();
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const QJsonDocument answer = QJsonDocument::fromJson(reply->readAll());
    if (!answer.isObject())
        co_return std::nullopt;
    co_return answer.object();
}

QCoro::Task<std::optional<qint64>> RcloneControl::pid() const
{
    const std::optional<QJsonObject> answer = co_await call(u"core/pid"_s);
    if (!answer || !answer->value(u"pid"_s).isDouble())
        co_return std::nullopt;
    // JSON numbers arrive as doubles; the pid is converted back to an integer.
    co_return qint64(answer->value(u"pid"_s).toDouble());
}

QCoro::Task<std::optional<RcloneControl::CacheStats>> RcloneControl::cacheStats() const
{
    const std::optional<QJsonObject> answer = co_await call(u"vfs/stats"_s);
    if (!answer)
        co_return std::nullopt;
    const QJsonObject cache = answer->value(u"diskCache"_s).toObject();
    // Without a disk cache nothing is held back for a later upload.
    if (cache.isEmpty())
        co_return CacheStats{};
    // For example, 2 queued plus 1 in progress gives 3 uploads; a missing count reads as 0 and a
    // missing pathMeta as empty text.
    co_return CacheStats{cache.value(u"uploadsQueued"_s).toInt() + cache.value(u"uploadsInProgress"_s).toInt(),
                         cache.value(u"pathMeta"_s).toString()};
}

QCoro::Task<std::optional<int>> RcloneControl::pendingUploads() const
{
    const std::optional<CacheStats> stats = co_await cacheStats();
    if (!stats)
        co_return std::nullopt;
    co_return stats->uploads;
}

QCoro::Task<bool> RcloneControl::quit() const
{
    const std::optional<QJsonObject> answer = co_await call(u"core/quit"_s);
    // Any JSON object answer counts as taken, whatever it holds.
    co_return answer.has_value();
}
