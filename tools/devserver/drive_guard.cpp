#include "drive_guard.h"

#include "http.h"

#include <QTcpSocket>
#include <QTimer>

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
    void connectUpstream();
    void pump(QTcpSocket *from, QTcpSocket *to);
    void answer(int status, const QByteArray &reason, const QByteArray &text, const QByteArray &extraHeaders = {});
    void finish();

    DriveGuard *_guard;
    QTcpSocket *_client;
    QTcpSocket *_upstream = nullptr;
    QTimer _timer;
    Phase _phase = Phase::head;
    QByteArray _buffer;  // what the client sent so far
    QByteArray _forward; // the head as the serve gets it, then whatever followed it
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
            forward += line + "\r\n";
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.first(colon).contains(' ') || line.first(colon).contains('\t')) {
            answer(400, "Bad Request", "Malformed header line.\n");
            return false;
        }
        const QByteArray name = line.first(colon).toLower();
        if (name == "destination") {
            if (destination) {
                answer(400, "Bad Request", "More than one Destination.\n");
                return false;
            }
            destination = line.mid(colon + 1).trimmed();
        }
        if (!isHopByHop(name))
            forward += line + "\r\n";
    }

    const std::optional<QString> path = DriveGuard::cleanPath(target);
    std::optional<QString> destinationPath;
    if (destination)
        destinationPath = DriveGuard::cleanPath(*destination);
    if ((!path && target != "*") || (destination && !destinationPath)) {
        answer(400, "Bad Request", "The path cannot be read.\n");
        return false;
    }
    if (path && !DriveGuard::allows(method, *path, destinationPath)) {
        std::fprintf(stderr, "devserver: drive %s: %s %s refused (read-only folder) 403\n", qPrintable(_guard->name()),
                     printable(method).constData(), printable(target).constData());
        std::fflush(stderr);
        answer(403, "Forbidden", "The vantry folder is read-only.\n");
        return false;
    }
    _forward = forward + "Connection: close\r\n\r\n" + _buffer.mid(end + 4);
    _buffer.clear();
    return true;
}

void GuardLink::upstreamChanged()
{
    if (_phase != Phase::waiting)
        return;
    switch (_guard->upstream()) {
    case DriveGuard::Upstream::none:
        answer(401, "Unauthorized", "Unauthorized\n", "WWW-Authenticate: Basic realm=\"Vantry Cloud Drive\"\r\n");
        return;
    case DriveGuard::Upstream::failed:
        answer(503, "Service Unavailable", "The Cloud Drive is not available.\n");
        return;
    case DriveGuard::Upstream::starting:
        return;
    case DriveGuard::Upstream::ready:
        connectUpstream();
        return;
    }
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

std::optional<QString> DriveGuard::cleanPath(QByteArrayView target)
{
    QByteArrayView rest = target;
    // An absolute URL (as Destination carries it): keep its path.
    for (QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
        if (rest.size() >= scheme.size() && rest.first(scheme.size()).toByteArray().toLower() == scheme) {
            rest = rest.sliced(scheme.size());
            const qsizetype slash = rest.indexOf('/');
            rest = slash < 0 ? QByteArrayView("/") : rest.sliced(slash);
            break;
        }
    }
    if (!rest.startsWith('/'))
        return std::nullopt;
    for (char stop : {'?', '#'})
        if (const qsizetype at = rest.indexOf(stop); at >= 0)
            rest = rest.first(at);
    const std::optional<QString> decoded = percentDecode(rest, false);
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
    return u'/' + segments.join(u'/');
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
