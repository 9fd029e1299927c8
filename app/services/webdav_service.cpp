#include "services/webdav_service.h"
#include "services/app_config.h"
#include "services/base_api_service.h"
#include "services/download_buffer.h"
#include "services/preferences_store.h"
#include "services/reply_wait.h"
#include "services/secure_storage.h"
#include "services/upload_source.h"
#include "services/webdav_multistatus.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString keyUrl = u"webdav_url"_s;
const QString keyUser = u"webdav_user"_s;
const QString keyPass = u"webdav_pass"_s;
const QString keyPageId = u"webdav_page_id"_s;
const QString keyLabel = u"webdav_label"_s;
const QString keySandbox = u"webdav_is_sandbox"_s;
const QString keySandboxFiles = u"webdav_sandbox_files"_s;

// What came back from one request.
struct Outcome
{
    std::optional<int> status; // none: no answer (not sent, refused, timed out before the status line)
    QString error;             // the transport failure's text, when there was one
    bool bodyBroken = false;   // answered, but the body did not arrive whole
    bool stopped = false;      // ended by its caller before it was done
    QByteArray location;       // the Location header, when there was one
};

// What one operation accepts and how its failures read, as its row of the operation table says.
struct DavRule
{
    QList<int> accepted;
    QString failed;         // before the transport failure's text
    QString refused;        // an unaccepted status, as %1
    QString rejected = {};  // 401 and 403, where they have a text of their own
    QList<int> withBody = {}; // accepted statuses whose body must arrive whole
};

const DavRule connectRule{{200, 207}, u"Cloud Drive unreachable: "_s, u"Cloud Drive answered %1."_s,
                          u"Cloud Drive rejected these credentials. Generate a new token and try again."_s};
const DavRule listRule{{200, 207}, u"Could not read folder: "_s, u"Server answered %1."_s,
                       u"The Cloud Drive token is no longer valid."_s, {200, 207}};
const DavRule deleteRule{{200, 204, 404}, u"Delete failed: "_s, u"Delete failed (%1)."_s};
const DavRule downloadRule{{200, 404}, u"Download failed: "_s, u"Download failed (%1)."_s, {}, {200}};
const DavRule uploadRule{{200, 201, 204}, u"Upload failed: "_s, u"Upload failed (%1)."_s};
const DavRule createFolderRule{{201, 405}, u"Could not create folder: "_s, u"Could not create folder (%1)."_s};

// The one place an outcome becomes the operation's result: the accepted status, or the exception.
int verdict(const DavRule &rule, const Outcome &outcome)
{
    if (!outcome.status)
        throw WebDAVException(rule.failed + outcome.error);
    const int status = *outcome.status;
    if (!rule.rejected.isEmpty() && (status == 401 || status == 403))
        throw WebDAVException(rule.rejected);
    if (!rule.accepted.contains(status))
        throw WebDAVException(rule.refused.arg(status));
    if (outcome.bodyBroken && rule.withBody.contains(status))
        throw WebDAVException(rule.failed + outcome.error);
    return status;
}

// Basic credentials travel with every request: never in the clear to another machine.
void requireSafeAddress(const QString &address)
{
    const QUrl url(address);
    if (!BaseApiService::isSecureAddress(url))
        throw WebDAVException(u"The Cloud Drive address must use https: "_s + BaseApiService::withoutQuery(url));
}

// One request on an HTTP client of its own: no connection is shared or kept, redirects are not
// followed (Qt would re-send a redirected DELETE as GET), and only our own Authorization header is
// sent: no QAuthenticator ever answers a 401, since it would encode the password as Latin-1.
class DavRequest
{
public:
    DavRequest(const QUrl &url, const QByteArray &authorization) : _manager(new QNetworkAccessManager), _request(url)
    {
        _request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        _request.setRawHeader("Authorization", authorization);
    }

    DavRequest(const DavRequest &) = delete;
    DavRequest &operator=(const DavRequest &) = delete;

