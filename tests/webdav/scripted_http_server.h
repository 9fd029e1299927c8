#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 that answers each request from a script: for the answers no
// real WebDAV server gives (odd multistatus forms, broken bodies, stalls, redirects).
class ScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // as on the request line
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    struct Response
    {
        int status = 207;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool stall = false;     // read the request, answer nothing
        bool stallBody = false; // send the head, then nothing
        bool cutBody = false;   // announce the whole body, send half of it, close
        int pieces = 0;         // > 1: chunked, the body sent in this many pieces a few ms apart
        qint64 announce = -1;   // >= 0: the Content-Length sent instead of the body's size
        qint64 stream = -1;     // >= 0: send this many bytes (the body over and over) as the socket
                                // drains, then keep the connection open
    };

    using Script = std::function<Response(const Request &)>;

    explicit ScriptedHttpServer(Script script = {}, QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    void setScript(Script script) { _script = std::move(script); }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    quint16 port() const { return _server.serverPort(); }

    const QList<Request> &requests() const { return _requests; }
    // Closes every connection the server holds (a stalled answer ends for the client).
    void closeConnections();
    // Some answer has been sent, and every byte sent so far has been read by the client (so that a
    // connection closed now cannot look to the client as closed before any answer, which it retries).
    bool clientsReadEverything() const;
    void clearRequests() { _requests.clear(); }

    // A multistatus answer with the given responses (each a complete <D:response> element).
    static Response multistatus(const QByteArray &responses, int status = 207);

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const Request &request);

    QTcpServer _server;
    Script _script;
    QList<Request> _requests;
    QMap<QTcpSocket *, QByteArray> _buffers;
};
