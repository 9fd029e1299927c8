/*
 * Reads HTTP/1.1 requests from loopback TCP connections, passes each one to a single handler
 * function, and writes back responses framed by Content-Length. Each socket has a Connection entry
 * in _connections that holds its unread bytes, an idle timer and a closing flag. On readyRead the
 * bytes are appended to that buffer, and processBuffer cuts complete requests out of it in a loop,
 * using parseHead for the head and percentDecode and parseUrlEncoded for the target and a form
 * body. Rejected input goes through fail, which answers 400 and closes through closeGracefully.
 * Each handled request is logged to stderr with its method, raw path and status.
 */
#include "http.h"

#include <QJsonDocument>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <exception>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

using namespace Qt::StringLiterals;

namespace devserver {

namespace {

// Started on accept and restarted on every read; when it fires it aborts the socket, so a client
// that stays silent this long loses its connection.
constexpr int idleTimeoutMs = 30'000;
// How long a socket that was closed after its answer keeps draining input before the idle timer
// aborts it.
constexpr int lingerMs = 2'000;

// Accepts hexadecimal digits in either case; -1 lets percentDecode reject the escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters allowed in an HTTP token, which here covers the method and header names: letters,
// digits and the listed punctuation.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// An empty text is not a token, so an empty method or an empty header name is rejected.
bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

// Tab is the only byte below 0x20 that is allowed; DEL (0x7f) also counts as a control character.
bool hasControlChars(QByteArrayView text)
{
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return true;
    }
    return false;
}

// Only printable ASCII reaches the log, and not much of it.
QByteArray printable(QByteArrayView text)
{
    // Bytes outside 0x21 to 0x7e, spaces included, become '?', so a logged path stays one field. A
    // 250-byte path logs its first 200 bytes followed by "...".
    QByteArray out;
    for (char c : text.first(qMin<qsizetype>(text.size(), 200))) {
        const auto u = static_cast<unsigned char>(c);
        out += (u >= 0x21 && u < 0x7f) ? c : '?';
    }
    if (text.size() > 200)
        out += "...";
    return out;
}

// Result of parseHead: the three parts of the request line and the headers keyed by lower-cased
// name.
struct ParsedHead
{
    QByteArray method;
    QByteArray target;
    bool http10 = false;
    QHash<QByteArray, QByteArray> headers;
};

// Expects the head up to and including the CRLF of its last header line, without the blank line.
// It fills *reason and returns none at the first line it rejects.
std::optional<ParsedHead> parseHead(QByteArrayView head, QString *reason)
{
    // `head` ends with the CRLF of its last line, so the split leaves one empty piece behind.
    QList<QByteArray> lines = head.toByteArray().split('\n');
    lines.removeLast();
    ParsedHead out;
    bool first = true;
    for (QByteArray line : lines) {
        // Each line must end in CR and contain no other CR, so a bare LF terminator or a stray CR
        // inside a line ends the parse.
        if (!line.endsWith('\r') || line.indexOf('\r') != line.size() - 1) {
            *reason = u"line without CRLF"_s;
            return std::nullopt;
        }
        line.chop(1);
        if (first) {
            first = false;
            // Needs exactly three parts split on single spaces. A double space or a space inside
            // the target gives more parts and fails, and the target must start with '/'.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/')
                || hasControlChars(parts[1]) || parts[1].contains('\t')) {
                *reason = u"malformed request line"_s;
                return std::nullopt;
            }
            // The version is kept because HTTP/1.0 and HTTP/1.1 default differently on keep-alive
            // in processBuffer.
            if (parts[2] == "HTTP/1.0")
                out.http10 = true;
            else if (parts[2] != "HTTP/1.1") {
                *reason = u"unsupported HTTP version"_s;
                return std::nullopt;
            }
            out.method = parts[0];
            out.target = parts[1];
            continue;
        }
        // A colon index of 0 or less rejects both a missing colon and an empty name. Whitespace is
        // not a token character, so "Host :" fails.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            *reason = u"malformed header line"_s;
            return std::nullopt;
        }
        QByteArray value = line.mid(colon + 1);
        if (hasControlChars(value)) {
            *reason = u"control character in a header"_s;
            return std::nullopt;
        }
        // Strip only the one space clients put after the colon: a password sent in a header may
        // begin or end with blanks of its own.
        if (value.startsWith(' '))
            value.remove(0, 1);
        const QByteArray name = line.first(colon).toLower();
        // A repeated header is joined to the earlier value with ", ", except that two differing
        // Content-Length values end the parse.
        if (out.headers.contains(name)) {
            if (name == "content-length" && out.headers.value(name).trimmed() != value.trimmed()) {
                *reason = u"conflicting Content-Length"_s;
                return std::nullopt;
            }
            out.headers[name] += ", " + value;
        } else {
            out.headers.insert(name, value);
        }
    }
    return out;
}

// Returns the first value for the name, or an empty string when it is absent, so callers cannot
// tell a missing field from an empty one.
QString valueOf(const FormFields &fields, const QString &name)
{
    for (const auto &[key, value] : fields)
        if (key == name)
            return value;
    return {};
}

} // namespace