    void setHeader(const QByteArray &name, const QByteArray &value) { _request.setRawHeader(name, value); }
    // A total deadline: Qt's own transfer time-out only counts inactivity.
    void setDeadline(std::chrono::milliseconds deadline) { _deadline = deadline; }
    // A transfer that fails once nothing moves for this long; zero: none.
    void setInactivityLimit(std::chrono::milliseconds limit) { _idleLimit = limit; }
    // The body is not wanted: the request ends as soon as the status line is in.
    void stopAtStatus() { _stopAtStatus = true; }
    // A PUT's body of length bytes, read from here as it goes out (the caller keeps the device).
    void setUploadDevice(QIODevice *device, qint64 length)
    {
        _device = device;
        _request.setHeader(QNetworkRequest::ContentLengthHeader, length);
        _request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    }
    // The request ends, as stopped, once scope is destroyed (none: it runs to its end).
    void stopWhenGone(QObject *scope)
    {
        _scope = scope;
        _scoped = scope != nullptr;
    }
    // Gets the body piece by piece as it arrives, with the answer's status.
    void setBodySink(std::function<void(QNetworkReply &, int)> sink) { _sink = std::move(sink); }

    QCoro::Task<Outcome> send(QByteArray verb, std::optional<QByteArray> body = std::nullopt)
    {
        Outcome outcome;
        if (_scoped && !_scope) {
            outcome.stopped = true;
            co_return outcome;
        }
        if (!_request.url().isValid()) {
            outcome.error = _request.url().errorString();
            co_return outcome;
        }
        QNetworkReply *reply = nullptr;
        if (verb == "GET")
            reply = _manager->get(_request);
        else if (verb == "HEAD")
            reply = _manager->head(_request);
        else if (verb == "PUT" && _device)
            reply = _manager->put(_request, _device);
        else if (verb == "PUT")
            reply = _manager->put(_request, body.value_or(QByteArray())); // shares the bytes, no copy
        else if (verb == "DELETE")
            reply = _manager->deleteResource(_request);
        else if (body)
            reply = _manager->sendCustomRequest(_request, verb, *body);
        else
            reply = _manager->sendCustomRequest(_request, verb);

        const LaterPointer<ReplyWait> wait = ReplyWait::watch(reply);
        ReplyWait *w = wait.get();
        wait->setDeadline(_deadline);
        wait->setInactivityLimit(_idleLimit);
        if (_stopAtStatus)
            wait->setHeadHandler([w](QNetworkReply &, int) { w->stop(); });
        if (_sink)
            wait->setBodySink([this, w](QNetworkReply &r) { _sink(r, *w->status()); });
        bool stopped = false;
        QMetaObject::Connection scopeGone;
        if (_scope)
            scopeGone = QObject::connect(_scope, &QObject::destroyed, w, [w, &stopped] {
                stopped = true;
                w->stop();
            });
        const ReplyWait::End end = co_await wait->wait();
        QObject::disconnect(scopeGone);

        outcome.status = wait->status();
        outcome.location = reply->rawHeader("Location");
        if (stopped) {
            outcome.stopped = true;
            outcome.bodyBroken = true;
        } else if (end == ReplyWait::End::stalled) {
            outcome.error = u"The Cloud Drive did not respond for %1 s."_s.arg(double(_idleLimit.count()) / 1000.0);
            outcome.bodyBroken = true;
        } else if (end == ReplyWait::End::timedOut) {
            outcome.error = u"No answer within %1 s."_s.arg(double(_deadline.count()) / 1000.0);
            outcome.bodyBroken = true;
        } else if (!wait->failure().isEmpty()) {
            outcome.error = wait->failure();
            outcome.bodyBroken = true;
        } else if (!outcome.status) {
            outcome.error = reply->errorString();
        } else if (end == ReplyWait::End::stopped) {
            // stopped on purpose at the status line
        } else if (wait->transportFailed()) {
            outcome.error = reply->errorString();
            outcome.bodyBroken = true;
        } else if (wait->cutShort()) {
            outcome.error = u"The connection closed before the whole answer arrived."_s;
            outcome.bodyBroken = true;
        }
        co_return outcome;
    }

private:
    // Goes later: an unfinished reply (aborted by its wait) and its connection go with it.
    LaterPointer<QNetworkAccessManager> _manager;
    QNetworkRequest _request;
    std::function<void(QNetworkReply &, int)> _sink;
    std::chrono::milliseconds _deadline{0};
    std::chrono::milliseconds _idleLimit{0};
    QIODevice *_device = nullptr;
    QPointer<QObject> _scope;
    bool _scoped = false;
    bool _stopAtStatus = false;
};

