/*
 * Runs an HTTP/1.1 server over raw QTcpSockets, with every answer scripted by the test.
 * onNewConnection tracks each socket in _buffers. onReadyRead gathers its bytes until the head and
 * the Content-Length body have arrived, then records the request. respond picks the answer through
 * responseFor and sends it in the way its mode calls for. A socket leaves _buffers when it
 * disconnects, and the destructor deletes any still open. clientsReadEverything compares the two
 * ends' kernel queues through /proc/net/tcp.
 */
#include "test_http_server.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Only the first header with the name counts; later duplicates are ignored.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<std::pair<QString, QString>> RecordedRequest::decodeUrlEncoded(const QByteArray &text)
{
    QList<std::pair<QString, QString>> out;
    // Without this check, splitting empty text would give one empty pair instead of none.
    if (text.isEmpty())
        return out;
    for (QByteArray part : text.split('&')) {
        // "+" becomes a blank before percent decoding, so "q=a+b%2Bc" decodes to "a b+c". A part
        // without "=", such as "b" in "a=1&b", gives ("b", "").
        part.replace('+', ' ');
        const qsizetype eq = part.indexOf('=');
        const QByteArray key = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

QList<std::pair<QString, QString>> RecordedRequest::queryItems() const
{
    return decodeUrlEncoded(rawQuery);
}

QList<std::pair<QString, QString>> RecordedRequest::formFields() const
{
    return decodeUrlEncoded(body);
}

ScriptedResponse ScriptedResponse::json(const QByteArray &body, int status)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json; charset=utf-8"));
    return r;
}

ScriptedResponse ScriptedResponse::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    ScriptedResponse r;
    r.status = status;
    r.body = body;
    r.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", contentType));
    return r;
}

ScriptedResponse ScriptedResponse::stream(const QByteArray &piece, qint64 bytes, qint64 announced)
{
    ScriptedResponse r;
    r.mode = Mode::Stream;
    r.body = piece;
    r.streamBytes = bytes;
    r.announcedLength = announced;
    r.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    return r;
}

ScriptedResponse ScriptedResponse::stall()
{
    ScriptedResponse r;
    r.mode = Mode::Stall;
    return r;
}

ScriptedResponse ScriptedResponse::drop()
{
    ScriptedResponse r;
    r.mode = Mode::Drop;
    return r;
}

ScriptedResponse ScriptedResponse::delayed(int delayMs, const QByteArray &body, int status)
{
    // Built on json, so it carries the JSON content type as well.
    ScriptedResponse r = json(body, status);
    r.delayMs = delayMs;
    return r;
}

ScriptedResponse ScriptedResponse::trickle(const QByteArray &body, int intervalMs)
{
    // Uses json's default status of 200.
    ScriptedResponse r = json(body);
    r.mode = Mode::Trickle;
    r.trickleIntervalMs = intervalMs;
    return r;
}

