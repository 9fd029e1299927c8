#include "services/webdav_service.h"
#include "services/preferences_store.h"
#include "services/secure_storage.h"
#include "services/webdav_multistatus.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14; older kernels refuse it, which costs nothing
#endif
#endif

using namespace Qt::StringLiterals;

namespace {

const QString keyUrl = u"webdav_url"_s;
const QString keyUser = u"webdav_user"_s;
const QString keyPass = u"webdav_pass"_s;
const QString keyPageId = u"webdav_page_id"_s;
const QString keyLabel = u"webdav_label"_s;
const QString keySandbox = u"webdav_is_sandbox"_s;
const QString keySandboxFiles = u"webdav_sandbox_files"_s;

// Ends the wait of one request, from the event loop, never from inside a signal of the reply.
class RequestEnd : public QObject
{
    Q_OBJECT

signals:
    void ended();
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// What came back from one request.
struct Outcome
{
    std::optional<int> status; // none: no answer (not sent, refused, timed out before the status line)
    QString error;             // the transport failure's text, when there was one
    bool bodyBroken = false;   // answered, but the body did not arrive whole
};

constexpr qint64 readBufferSize = 1 << 20;

// A large block that is about to be filled: backed by huge pages and faulted in with one call,
// instead of one page fault per 4 KiB while the body streams in (costly on virtual machines).
void adviseLargeBuffer(QByteArray &buffer)
{
#ifdef Q_OS_LINUX
    const auto begin = quintptr(buffer.data());
    const auto end = begin + quintptr(buffer.capacity());
    auto range = [begin, end](quintptr align) {
        const quintptr first = (begin + align - 1) & ~(align - 1);
        const quintptr last = end & ~(align - 1);
        return std::pair{reinterpret_cast<void *>(first), last > first ? std::size_t(last - first) : 0};
    };
    if (const auto [at, size] = range(quintptr(2) << 20); size)
        ::madvise(at, size, MADV_HUGEPAGE);
    if (const auto [at, size] = range(4096); size)
        ::madvise(at, size, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(buffer);
#endif
}

// Qt's error codes for an HTTP status (content and server errors) are answers, not transport failures.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    return code != 0 && !(code >= 201 && code <= 299) && !(code >= 401 && code <= 499);
}

// One request on an HTTP client of its own: no connection is shared or kept, redirects are not
// followed (Qt would re-send a redirected DELETE as GET), and only our own Authorization header is
// sent: no QAuthenticator ever answers a 401, since it would encode the password as Latin-1.
class DavRequest
{
public:
    DavRequest(const QUrl &url, const QByteArray &authorization)
        : _manager(new QNetworkAccessManager), _request(url), _context(std::make_unique<QObject>())
    {
        _request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        _request.setRawHeader("Authorization", authorization);
    }

    // The client goes with deleteLater and takes an unfinished reply (and its connection) with it.
    ~DavRequest() = default;

    DavRequest(const DavRequest &) = delete;
    DavRequest &operator=(const DavRequest &) = delete;

    void setHeader(const QByteArray &name, const QByteArray &value) { _request.setRawHeader(name, value); }
    // A total deadline: Qt's own transfer time-out only counts inactivity.
    void setDeadline(std::chrono::milliseconds deadline) { _deadline = deadline; }
    // The body is not wanted: the request ends as soon as the status line is in.
    void stopAtStatus() { _stopAtStatus = true; }
    // Gets the body piece by piece as it arrives, with the answer's status.
    void setBodySink(std::function<void(QNetworkReply &, int)> sink) { _sink = std::move(sink); }

    QCoro::Task<Outcome> send(QByteArray verb, std::optional<QByteArray> body = std::nullopt)
    {
        Outcome outcome;
        const QUrl url = _request.url();
        if (!url.isValid()) {
            outcome.error = url.errorString();
            co_return outcome;
        }
        if (verb == "GET")
            _reply = _manager->get(_request);
        else if (verb == "PUT")
            _reply = _manager->put(_request, body.value_or(QByteArray())); // shares the bytes, no copy
        else if (verb == "DELETE")
            _reply = _manager->deleteResource(_request);
        else if (body)
            _reply = _manager->sendCustomRequest(_request, verb, *body);
        else
            _reply = _manager->sendCustomRequest(_request, verb);

        QNetworkReply *reply = _reply;
        // Aborting a reply whose error is already set loses its finished signal (Qt 6.4), so the
        // wait ends on a signal of ours, and a reply we stop waiting for dies with its client.
        RequestEnd *end = _end.get();
        auto stop = [this, end] {
            if (_ended)
                return;
            _ended = true;
            QMetaObject::invokeMethod(end, &RequestEnd::ended, Qt::QueuedConnection);
        };
        QObject::connect(reply, &QNetworkReply::finished, _context.get(), stop);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, _context.get(), [this, reply, stop] {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!status.isValid() || _status)
                return;
            _status = status.toInt();
            if (_stopAtStatus)
                stop();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, _context.get(), [this, reply] { deliver(*reply); });
        if (_deadline.count() > 0) {
            auto *timer = new QTimer(_context.get());
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, _context.get(), [this, stop] {
                if (!_ended)
                    _timedOut = true;
                stop();
            });
            timer->start(_deadline);
        }

