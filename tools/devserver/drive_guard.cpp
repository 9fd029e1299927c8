#include "drive_guard.h"

#include "drive_tokens.h"
#include "http.h"

#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

constexpr qint64 socketBufferSize = 1 << 20;
constexpr qint64 highWater = 4 << 20; // stop reading one side while the other has this much unsent
constexpr int headTimeoutMs = 30'000;
constexpr int startTimeoutMs = 20'000;
constexpr int lingerMs = 2'000;

bool isReadMethod(QByteArrayView method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PROPFIND";
}

bool isProtected(const QString &path)
{
    return path == u"/"_s || path == u"/vantry"_s || path.startsWith(u"/vantry/"_s);
}

// Headers that belong to one connection and must not reach the serve.
bool isHopByHop(QByteArrayView lowerName)
{
    return lowerName == "connection" || lowerName == "keep-alive" || lowerName == "proxy-connection"
        || lowerName == "upgrade";
}

// The length of a leading "http://" or "https://", in any case; 0 when there is none.
qsizetype schemeLength(QByteArrayView text)
{
    for (QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")})
        if (text.size() >= scheme.size() && text.first(scheme.size()).toByteArray().toLower() == scheme)
            return scheme.size();
    return 0;
}

// What follows the "//" of a URL: its host (user information dropped, as the serve drops it) and
// its path ("/" when it has none).
std::pair<QByteArrayView, QByteArrayView> splitAuthority(QByteArrayView rest)
{
    const qsizetype slash = rest.indexOf('/');
    QByteArrayView authority = slash < 0 ? rest : rest.first(slash);
    if (const qsizetype at = authority.toByteArray().lastIndexOf('@'); at >= 0)
        authority = authority.sliced(at + 1);
    return {authority, slash < 0 ? QByteArrayView("/") : rest.sliced(slash)};
}

// An absolute path, percent-decoded, with empty and "." segments dropped and ".." taking one away;
// *folder tells whether it ended with "/". None when it cannot be read.
std::optional<QString> resolvePath(QByteArrayView raw, bool *folder = nullptr)
{
    const std::optional<QString> decoded = percentDecode(raw, false);
    if (!decoded || decoded->contains(QChar(0)))
        return std::nullopt;
    QStringList segments;
    for (const QString &segment : decoded->split(u'/')) {
        if (segment.isEmpty() || segment == u"."_s)
            continue;
        if (segment == u".."_s) {
            if (!segments.isEmpty())
                segments.removeLast();
            continue;
        }
        segments.append(segment);
    }
    if (folder)
        *folder = decoded->endsWith(u'/');
    return u'/' + segments.join(u'/');
}

QByteArray printable(QByteArrayView text)
{
    QByteArray out;
    for (char c : text.first(qMin<qsizetype>(text.size(), 200))) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x21 && u < 0x7f) ? c : '?';
    }
    return out;
}

} // namespace

// One client connection: its request head is read and checked, then the connection is joined
// to one of its own to the serve until the serve has answered and closed.
class GuardLink : public QObject
{
public:
    GuardLink(DriveGuard *guard, QTcpSocket *client);

    void upstreamChanged();

private:
    enum class Phase { head, waiting, connecting, piping, closing };

    void onClientData();
    bool checkHead(); // false when the link has answered by itself
    void forward();
    void connectUpstream();
    void pump(QTcpSocket *from, QTcpSocket *to);
    void unauthorized()
    {
        answer(401, "Unauthorized", "Unauthorized\n", "WWW-Authenticate: Basic realm=\"Vantry Cloud Drive\"\r\n");
    }
    void answer(int status, const QByteArray &reason, const QByteArray &text, const QByteArray &extraHeaders = {});
    void finish();

    DriveGuard *_guard;
    QTcpSocket *_client;
    QTcpSocket *_upstream = nullptr;
    QTimer _timer;
    Phase _phase = Phase::head;
    QByteArray _buffer;  // what the client sent so far
    QByteArray _method;
    QByteArray _head;    // the request line and the headers the serve gets, the client's credentials left out
    std::optional<QByteArray> _authorization;
    QByteArray _forward; // what the client sent after its head, then all that goes to the serve first
};