// Hands a multistatus answer to its reader as it arrives, through one small buffer that stays in
// the cache (the answer itself is never held whole); the body of any other status is dropped.
// Reading Qt's blocks themselves (read(qint64) hands over a block without a copy when it is the
// only one) measured slower: several blocks are often waiting, and Qt then copies them all into
// a new allocation, whose pages are fresh. At most a slice is read per turn of the event loop: what
// Qt buffered while the UI thread was busy (up to its read-ahead of 4 MiB) took up to 20 ms at once.
void feed(QNetworkReply &reply, int status, WebDAVXml::DocumentReader &reader)
{
    if (status != 200 && status != 207) {
        reply.readAll();
        return;
    }
    constexpr qint64 slice = qint64(1) << 20;
    static thread_local QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (qint64 taken = 0; taken < slice;) {
        const qint64 got = reply.read(piece.data(), piece.size());
        if (got <= 0)
            return;
        reader.addData(QByteArrayView(piece.constData(), got));
        taken += got;
    }
}

const QByteArray versionQuery =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
    "<D:getetag/><D:getlastmodified/><D:getcontentlength/></D:prop></D:propfind>"_ba;

// The version of the file the server has at url now, from a depth-0 PROPFIND: every WebDAV server
// names the time and the size there, and all but nginx's dav-ext the ETag (Apache the one its
// If-Match compares). A missing file is a version too. Anything but a clear answer fails by the
// rule of the operation that asks.
QCoro::Task<WebDAVFileVersion> fetchVersion(QUrl url, QByteArray authorization, DavRule rule,
                                            QObject *stopWith = nullptr)
{
    DavRequest request(url, authorization);
    request.setHeader("Depth", "0");
    // lighttpd refuses a PROPFIND body without its type (415).
    request.setHeader("Content-Type", "application/xml; charset=utf-8");
    request.setInactivityLimit(AppConfig::webdavInactivityLimit());
    request.stopWhenGone(stopWith);
    WebDAVXml::PropertyReader reader({u"getetag"_s, u"getlastmodified"_s, u"getcontentlength"_s});
    request.setBodySink([&reader](QNetworkReply &reply, int status) { feed(reply, status, reader); });
    const Outcome outcome = co_await request.send("PROPFIND", versionQuery);
    if (outcome.stopped)
        throw WebDAVCancelled();
    WebDAVFileVersion version;
    if (outcome.status == 404)
        co_return version;
    const DavRule versionRule{{200, 207}, rule.failed, rule.refused, {}, {200, 207}};
    verdict(versionRule, outcome);
    reader.finish();
    version.exists = true;
    version.etag = reader.value(u"getetag"_s).value_or(QString()).toUtf8();
    if (const std::optional<QString> modified = reader.value(u"getlastmodified"_s))
        version.modified = WebDAVXml::parseHttpDate(QStringView(*modified)).value_or(QDateTime());
    bool known = false;
    const qint64 size = reader.value(u"getcontentlength"_s).value_or(QString()).toLongLong(&known, 10);
    if (known && size >= 0)
        version.size = size;
    co_return version;
}

// The GET of a download: the bytes, or none for 404. maxBytes >= 0: a larger file fails with
// WebDAVTooLarge before its bytes pile up. A silent server ends it after the inactivity limit.
QCoro::Task<std::optional<QByteArray>> getFile(QUrl url, QByteArray authorization, qint64 maxBytes, QObject *stopWith)
{
    DavRequest request(url, authorization);
    request.setInactivityLimit(AppConfig::webdavInactivityLimit());
    request.stopWhenGone(stopWith);
    DownloadBuffer body;
    bool tooLarge = false;
    request.setBodySink([&body, &tooLarge, maxBytes](QNetworkReply &reply, int status) {
        if (status != 200) {
            reply.readAll();
            return;
        }
        const qint64 announced = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (maxBytes >= 0) {
            if (announced > maxBytes || body.size() + reply.bytesAvailable() > maxBytes) {
                tooLarge = true;
                throw WebDAVTooLarge(); // stops the transfer
            }
            // Within the bound the head's word is safe to take: the bytes land once, never moved.
            body.expect(announced);
        }
        body.readFrom(reply, announced);
    });
    const Outcome outcome = co_await request.send("GET");
    if (outcome.stopped)
        throw WebDAVCancelled();
    if (tooLarge)
        throw WebDAVTooLarge();
    if (verdict(downloadRule, outcome) == 404)
        co_return std::nullopt;
    co_return body.take();
}