TestHttpServer::TestHttpServer(QObject *parent) : QObject(parent)
{
    _default = ScriptedResponse::json("{}", 404);
    connect(&_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

TestHttpServer::~TestHttpServer()
{
    // Sockets still open (a stalled answer) must not call back into a half-destroyed server.
    const QList<QTcpSocket *> open = _buffers.keys();
    _buffers.clear();
    for (QTcpSocket *socket : open) {
        socket->disconnect(this);
        delete socket;
    }
    _server.close();
}

bool TestHttpServer::start()
{
    // Port 0 lets the system choose a free port, which port() reports from then on. Before start
    // it reports 0.
    return _server.listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const
{
    return _server.serverPort();
}

QString TestHttpServer::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(port());
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void TestHttpServer::setHandler(Handler handler)
{
    _handler = std::move(handler);
}

void TestHttpServer::enqueue(ScriptedResponse response)
{
    _queue.append(std::move(response));
}

void TestHttpServer::setResponseForPath(const QString &path, ScriptedResponse response)
{
    _byPath.insert(path, std::move(response));
}

void TestHttpServer::setDefaultResponse(ScriptedResponse response)
{
    _default = std::move(response);
}

RecordedRequest TestHttpServer::lastRequest() const
{
    return _requests.isEmpty() ? RecordedRequest() : _requests.constLast();
}

void TestHttpServer::reset()
{
    // Held answers and connections already open are left as they are.
    _requests.clear();
    _queue.clear();
    _byPath.clear();
    _handler = {};
    _default = ScriptedResponse::json("{}", 404);
}

int TestHttpServer::openConnections() const
{
    // Stalled, held and still-streaming connections all count until they disconnect.
    return int(_buffers.size());
}

void TestHttpServer::closeConnections()
{
    // Iterates over a copy of the keys, because closing can remove a socket from _buffers through
    // its disconnected handler.
    const QList<QTcpSocket *> open = _buffers.keys();
    for (QTcpSocket *socket : open)
        socket->abort();
}

namespace {

// The kernel's queues of one TCP connection of this machine, as /proc/net/tcp lists them
// ("sl local rem st tx_queue:rx_queue ...", addresses and numbers in hexadecimal).
struct Queues
{
    // Whether a line for the connection was found at all; the file is missing off Linux.
    bool found = false;
    // tx_queue: bytes this end has sent that the peer has not yet acknowledged.
    qint64 unsent = 0;
    // rx_queue: bytes that have arrived at this end and have not yet been read.
    qint64 unread = 0;
};

QByteArray hexAddress(quint16 port)
{
    return "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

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
        // simplified() folds runs of blanks into one, so field 1 is the local address, field 2 the
        // remote address and field 4 "tx:rx".
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5 || fields.at(1) != local || fields.at(2) != remote)
            continue;
        const qsizetype colon = fields.at(4).indexOf(':');
        // A field with no colon, or one that starts with a colon, counts as not found.
        out.found = colon > 0;
        out.unsent = fields.at(4).left(colon).toLongLong(nullptr, 16);
        out.unread = fields.at(4).mid(colon + 1).toLongLong(nullptr, 16);
        break;
    }
    return out;
}

} // namespace

bool TestHttpServer::clientsReadEverything() const
{
    bool answered = false;
    for (auto it = _buffers.cbegin(); it != _buffers.cend(); ++it) {
        const QTcpSocket *socket = it.key();
        if (!socket->property("answered").toBool())
            continue;
        answered = true;
        const Queues ours = queuesOf(socket->localPort(), socket->peerPort());
        // Both ends are on this machine, so the client's own entry is the same line with the ports
        // swapped.
        const Queues theirs = queuesOf(socket->peerPort(), socket->localPort());
        // Fails if data is still in Qt's buffer or in our kernel send queue, if the client has not
        // read everything, or if either entry is missing.
        if (socket->bytesToWrite() > 0 || !ours.found || !theirs.found || ours.unsent > 0 || theirs.unread > 0)
            return false;
    }
    // False when no socket has been answered yet, or when none is open.
    return answered;
}

void TestHttpServer::onNewConnection()
{
    // One newConnection signal can stand for several pending sockets, so the loop takes them all.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            _headSignalled.remove(socket);
            // deleteLater, because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    auto it = _buffers.find(socket);
    // Ignores a readyRead that arrives after the socket has left _buffers.
    if (it == _buffers.end())
        return;
    it->append(socket->readAll());

    // One request per connection: every answer closes it.
    QByteArray &buffer = *it;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Splitting on "\n" leaves each "\r" behind; the trimmed() calls below remove it.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    // headEnd + 2 keeps the last header line's "\r\n" and drops the blank line after it.
    request.head = buffer.left(headEnd + 2);
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    // A body is only read when Content-Length gives its size; without that header the body is
    // empty.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The head is parsed again on every read while the body is still arriving, but the signal goes
    // out only once per socket.
    if (!_headSignalled.value(socket)) {
        _headSignalled.insert(socket, true);
        Q_EMIT requestHeadReceived(request.method, request.target);
    }
    // Example: with headEnd at 100 and Content-Length 20, the request is complete at 124 bytes.
    if (buffer.size() < headEnd + 4 + contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Any bytes after the body are discarded along with the buffer.
    buffer.clear();

    const qsizetype q = request.target.indexOf('?');
    request.hasQuery = q >= 0;
    request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
    // Only the path is percent-decoded: "/a%20b?x=%41" gives the path "/a b" and the raw query
    // "x=%41".
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? request.target : request.target.left(q)));

    _requests.append(request);
    Q_EMIT requestReceived();
    respond(socket, request);
}

ScriptedResponse TestHttpServer::responseFor(const RecordedRequest &request)
{
    if (_handler)
        return _handler(request);
    if (!_queue.isEmpty())
        return _queue.takeFirst();
    if (auto it = _byPath.constFind(request.path); it != _byPath.constEnd())
        return *it;
    return _default;
}

QByteArray TestHttpServer::head(const ScriptedResponse &response, qint64 contentLength, bool chunked)
{
    // With no reason set, the status line reads, for example, "HTTP/1.1 404 Scripted".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? QByteArray("Scripted") : response.reason) + "\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    if (contentLength >= 0)
        out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    if (chunked)
        out += "Transfer-Encoding: chunked\r\n";
    // Every answer closes the connection, which is why each connection carries only one request.
    out += "Connection: close\r\n\r\n";
    return out;
}