GuardLink::GuardLink(DriveGuard *guard, QTcpSocket *client)
    : QObject(guard)
    , _guard(guard)
    , _client(client)
{
    client->setParent(this);
    client->setReadBufferSize(socketBufferSize);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] {
        if (_phase == Phase::head)
            answer(408, "Request Timeout", "The request did not arrive in time.\n");
        else if (_phase == Phase::waiting || _phase == Phase::connecting)
            answer(503, "Service Unavailable", "The Cloud Drive is not available.\n");
        else
            finish();
    });
    connect(client, &QTcpSocket::readyRead, this, &GuardLink::onClientData);
    connect(client, &QTcpSocket::bytesWritten, this, [this] {
        if (_upstream)
            pump(_upstream, _client);
    });
    connect(client, &QTcpSocket::disconnected, this, [this] {
        _phase = Phase::closing;
        if (_upstream)
            _upstream->abort();
        finish();
    });
    _timer.start(headTimeoutMs);
    onClientData();
}

void GuardLink::finish()
{
    _phase = Phase::closing;
    _timer.stop();
    deleteLater();
}

void GuardLink::onClientData()
{
    switch (_phase) {
    case Phase::head: {
        _buffer += _client->readAll();
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (_buffer.size() > DriveGuard::maxHeadSize)
                answer(431, "Request Header Fields Too Large", "The request head is too large.\n");
            return;
        }
        if (end > DriveGuard::maxHeadSize) {
            answer(431, "Request Header Fields Too Large", "The request head is too large.\n");
            return;
        }
        if (!checkHead())
            return;
        _phase = Phase::waiting;
        _timer.start(startTimeoutMs);
        upstreamChanged();
        return;
    }
    case Phase::piping:
        pump(_client, _upstream);
        return;
    case Phase::closing:
        _client->readAll(); // dropped while our answer goes out
        return;
    case Phase::waiting:
    case Phase::connecting:
        return; // stays in the socket's buffer until the serve is there
    }
}

bool GuardLink::checkHead()
{
    const qsizetype end = _buffer.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = _buffer.first(end).split('\n');
    QByteArray forward;
    QByteArray method;
    QByteArray target;
    QByteArray host;
    std::optional<QByteArray> destination;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.contains('\r') || line.contains('\0')) {
            answer(400, "Bad Request", "Malformed request.\n");
            return false;
        }
        if (i == 0) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || parts[0].isEmpty() || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) {
                answer(400, "Bad Request", "Malformed request line.\n");
                return false;
            }
            method = parts[0];
            target = parts[1];
            _method = method;
            forward += line + "\r\n";
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t')) {
            answer(400, "Bad Request", "Malformed header line.\n");
            return false;
        }
        const QByteArray name = line.first(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "destination" || name == "authorization") {
            std::optional<QByteArray> &slot = name == "destination" ? destination : _authorization;
            if (slot) {
                answer(400, "Bad Request", "A header was sent twice.\n");
                return false;
            }
            slot = value;
            continue; // each is sent on in a form of the guard's own
        }
        if (name == "host" && host.isEmpty())
            host = value;
        if (!isHopByHop(name))
            forward += line + "\r\n";
    }

    const std::optional<QString> path = DriveGuard::cleanPath(target);
    std::optional<DriveGuard::Destination> to;
    if (destination)
        to = DriveGuard::parseDestination(*destination);
    if ((!path && target != "*") || (destination && !to)) {
        answer(400, "Bad Request", "The path cannot be read.\n");
        return false;
    }
    // The serve compares the Destination's host with the request's, taken from an absolute target
    // when there is one, and refuses a move to another server; the guard sends on a path alone, so it
    // makes that test itself.
    if (const qsizetype scheme = schemeLength(target))
        host = splitAuthority(QByteArrayView(target).sliced(scheme)).first.toByteArray();
    if (to && !to->host.isEmpty() && to->host != host) {
        answer(502, "Bad Gateway", "The destination is on another server.\n");
        return false;
    }
    if (path && !DriveGuard::allows(method, *path, to ? std::optional<QString>(to->path) : std::nullopt)) {
        std::fprintf(stderr, "devserver: drive %s: %s %s refused (read-only folder) 403\n", qPrintable(_guard->name()),
                     printable(method).constData(), printable(target).constData());
        std::fflush(stderr);
        answer(403, "Forbidden", "The vantry folder is read-only.\n");
        return false;
    }
    if (to)
        forward += "Destination: " + DriveGuard::forwardedDestination(*to) + "\r\n";
    _head = forward;
    _forward = _buffer.mid(end + 4);
    _buffer.clear();
    return true;
}