// A redirect to the same path with "/" appended (the escapes compared decoded: Apache writes them
// in lower case).
bool isSlashRedirect(const QUrl &url, const QByteArray &location)
{
    if (location.isEmpty())
        return false;
    const QUrl target = url.resolved(QUrl::fromEncoded(location));
    return target.isValid() && !target.hasQuery()
           && target.path(QUrl::FullyDecoded) == url.path(QUrl::FullyDecoded) + u'/';
}

// The conditions that let a server that honours them refuse a save over a newer version itself.
void setPreconditions(DavRequest &request, const WebDAVFileVersion &expected)
{
    if (!expected.exists)
        request.setHeader("If-None-Match", "*");
    else if (expected.hasStrongEtag())
        request.setHeader("If-Match", expected.etag);
}

// Saves a tested connection: the secret first, then the plain keys in one write (which also drops
// a password an older build left in the plain preferences). A failed write of the plain keys puts
// the previous secret back, so the stores keep the previous connection.
QCoro::Task<void> saveConnection(QString url, QString username, QString token, QString pageId, QString label)
{
    std::optional<QString> previousSecret = co_await SecureStorage::read(keyPass);
    if (!previousSecret && PreferencesStore::instance().containsKey(keyPass))
        previousSecret = PreferencesStore::instance().getString(keyPass); // put back moved, as a read would
    co_await SecureStorage::write(keyPass, token);
    std::exception_ptr failure;
    try {
        PreferencesStore::instance().setStrings(
            {{keyUrl, url}, {keyUser, username}, {keyPageId, pageId}, {keyLabel, label}}, {keyPass});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    try {
        if (previousSecret)
            co_await SecureStorage::write(keyPass, *previousSecret);
        else
            co_await SecureStorage::remove(keyPass);
    } catch (const std::exception &) {
        // The first failure is the one to report.
    }
    std::rethrow_exception(failure);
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
        prefs.remove(QStringList{keySandbox, keySandboxFiles});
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
    PreferencesStore::instance().remove(QStringList{keyUrl, keyUser});
    co_await SecureEntry::remove(keyPass);
    PreferencesStore::instance().remove(QStringList{keyPageId, keyLabel});
}

QCoro::Task<bool> WebDAVService::connect(QString url, QString username, QString token, QString label,
                                         QString pageId)
{
    if (!url.endsWith(u'/'))
        url += u'/';
    requireSafeAddress(url);
    DavRequest request(QUrl(url), _basicAuth(username, token).toLatin1());
    request.setHeader("Depth", "0");
    request.setHeader("Content-Type", "application/xml");
    request.setDeadline(_connectTimeout);
    request.stopAtStatus();
    const Outcome outcome = co_await request.send("PROPFIND");
    verdict(connectRule, outcome);

    co_await saveConnection(url, username, token, pageId, label);
    // All five at once, once the stores hold them: no reader sees half a connection, and a failed
    // save leaves the previous connection in memory as on disk.
    _host = url;
    _username = username;
    _token = token;
    _pageId = pageId;
    _label = label;
    co_return true;
}

QCoro::Task<QList<WebDAVItem>> WebDAVService::listItems(QString path)
{
    _requireConnection();
    DavRequest request(_resolve(path), _authHeaders());
    request.setHeader("Depth", "1");
    // Parsed as it arrives; nothing leaves the reader before the whole document has been read.
    WebDAVXml::ListingReader listing(path);
    request.setBodySink([&listing](QNetworkReply &reply, int status) { feed(reply, status, listing); });
    const Outcome outcome = co_await request.send("PROPFIND");
    verdict(listRule, outcome);
    listing.finish();
    co_return listing.takeItems();
}

QCoro::Task<std::optional<WebDAVQuota>> WebDAVService::fetchQuota()
{
    if (!isConnected() || !BaseApiService::isSecureAddress(QUrl(*_host)))
        co_return std::nullopt;
    try {
        DavRequest request(QUrl(*_host), _authHeaders());
        request.setHeader("Depth", "0");
        request.setHeader("Content-Type", "application/xml; charset=utf-8");
        // Bounds the whole exchange: the quota must never hold the dashboard up.
        request.setDeadline(_quotaTimeout);
        WebDAVXml::PropertyReader reader({u"quota-used-bytes"_s, u"quota-available-bytes"_s});
        request.setBodySink([&reader](QNetworkReply &reply, int status) { feed(reply, status, reader); });
        const Outcome outcome = co_await request.send(
            "PROPFIND",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:propfind xmlns:D=\"DAV:\"><D:prop>"
            "<D:quota-used-bytes/><D:quota-available-bytes/></D:prop></D:propfind>"_ba);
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
    verdict(deleteRule, outcome);
}

QCoro::Task<std::optional<QByteArray>> WebDAVService::downloadFile(QString path)
{
    _requireConnection();
    co_return co_await getFile(_resolve(path), _authHeaders(), -1, nullptr);
}

QCoro::Task<WebDAVService::Download> WebDAVService::downloadVersioned(QString path, qint64 maxBytes,
                                                                     QObject *stopWith)
{
    _requireConnection();
    const QUrl url = _resolve(path);
    const QByteArray authorization = _authHeaders();
    const QPointer<QObject> scope(stopWith);
    Download download;
    // The version first: a change made between the two requests then shows as one at the save.
    download.version = co_await fetchVersion(url, authorization, downloadRule, stopWith);
    if (stopWith && !scope)
        throw WebDAVCancelled();
    download.bytes = co_await getFile(url, authorization, maxBytes, scope.data());
    co_return download;
}

QUrl WebDAVService::_uploadTarget(QString folder, const QString &name) const
{
    _requireConnection();
    _requireWritable(folder);
    if (isHidden(name))
        throw WebDAVException(u"Names starting with a dot are reserved."_s);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return _resolve(folder + name);
}

QCoro::Task<void> WebDAVService::uploadFile(QString folder, QString name, QByteArray bytes,
                                            std::optional<WebDAVFileVersion> expected)
{
    const QUrl url = _uploadTarget(folder, name);
    const QByteArray authorization = _authHeaders();
    DavRequest request(url, authorization);
    request.setHeader("Content-Type", "application/octet-stream");
    if (expected) {
        // A save over a version (the editor's) is waited for in front of the merchant: a silent
        // server ends it. A plain upload waits as long as the server takes to store the file.
        request.setInactivityLimit(AppConfig::webdavInactivityLimit());
        // Not every server honours the conditions below (rclone serve and nginx ignore them):
        // the file is looked at first, and the conditions cover the moment in between.
        const WebDAVFileVersion now = co_await fetchVersion(url, authorization, uploadRule);
        if (!expected->sameAs(now))
            throw WebDAVConflict();
        setPreconditions(request, *expected);
    }
    const Outcome outcome = co_await request.send("PUT", std::move(bytes));
    if (expected && outcome.status == 412)
        throw WebDAVConflict();
    verdict(uploadRule, outcome);
}

QCoro::Task<void> WebDAVService::uploadFile(QString folder, QString name, UploadSource &source)
{
    DavRequest request(_uploadTarget(folder, name), _authHeaders());
    request.setHeader("Content-Type", "application/octet-stream");
    request.setUploadDevice(&source, source.length());
    const Outcome outcome = co_await request.send("PUT");
    // Its length went out with the head: what changed since can only be refused, never sent.
    if (source.changed())
        throw WebDAVException(u"The file changed while it was uploading."_s);
    verdict(uploadRule, outcome);
}

QCoro::Task<void> WebDAVService::createFolder(QString parent, QString name)
{
    _requireConnection();
    _requireWritable(parent);
    if (isHidden(name))
        throw WebDAVException(u"Names starting with a dot are reserved."_s);
    if (!parent.endsWith(u'/'))
        parent += u'/';
    const QUrl url = _resolve(parent + name);
    DavRequest request(url, _authHeaders());
    const Outcome outcome = co_await request.send("MKCOL");
    // Apache's mod_dir sends the request for an existing folder to the folder's own form with "/".
    if (outcome.status == 301 && isSlashRedirect(url, outcome.location))
        co_return;
    verdict(createFolderRule, outcome);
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
    requireSafeAddress(*_host); // a restored address is held to the rule of connect
}

void WebDAVService::checkAddress(const QString &address)
{
    requireSafeAddress(address);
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

