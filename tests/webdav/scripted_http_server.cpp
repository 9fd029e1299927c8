#include "scripted_http_server.h"

#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

ScriptedHttpServer::ScriptedHttpServer(Script script, QObject *parent) : QObject(parent), _script(std::move(script))
{
    connect(&_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
    _server.listen(QHostAddress::LocalHost, 0);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QString ScriptedHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(_server.serverPort());
}

ScriptedHttpServer::Response ScriptedHttpServer::multistatus(const QByteArray &responses, int status)
{
    Response r;
    r.status = status;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
    r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">" + responses
        + "</D:multistatus>\n";
    return r;
}

namespace {

// The kernel's queues of one TCP connection of this machine, as /proc/net/tcp lists them
// ("sl local rem st tx_queue:rx_queue ...", addresses and numbers in hexadecimal).
struct Queues
{
    bool found = false;
    qint64 unsent = 0;
    qint64 unread = 0;
};

QByteArray hexAddress(quint16 port)
{
    return "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

// For example, a queue field of "00000000:00000010" gives unsent 0 and unread 16. found stays
// false when no row matches both ports or the field has no colon.
Queues queuesOf(quint16 localPort, quint16 remotePort)
{
    Queues out;
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return out;
    const QByteArray local = hexAddress(localPort);
    const QByteArray remote = hexAddress(remotePort);
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields.at(1) != local || fields.at(2) != remote)
            continue;
        const qsizetype colon = fields.at(4).indexOf(':');
        out.found = colon > 0;
        out.unsent = fields.at(4).left(colon).toLongLong(nullptr, 16);
        out.unread = fields.at(4).mid(colon + 1).toLongLong(nullptr, 16);
        break;
    }
    return out;
}

} // namespace

// Both ends live on this machine: our row, found with the ports in our order, gives what is still
// unsent. The client's row, found with the ports swapped, gives what it has not read. The result
// is true only when at least one socket was answered and every answered socket is drained.
bool ScriptedHttpServer::clientsReadEverything() const
{
    bool answered = false;
    for (QTcpSocket *socket : findChildren<QTcpSocket *>()) {
        if (!socket->property("answered").toBool())
            continue;
        answered = true;
        const Queues ours = queuesOf(socket->localPort(), socket->peerPort());
        const Queues theirs = queuesOf(socket->peerPort(), socket->localPort());
        if (socket->bytesToWrite() > 0 || !ours.found || !theirs.found || ours.unsent > 0 || theirs.unread > 0)
            return false;
    }
    return answered;
}

void ScriptedHttpServer::closeConnections()
{
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
}

void ScriptedHttpServer::onConnection()
{
    // Drains every pending connection; parenting to this lets findChildren reach the sockets, and
    // on disconnect the socket's buffer is dropped.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadable(QTcpSocket *socket)
{
    // A buffer per socket, because one request may arrive over several reads, and the loop handles
    // several requests that arrive in one read.
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Only Content-Length framing is read; without the header the body is taken as empty.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The body is incomplete, so the buffer is kept and the next readyRead continues parsing.
        if (buffer.size() < headEnd + 4 + length)
            return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        _requests.append(request);
        answer(socket, request);
    }
}

void ScriptedHttpServer::answer(QTcpSocket *socket, const Request &request)
{
    // Without a script, every request gets 404 with no body.
    const Response r = _script ? _script(request) : Response{404, {}, {}};
    // stall sends nothing, and the connection stays open until the client or closeConnections()
    // ends it.
    if (r.stall)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " Scripted\r\nConnection: close\r\n";
    for (const auto &[name, value] : r.headers)
        head += name + ": " + value + "\r\n";
    // announce lets the head claim a length other than the body actually sent.
    if (r.pieces > 1)
        head += "Transfer-Encoding: chunked\r\n\r\n";
    else
        head += "Content-Length: " + QByteArray::number(r.announce >= 0 ? r.announce : r.body.size()) + "\r\n\r\n";
    socket->write(head);
    socket->setProperty("answered", true);
    if (r.stallBody)
        return;
    if (r.stream >= 0) {
        // Keeps about a megabyte queued, so that a stream of any length costs the server little.
        auto left = std::make_shared<qint64>(r.stream);
        // The body is written over and over until stream bytes have gone; for example, stream 2500
        // with a 1000-byte body writes 1000, 1000 and 500. Writing pauses while a mebibyte is
        // queued and resumes on bytesWritten.
        auto pump = [socket, left, body = r.body] {
            while (*left > 0 && socket->bytesToWrite() < (qint64(1) << 20)) {
                const QByteArray piece = body.left(qsizetype(qMin<qint64>(*left, body.size())));
                socket->write(piece);
                *left -= piece.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
        return;
    }
    if (r.cutBody) {
        socket->write(r.body.left(r.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    if (r.pieces <= 1) {
        socket->write(r.body);
        socket->disconnectFromHost();
        return;
    }
    // Pieces a few milliseconds apart, so that the client gets them in separate reads.
    const qsizetype size = (r.body.size() + r.pieces - 1) / r.pieces;
    // The socket may be deleted on disconnect before a timer fires, so each timer checks it first.
    QPointer<QTcpSocket> guard(socket);
    for (int i = 0; i <= r.pieces; ++i) {
        const QByteArray piece = r.body.mid(i * size, size);
        QTimer::singleShot(5 * i, socket, [guard, piece, last = (i == r.pieces)] {
            if (!guard)
                return;
            if (!piece.isEmpty())
                guard->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
            if (last) {
                guard->write("0\r\n\r\n");
                guard->disconnectFromHost();
            }
        });
    }
}