void GuardLink::upstreamChanged()
{
    if (_phase != Phase::waiting)
        return;
    switch (_guard->upstream()) {
    case DriveGuard::Upstream::none:
        unauthorized();
        return;
    case DriveGuard::Upstream::failed:
        answer(503, "Service Unavailable", "The Cloud Drive is not available.\n");
        return;
    case DriveGuard::Upstream::starting:
        return;
    case DriveGuard::Upstream::ready:
        forward();
        return;
    }
}

void GuardLink::forward()
{
    // Checked against the serve of now, so a request that waited through a rotation needs the new token.
    // The serve answers OPTIONS without credentials, and so does the guard.
    if (_method != "OPTIONS" && !_guard->accepts(_authorization)) {
        unauthorized();
        return;
    }
    _forward.prepend(_head + "Authorization: " + _guard->upstreamAuthorization() + "\r\nConnection: close\r\n\r\n");
    _head.clear();
    connectUpstream();
}

void GuardLink::connectUpstream()
{
    _phase = Phase::connecting;
    _upstream = new QTcpSocket(this);
    _upstream->setReadBufferSize(socketBufferSize);
    connect(_upstream, &QTcpSocket::connected, this, [this] {
        _phase = Phase::piping;
        _timer.stop();
        _upstream->write(_forward);
        _forward.clear();
        pump(_client, _upstream);
    });
    connect(_upstream, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (_phase == Phase::connecting)
            answer(502, "Bad Gateway", "The Cloud Drive did not answer.\n");
        else if (error != QAbstractSocket::RemoteHostClosedError)
            _client->abort();
    });
    connect(_upstream, &QTcpSocket::readyRead, this, [this] { pump(_upstream, _client); });
    connect(_upstream, &QTcpSocket::bytesWritten, this, [this] { pump(_client, _upstream); });
    connect(_upstream, &QTcpSocket::disconnected, this, [this] {
        if (_phase != Phase::piping)
            return;
        // The serve has answered and closed: hand on the rest, then close the client's side.
        _client->write(_upstream->readAll());
        _phase = Phase::closing;
        _client->disconnectFromHost();
        _timer.start(lingerMs * 5);
    });
    _upstream->connectToHost(QHostAddress::LocalHost, _guard->upstreamPort());
}

void GuardLink::pump(QTcpSocket *from, QTcpSocket *to)
{
    if (_phase != Phase::piping || !from || !to)
        return;
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < highWater)
        to->write(from->read(256 * 1024));
}

void GuardLink::answer(int status, const QByteArray &reason, const QByteArray &text, const QByteArray &extraHeaders)
{
    if (_upstream) {
        _upstream->abort();
        _upstream->deleteLater();
        _upstream = nullptr;
    }
    _phase = Phase::closing;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Length: " + QByteArray::number(text.size()) + "\r\n";
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    if (_method != "HEAD")
        out += text;
    _client->write(out);
    _client->readAll();
#ifdef Q_OS_UNIX
    // Closing with unread input would reset the connection and could discard the answer at the
    // client: stop sending once it is out, drop what still arrives, and let the client close.
    const auto shutDown = [this] {
        if (_client->bytesToWrite() == 0 && _client->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(_client->socketDescriptor()), SHUT_WR);
    };
    connect(_client, &QTcpSocket::bytesWritten, this, shutDown);
    _client->flush();
    shutDown();
    _timer.start(lingerMs);
#else
    _client->disconnectFromHost();
#endif
}