        co_await qCoro(end, &RequestEnd::ended);
        if (reply->isFinished() && !_stopAtStatus && !_timedOut)
            deliver(*reply);
        _context.reset(); // nothing more reaches us from this reply

        if (!_status) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid())
                _status = status.toInt();
        }
        outcome.status = _status;
        if (_timedOut) {
            outcome.error = u"No answer within %1 s."_s.arg(double(_deadline.count()) / 1000.0);
            outcome.bodyBroken = true;
        } else if (!_status) {
            outcome.error = reply->errorString();
        } else if (!_stopAtStatus && isTransportError(reply->error())) {
            outcome.error = reply->errorString();
            outcome.bodyBroken = true;
        } else if (!_stopAtStatus && isCutShort(*reply)) {
            // Qt 6.4 now and then reports a body cut off by a closed connection as complete.
            outcome.error = u"The connection closed before the whole answer arrived."_s;
            outcome.bodyBroken = true;
        }
        co_return outcome;
    }

private:
    bool isCutShort(QNetworkReply &reply) const
    {
        const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
        const QByteArray coding = reply.rawHeader("Content-Encoding").trimmed().toLower();
        if (!length.isValid() || (!coding.isEmpty() && coding != "identity"))
            return false;
        return _received < length.toLongLong();
    }

    void deliver(QNetworkReply &reply)
    {
        if (!reply.bytesAvailable())
            return;
        const qint64 before = reply.bytesAvailable();
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (_sink && status.isValid())
            _sink(reply, status.toInt());
        else
            reply.readAll(); // nothing wants it; do not let it pile up
        _received += before - reply.bytesAvailable();
    }

    std::unique_ptr<QNetworkAccessManager, DeleteLater> _manager;
    QNetworkRequest _request;
    std::unique_ptr<QObject> _context;
    // Deleted later: the coroutine resumes inside its signal and may end before the signal returns.
    std::unique_ptr<RequestEnd, DeleteLater> _end{new RequestEnd};
    QNetworkReply *_reply = nullptr;
    std::function<void(QNetworkReply &, int)> _sink;
    std::chrono::milliseconds _deadline{0};
    std::optional<int> _status;
    bool _stopAtStatus = false;
    bool _timedOut = false;
    bool _ended = false;
    qint64 _received = 0;
};

QString statusText(int status)
{
    return QString::number(status);
}

} // namespace

WebDAVService &WebDAVService::instance()
{
    static WebDAVService service;
    return service;
}

std::optional<QString> WebDAVService::remotePath() const
{
    if (!_username)
        return std::nullopt;
    return u"sites/"_s + *_username + u'/';
}

void WebDAVService::setTimeoutsForTesting(std::chrono::milliseconds connect, std::chrono::milliseconds quota)
{
    _connectTimeout = connect;
    _quotaTimeout = quota;
}

QCoro::Task<void> WebDAVService::init()
{
    const std::optional<QString> host = PreferencesStore::instance().getString(keyUrl);
    const std::optional<QString> username = PreferencesStore::instance().getString(keyUser);
    const std::optional<QString> pageId = PreferencesStore::instance().getString(keyPageId);
    const std::optional<QString> label = PreferencesStore::instance().getString(keyLabel);
    const std::optional<QString> token = co_await SecureEntry::read(keyPass);
    _host = host;
    _username = username;
    _token = token;
    _pageId = pageId;
    _label = label;

    PreferencesStore &prefs = PreferencesStore::instance();
    if (prefs.containsKey(keySandbox)) {
        const bool sandbox = prefs.getBool(keySandbox).value_or(false);
        prefs.remove(keySandbox);
        prefs.remove(keySandboxFiles);
        if (sandbox)
            co_await logout();
    }
}

QCoro::Task<void> WebDAVService::logout()
{
    _host.reset();
    _username.reset();
    _token.reset();
    _pageId.reset();
    _label.reset();
    PreferencesStore::instance().remove(keyUrl);
    PreferencesStore::instance().remove(keyUser);
    co_await SecureEntry::remove(keyPass);
    PreferencesStore::instance().remove(keyPageId);
    PreferencesStore::instance().remove(keyLabel);
}

