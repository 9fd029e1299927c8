#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <optional>

class QTcpSocket;
class QTimer;

namespace devserver {

// Decoded name/value pairs in their order; a name may repeat.
using FormFields = QList<QPair<QString, QString>>;

// Percent-decodes a URL part; "+" counts as a space when plusIsSpace. None for a broken escape
// or for bytes that are not UTF-8.
std::optional<QString> percentDecode(QByteArrayView text, bool plusIsSpace);

// Parses "a=1&b=2" (application/x-www-form-urlencoded). None when any part fails to decode.
std::optional<FormFields> parseUrlEncoded(QByteArrayView text);

struct HttpRequest
{
    QByteArray method;
    QString path;         // percent-decoded, without the query
    QByteArray rawPath;   // as sent, without the query; the only part of a request that is logged
    FormFields query;
    QHash<QByteArray, QByteArray> headers; // lower-cased names
    QByteArray body;
    FormFields form;      // the body when it is form-encoded

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString &name) const;
    QString formValue(const QString &name) const;
    bool hasFormField(const QString &name) const;
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = QByteArrayLiteral("application/json; charset=utf-8");
    QByteArray body;

    static HttpResponse json(int status, const QJsonObject &object);
};

// The reason phrase of the statuses we send.
QByteArray reasonPhrase(int status);

// Minimal HTTP/1.1 server: Content-Length bodies only, keep-alive, one request at a time per
// connection. Anything it cannot read safely ends in a 400 and a closed connection.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    static constexpr qsizetype maxBodySize = 1024 * 1024;
    static constexpr qsizetype maxHeaderSize = 64 * 1024;

    explicit HttpServer(Handler handler, QObject *parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;
    void close();

private:
    struct Connection
    {
        QByteArray buffer;
        QTimer *idle = nullptr; // owned by the socket
        bool closing = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    void send(QTcpSocket *socket, const HttpResponse &response, bool keepAlive);
    void closeGracefully(QTcpSocket *socket);
    void fail(QTcpSocket *socket, const QString &reason);
    void logRequest(const QByteArray &method, const QByteArray &rawPath, int status) const;

    Handler _handler;
    QHash<QTcpSocket *, Connection> _connections;
    QTcpServer _server; // last: its sockets go first and still find _connections
};

} // namespace devserver