DriveGuard::DriveGuard(QString name, QObject *parent)
    : QObject(parent)
    , _name(std::move(name))
{
    connect(&_server, &QTcpServer::newConnection, this, &DriveGuard::onNewConnection);
}

DriveGuard::~DriveGuard() = default;

bool DriveGuard::listen(quint16 port)
{
    return _server.listen(QHostAddress::LocalHost, port);
}

void DriveGuard::onNewConnection()
{
    while (QTcpSocket *socket = _server.nextPendingConnection())
        _links.append(QPointer<GuardLink>(new GuardLink(this, socket)));
    _links.removeIf([](const QPointer<GuardLink> &link) { return link.isNull(); });
}

void DriveGuard::setUpstream(Upstream state, quint16 port)
{
    _upstream = state;
    _upstreamPort = port;
    _links.removeIf([](const QPointer<GuardLink> &link) { return link.isNull(); });
    const QList<QPointer<GuardLink>> links = _links;
    for (const QPointer<GuardLink> &link : links)
        if (link)
            link->upstreamChanged();
}

void DriveGuard::setAccess(QString user, QByteArray tokenDigest, QByteArray upstreamAuthorization)
{
    _user = std::move(user);
    _tokenDigest = std::move(tokenDigest);
    _upstreamAuthorization = std::move(upstreamAuthorization);
}

bool DriveGuard::accepts(const std::optional<QByteArray> &authorization) const
{
    constexpr QByteArrayView scheme("basic ");
    if (!authorization || _user.isEmpty() || _tokenDigest.isEmpty() || authorization->size() <= scheme.size()
        || authorization->first(scheme.size()).toLower() != scheme)
        return false;
    const auto result = QByteArray::fromBase64Encoding(authorization->sliced(scheme.size()),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    const QByteArray &decoded = result.decoded;
    const qsizetype colon = decoded.indexOf(':');
    if (colon < 0)
        return false;
    const bool userMatches = decoded.first(colon) == _user.toUtf8();
    const bool tokenMatches = isDriveToken(decoded.sliced(colon + 1), _tokenDigest);
    return userMatches && tokenMatches;
}

std::optional<QString> DriveGuard::cleanPath(QByteArrayView target)
{
    QByteArrayView rest = target;
    // An absolute URL: keep its path.
    if (const qsizetype scheme = schemeLength(rest))
        rest = splitAuthority(rest.sliced(scheme)).second;
    if (!rest.startsWith('/'))
        return std::nullopt;
    for (char stop : {'?', '#'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            rest = rest.first(at);
    return resolvePath(rest);
}

std::optional<DriveGuard::Destination> DriveGuard::parseDestination(QByteArrayView value)
{
    QByteArrayView rest = value;
    for (char stop : {'#', '?'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            rest = rest.first(at);
    for (char c : rest)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return std::nullopt;
    // rclone's URL reader takes a host after "//" with or without a scheme before it: so does this.
    QByteArrayView host;
    if (const qsizetype scheme = schemeLength(rest))
        std::tie(host, rest) = splitAuthority(rest.sliced(scheme));
    else if (rest.startsWith("//"))
        std::tie(host, rest) = splitAuthority(rest.sliced(2));
    else if (!rest.startsWith('/'))
        return std::nullopt; // another scheme or a relative reference: nothing a client of ours sends
    Destination out;
    out.host = host.toByteArray();
    const std::optional<QString> path = resolvePath(rest, &out.folder);
    if (!path)
        return std::nullopt;
    out.path = *path;
    out.folder = out.folder && out.path != u"/"_s;
    return out;
}

QByteArray DriveGuard::forwardedDestination(const Destination &destination)
{
    return QUrl::toPercentEncoding(destination.path, "/") + (destination.folder ? "/" : "");
}

bool DriveGuard::allows(QByteArrayView method, const QString &path, const std::optional<QString> &destination)
{
    if (destination && isProtected(*destination))
        return false;
    if (isReadMethod(method))
        return true;
    // A copy only reads its source, so the docs may be copied out; everything else writes its target.
    if (method == "COPY")
        return true;
    return !isProtected(path);
}

} // namespace devserver