QCoro::Task<bool> WebDAVService::connect(QString url, QString username, QString token, QString label,
                                         QString pageId)
{
    if (!url.endsWith(u'/'))
        url += u'/';
    DavRequest request(QUrl(url), _basicAuth(username, token).toLatin1());
    request.setHeader("Depth", "0");
    request.setHeader("Content-Type", "application/xml");
    request.setDeadline(_connectTimeout);
    request.stopAtStatus();
    const Outcome outcome = co_await request.send("PROPFIND");
    if (!outcome.status)
        throw WebDAVException(u"Cloud Drive unreachable: "_s + outcome.error);
    const int status = *outcome.status;
    if (status == 401 || status == 403)
        throw WebDAVException(u"Cloud Drive rejected these credentials. Generate a new token and try again."_s);
    if (status != 200 && status != 207)
        throw WebDAVException(u"Cloud Drive answered "_s + statusText(status) + u'.');

    // All five at once, before the first write, so no reader sees half a connection.
    _host = url;
    _username = username;
    _token = token;
    _pageId = pageId;
    _label = label;
    PreferencesStore::instance().setString(keyUrl, url);
    PreferencesStore::instance().setString(keyUser, username);
    co_await SecureEntry::write(keyPass, token);
    PreferencesStore::instance().setString(keyPageId, pageId);
    PreferencesStore::instance().setString(keyLabel, label);
    co_return true;
}

QCoro::Task<QList<WebDAVItem>> WebDAVService::listItems(QString path)
{
    _requireConnection();
    DavRequest request(_resolve(path), _authHeaders());
    request.setHeader("Depth", "1");
    // Parsed as it arrives; nothing leaves the reader before the whole document has been read.
    WebDAVXml::ListingReader listing(path);
    request.setBodySink([&listing](QNetworkReply &reply, int status) {
        const QByteArray piece = reply.readAll();
        if (status == 200 || status == 207)
            listing.addData(piece);
    });
    const Outcome outcome = co_await request.send("PROPFIND");
    if (!outcome.status)
        throw WebDAVException(u"Could not read folder: "_s + outcome.error);
    const int status = *outcome.status;
    if (status == 401 || status == 403)
        throw WebDAVException(u"The Cloud Drive token is no longer valid."_s);
    if (status != 200 && status != 207)
        throw WebDAVException(u"Server answered "_s + statusText(status) + u'.');
    if (outcome.bodyBroken)
        throw WebDAVException(u"Could not read folder: "_s + outcome.error);
    listing.finish();
    co_return listing.takeItems();
}

QCoro::Task<std::optional<WebDAVQuota>> WebDAVService::fetchQuota()
{
    if (!isConnected())
        co_return std::nullopt;
    try {
        DavRequest request(QUrl(*_host), _authHeaders());
        request.setHeader("Depth", "0");
        request.setHeader("Content-Type", "application/xml; charset=utf-8");
        // Bounds the whole exchange: the quota must never hold the dashboard up.
        request.setDeadline(_quotaTimeout);
        WebDAVXml::PropertyReader reader({u"quota-used-bytes"_s, u"quota-available-bytes"_s});
        request.setBodySink([&reader](QNetworkReply &reply, int status) {
            const QByteArray piece = reply.readAll();
            if (status == 200 || status == 207)
                reader.addData(piece);
        });
        const Outcome outcome = co_await request.send(
            "PROPFIND",
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
                              "<D:quota-used-bytes/><D:quota-available-bytes/></D:prop></D:propfind>"));
        if (!outcome.status || (*outcome.status != 200 && *outcome.status != 207) || outcome.bodyBroken)
            co_return std::nullopt;
        reader.finish();
        const std::optional<QString> used = reader.value(u"quota-used-bytes"_s);
        if (!used)
            co_return std::nullopt;
        bool ok = false;
        const qint64 usedBytes = used->toLongLong(&ok, 10);
        if (!ok)
            co_return std::nullopt;
        co_return WebDAVQuota(usedBytes);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> WebDAVService::deleteItem(QString path)
{
    _requireConnection();
    _requireWritable(path);
    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && pieces.last().startsWith(u'.'))
        throw WebDAVException(u"System files cannot be deleted."_s);
    DavRequest request(_resolve(path), _authHeaders());
    const Outcome outcome = co_await request.send("DELETE");
    if (!outcome.status)
        throw WebDAVException(u"Delete failed: "_s + outcome.error);
    const int status = *outcome.status;
    if (status != 200 && status != 204 && status != 404)
        throw WebDAVException(u"Delete failed ("_s + statusText(status) + u")."_s);
}