// Collects bytes first and decodes them as UTF-8 only at the end, so a character split over
// several escapes, such as %C3%A9, becomes one character. A '%' needs two hex digits after it:
// "%4" at the end or "%zz" gives none.
std::optional<QString> percentDecode(QByteArrayView text, bool plusIsSpace)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    // With Stateless, an incomplete trailing UTF-8 sequence counts as an error instead of being
    // held for a later call, so hasError catches it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

// An empty text gives an empty list, and empty pieces such as the one in "a=1&&b=2" are skipped. A
// piece without '=' is a name with an empty value, so "a&b=2" yields (a, "") and (b, 2).
std::optional<FormFields> parseUrlEncoded(QByteArrayView text)
{
    FormFields out;
    if (text.isEmpty())
        return out;
    for (const QByteArray &pair : text.toByteArray().split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype eq = pair.indexOf('=');
        const auto name = percentDecode(QByteArrayView(pair).first(eq < 0 ? pair.size() : eq), true);
        const auto value = percentDecode(eq < 0 ? QByteArrayView() : QByteArrayView(pair).sliced(eq + 1), true);
        if (!name || !value)
            return std::nullopt;
        out.append({*name, *value});
    }
    return out;
}

QString HttpRequest::queryValue(const QString &name) const { return valueOf(query, name); }
QString HttpRequest::formValue(const QString &name) const { return valueOf(form, name); }

// Tells an absent field from one sent empty, which formValue cannot.
bool HttpRequest::hasFormField(const QString &name) const
{
    for (const auto &field : form)
        if (field.first == name)
            return true;
    return false;
}

// Serialises the object as compact JSON and leaves contentType at the struct's JSON default.
HttpResponse HttpResponse::json(int status, const QJsonObject &object)
{
    HttpResponse response;
    response.status = status;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// A status that is not listed is still sent with its number, but with the generic phrase "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

HttpServer::HttpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , _handler(std::move(handler))
{
    connect(&_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

// Binds to the loopback address only. Port 0 lets the system choose, and port() then reports the
// chosen port.
bool HttpServer::listen(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }
quint16 HttpServer::port() const { return _server.serverPort(); }
QString HttpServer::errorString() const { return _server.errorString(); }
void HttpServer::close() { _server.close(); }

void HttpServer::onNewConnection()
{
    // Takes every pending socket on one signal. On disconnect the socket is scheduled for
    // deletion, and its destroyed handler then removes the entry, so entries do not outlive their
    // sockets.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        Connection &state = _connections[socket];
        state.idle = new QTimer(socket);
        state.idle->setSingleShot(true);
        state.idle->setInterval(idleTimeoutMs);
        connect(state.idle, &QTimer::timeout, socket, &QTcpSocket::abort);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { _connections.remove(socket); });
        state.idle->start();
    }
}

void HttpServer::onReadyRead(QTcpSocket *socket)
{
    // Once the connection is closing, arriving bytes are read and dropped so they do not sit
    // unread in the socket while it lingers.
    Connection *state = &_connections[socket];
    if (state->closing) {
        socket->readAll();
        return;
    }
    state->buffer += socket->readAll();
    // Any received data restarts the idle timeout.
    state->idle->start();
    processBuffer(socket);
}

void HttpServer::processBuffer(QTcpSocket *socket)
{
    Connection *state = &_connections[socket];
    // Loops because one read may carry several pipelined requests. It stops when the buffer has no
    // complete request left, or after a response that closes the connection.
    while (!state->closing) {
        // Blank lines before a request line are allowed (RFC 9112, 2.2).
        while (state->buffer.startsWith("\r\n"))
            state->buffer.remove(0, 2);
        // headEnd is where the blank line's CRLFCRLF begins. The head given to parseHead keeps the
        // first CRLF (headEnd + 2), and the body starts at headEnd + 4.
        const qsizetype headEnd = state->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            // Without a complete head, waiting ends with a 400 once the buffer exceeds
            // maxHeaderSize, so the buffer cannot grow without bound.
            if (state->buffer.size() > maxHeaderSize)
                fail(socket, u"header too large"_s);
            return;
        }
        if (headEnd > maxHeaderSize) {
            fail(socket, u"header too large"_s);
            return;
        }

        QString reason;
        const auto head = parseHead(QByteArrayView(state->buffer).first(headEnd + 2), &reason);
        if (!head) {
            fail(socket, reason);
            return;
        }
        // Chunked and other transfer encodings are refused, since the body length must come from
        // Content-Length.
        if (head->headers.contains("transfer-encoding")) {
            fail(socket, u"Transfer-Encoding is not supported"_s);
            return;
        }
        qint64 contentLength = 0;
        if (head->headers.contains("content-length")) {
            const QByteArray text = head->headers.value("content-length").trimmed();
            // Allows at most 12 digits and nothing else, so toLongLong cannot overflow and signs
            // or inner spaces are rejected: "12" gives 12, while "+12" or "1 2" fail.
            bool ok = !text.isEmpty() && text.size() <= 12;
            for (char c : text)
                ok = ok && c >= '0' && c <= '9';
            contentLength = ok ? text.toLongLong(&ok) : -1;
            if (!ok || contentLength < 0) {
                fail(socket, u"malformed Content-Length"_s);
                return;
            }
            if (contentLength > maxBodySize) {
                fail(socket, u"body too large"_s);
                return;
            }
        }
        // Example: headEnd 100 with Content-Length 20 needs 124 buffered bytes; with fewer, the
        // loop waits for the next read.
        const qsizetype total = headEnd + 4 + contentLength;
        if (state->buffer.size() < total)
            return;

        HttpRequest request;
        request.method = head->method;
        request.headers = head->headers;
        request.body = state->buffer.mid(headEnd + 4, contentLength);
        // Removing the request here makes any pipelined request that follows start at the front of
        // the buffer.
        state->buffer.remove(0, total);

        // The query is split off the raw target before decoding, so an encoded %3F stays part of
        // the path.
        const qsizetype question = head->target.indexOf('?');
        request.rawPath = question < 0 ? head->target : head->target.first(question);
        const auto path = percentDecode(request.rawPath, false);
        const auto query = parseUrlEncoded(question < 0 ? QByteArrayView() : QByteArrayView(head->target).sliced(question + 1));
        // A body that is not form-encoded leaves form empty rather than none, so only a
        // form-encoded body that fails to decode is rejected.
        std::optional<FormFields> form = FormFields{};
        if (request.header("content-type").trimmed().toLower().startsWith("application/x-www-form-urlencoded"))
            form = parseUrlEncoded(request.body);
        // A decoded NUL in the path is refused as well. The request is logged here because fail
        // gets an empty reason and prints nothing of its own.
        if (!path || !query || !form || path->contains(QChar(0))) {
            logRequest(request.method, request.rawPath, 400);
            fail(socket, QString());
            return;
        }
        request.path = *path;
        request.query = *query;
        request.form = *form;

        const QByteArray connectionHeader = request.header("connection").toLower();
        // HTTP/1.0 closes unless the client asks for keep-alive; HTTP/1.1 stays open unless the
        // client sends close.
        const bool keepAlive = head->http10 ? connectionHeader.contains("keep-alive")
                                            : !connectionHeader.contains("close");
        HttpResponse response;
        // An exception from the handler becomes a 500 JSON answer instead of escaping into the
        // event loop.
        try {
            response = _handler(request);
        } catch (const std::exception &) {
            response = HttpResponse::json(500, {{u"result"_s, u"ko"_s},
                                                {u"feedback"_s, u"Internal error"_s}});
        }
        logRequest(request.method, request.rawPath, response.status);
        send(socket, response, keepAlive);
        if (!keepAlive)
            return;
    }
}