void TestHttpServer::releaseHeld()
{
    // The list is emptied before sending, so a send held during this loop waits for the next call.
    const QList<std::function<void()>> held = std::exchange(_held, {});
    for (const auto &send : held)
        send();
}

void TestHttpServer::respond(QTcpSocket *socket, const RecordedRequest &request)
{
    const ScriptedResponse response = responseFor(request);
    // The guard lets deferred sends, including held ones that have no context object, skip a
    // socket that has since been deleted.
    QPointer<QTcpSocket> guard(socket);
    // clientsReadEverything only looks at sockets marked here; HeadOnly, Cut, Trickle and Stream
    // all count as answered.
    socket->setProperty("answered", response.mode != ScriptedResponse::Mode::Stall
                                        && response.mode != ScriptedResponse::Mode::Drop);
    switch (response.mode) {
    case ScriptedResponse::Mode::Stall:
        // The socket stays open until the client gives up or closeConnections is called.
        return;
    case ScriptedResponse::Mode::Drop:
        socket->abort();
        return;
    case ScriptedResponse::Mode::HeadOnly:
        // Content-Length announces the body, but no body follows and the connection stays open.
        socket->write(head(response, response.body.size()));
        return;
    case ScriptedResponse::Mode::Cut:
        // With a 10-byte body the head announces 10 and 5 bytes are sent; with 7 bytes, 3 are
        // sent.
        socket->write(head(response, response.body.size()) + response.body.left(response.body.size() / 2));
        socket->disconnectFromHost();
        return;
    case ScriptedResponse::Mode::Answer: {
        if (response.pieces > 1) {
            // Pieces a few milliseconds apart, so that the client gets them in separate reads.
            socket->write(head(response, -1, true));
            // Rounds up: a 10-byte body in 3 pieces gives size 4. The loop runs for i = 0..3 and
            // sends 4, 4 and 2 bytes at 0, 5 and 10 ms, then the terminator at 15 ms.
            const qsizetype size = (response.body.size() + response.pieces - 1) / response.pieces;
            for (int i = 0; i <= response.pieces; ++i) {
                const QByteArray piece = response.body.mid(i * size, size);
                QTimer::singleShot(5 * i, socket, [guard, piece, last = (i == response.pieces)] {
                    if (!guard)
                        return;
                    // An empty piece is skipped because a zero-size chunk would end the body
                    // early. The final pass (i == pieces) is always empty.
                    if (!piece.isEmpty())
                        guard->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
                    if (last) {
                        guard->write("0\r\n\r\n");
                        guard->disconnectFromHost();
                    }
                });
            }
            return;
        }
        auto send = [guard, response] {
            if (!guard)
                return;
            guard->write(head(response, response.body.size()) + response.body);
            guard->disconnectFromHost();
        };
        // held takes precedence over delayMs. The delayed timer has the socket as context, so it
        // never fires after the socket is gone.
        if (response.held)
            _held.append(send);
        else if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, send);
        else
            send();
        return;
    }
    case ScriptedResponse::Mode::Stream: {
        socket->write(head(response, response.announcedLength));
        // About a megabyte queued at a time: a long stream costs the server little.
        auto left = std::make_shared<qint64>(response.streamBytes);
        auto pump = [guard, left, piece = response.body, keepOpen = response.keepOpen] {
            // Refills only while less than 1 MiB (1 << 20) is waiting to be written.
            while (guard && *left > 0 && guard->bytesToWrite() < (qint64(1) << 20)) {
                // The last write can be a prefix: a 1000-byte piece with 2500 bytes left goes out
                // as 1000, 1000 and 500.
                const QByteArray next = piece.left(qsizetype(qMin<qint64>(*left, piece.size())));
                guard->write(next);
                *left -= next.size();
            }
            // Closes only once every byte has left Qt's buffer, unless keepOpen is set.
            if (guard && !keepOpen && *left == 0 && guard->bytesToWrite() == 0)
                guard->disconnectFromHost();
        };
        // Each bytesWritten runs pump again, so the stream moves as fast as the socket drains.
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        pump();
        return;
    }
    case ScriptedResponse::Mode::Trickle: {
        socket->write(head(response, response.body.size()));
        // The timer is a child of the socket, so it goes when the socket is deleted.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [guard, timer, sent, body = response.body] {
            if (!guard)
                return;
            // A 3-byte body at 200 ms sends its bytes at 200, 400 and 600 ms, and the connection
            // closes at 800 ms.
            if (*sent >= body.size()) {
                timer->stop();
                guard->disconnectFromHost();
                return;
            }
            guard->write(body.mid(*sent, 1));
            ++*sent;
        });
        timer->start(response.trickleIntervalMs);
        return;
    }
    }
}