QCoro::Task<std::optional<QByteArray>> WebDAVService::downloadFile(QString path)
{
    _requireConnection();
    DavRequest request(_resolve(path), _authHeaders());
    QByteArray bytes;
    bool sized = false;
    request.setBodySink([&bytes, &sized](QNetworkReply &reply, int status) {
        if (status != 200) {
            reply.readAll();
            return;
        }
        if (!sized) {
            sized = true;
            // One block of the announced size, filled in place: no regrowth, no extra copy.
            const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (length > (qint64(1) << 20) && length <= (qint64(1) << 31)) {
                bytes.reserve(length);
                adviseLargeBuffer(bytes);
            }
        }
        const qsizetype at = bytes.size();
        const qint64 available = reply.bytesAvailable();
        bytes.resize(at + available);
        const qint64 got = reply.read(bytes.data() + at, available);
        bytes.resize(at + qMax<qint64>(got, 0));
    });
    const Outcome outcome = co_await request.send("GET");
    if (!outcome.status)
        throw WebDAVException(u"Download failed: "_s + outcome.error);
    const int status = *outcome.status;
    if (status == 404)
        co_return std::nullopt;
    if (status != 200)
        throw WebDAVException(u"Download failed ("_s + statusText(status) + u")."_s);
    if (outcome.bodyBroken) // a cut-off file must not pass for the file
        throw WebDAVException(u"Download failed: "_s + outcome.error);
    co_return bytes;
}

QCoro::Task<void> WebDAVService::uploadFile(QString folder, QString name, QByteArray bytes)
{
    _requireConnection();
    _requireWritable(folder);
    if (isHidden(name))
        throw WebDAVException(u"Names starting with a dot are reserved."_s);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    DavRequest request(_resolve(folder + name), _authHeaders());
    request.setHeader("Content-Type", "application/octet-stream");
    const Outcome outcome = co_await request.send("PUT", std::move(bytes));
    if (!outcome.status)
        throw WebDAVException(u"Upload failed: "_s + outcome.error);
    const int status = *outcome.status;
    if (status != 200 && status != 201 && status != 204)
        throw WebDAVException(u"Upload failed ("_s + statusText(status) + u")."_s);
}

QCoro::Task<void> WebDAVService::createFolder(QString parent, QString name)
{
    _requireConnection();
    _requireWritable(parent);
    if (isHidden(name))
        throw WebDAVException(u"Names starting with a dot are reserved."_s);
    if (!parent.endsWith(u'/'))
        parent += u'/';
    DavRequest request(_resolve(parent + name), _authHeaders());
    const Outcome outcome = co_await request.send("MKCOL");
    if (!outcome.status)
        throw WebDAVException(u"Could not create folder: "_s + outcome.error);
    const int status = *outcome.status;
    if (status != 201 && status != 405)
        throw WebDAVException(u"Could not create folder ("_s + statusText(status) + u")."_s);
}

bool WebDAVService::isHidden(const QString &name)
{
    return name.startsWith(u'.');
}

bool WebDAVService::isReadOnlyPath(const QString &path)
{
    const QString p = path.startsWith(u'/') ? path : u'/' + path;
    return p == u"/vantry" || p.startsWith(u"/vantry/");
}

QString WebDAVService::_basicAuth(const QString &user, const QString &password)
{
    return u"Basic "_s + QString::fromLatin1((user + u':' + password).toUtf8().toBase64());
}

QUrl WebDAVService::_resolve(const QString &path) const
{
    const QString rest = path.startsWith(u'/') ? path.mid(1) : path;
    // "#" and "?" are escaped as well: a file name holding them must not cut the path into a
    // fragment or a query, which would address (and delete or overwrite) another file.
    const QByteArray encoded = QUrl::toPercentEncoding(rest, "!$&'()*+,-./:;=_~@");
    return QUrl(_host.value_or(QString()) + QString::fromLatin1(encoded), QUrl::StrictMode);
}

void WebDAVService::_requireConnection() const
{
    if (!isConnected())
        throw WebDAVException(u"No Cloud Drive connected."_s);
}

void WebDAVService::_requireWritable(const QString &path)
{
    if (isReadOnlyPath(path))
        throw WebDAVException(u"The /vantry folder is the read-only platform documentation."_s);
}

QByteArray WebDAVService::_authHeaders() const
{
    return _basicAuth(_username.value_or(QString()), _token.value_or(QString())).toLatin1();
}

#include "webdav_service.moc"