void HttpServer::send(QTcpSocket *socket, const HttpResponse &response, bool keepAlive)
{
    // The status line says HTTP/1.1 even for HTTP/1.0 clients. Content-Length is taken from the
    // body, and no-store keeps answers out of caches.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    if (!keepAlive)
        closeGracefully(socket);
}

// Marks the connection as closing and drops any buffered requests that followed, so onReadyRead
// and processBuffer handle nothing more on it.
void HttpServer::closeGracefully(QTcpSocket *socket)
{
    Connection *state = &_connections[socket];
    state->closing = true;
    state->buffer.clear();
#ifdef Q_OS_UNIX
    // Closing with unread input would reset the connection and could discard our answer at the
    // client, so only stop sending, drop what still arrives, and give the client a moment to close.
    const auto shutDown = [socket] {
        // Half-closes only once everything queued has been written, and each bytesWritten signal
        // tries again. The idle timer, restarted with lingerMs, aborts the socket if the client
        // never closes its end.
        if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, shutDown);
    socket->flush();
    shutDown();
    state->idle->start(lingerMs);
#else
    // Here the socket disconnects once its pending bytes have been written.
    socket->disconnectFromHost();
#endif
}

// An empty reason skips the stderr line, for callers that have already logged the request. The 400
// is sent with keep-alive off, so the connection closes afterwards.
void HttpServer::fail(QTcpSocket *socket, const QString &reason)
{
    if (!reason.isEmpty())
        std::fprintf(stderr, "devserver: bad request (%s) 400\n", qPrintable(reason));
    std::fflush(stderr);
    send(socket,
         HttpResponse::json(400, {{u"result"_s, u"ko"_s},
                                  {u"feedback"_s, u"Bad request"_s}}),
         false);
}

void HttpServer::logRequest(const QByteArray &method, const QByteArray &rawPath, int status) const
{
    // Method and path go through printable, so control bytes or long input cannot garble the log
    // line.
    std::fprintf(stderr, "devserver: %s %s %d\n", printable(method).constData(), printable(rawPath).constData(), status);
    std::fflush(stderr);
}

} // namespace devserver
