#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <utility>

class QTcpSocket;

// One request as it reached the server, unchanged.
struct RecordedRequest
{
    QByteArray head;     // the request line and headers byte for byte, each line with its "\r\n"
    QByteArray method;
    QByteArray target;   // the request line's target: path and raw query
    QString path;        // percent-decoded path, without the query
    QByteArray rawQuery; // as sent, without "?" (empty when there is none)
    bool hasQuery = false;
    QList<std::pair<QByteArray, QByteArray>> headers; // in arrival order
    QByteArray body;

    // Header by name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Query items and url-encoded form fields, decoded ("+" as blank), in order.
    QList<std::pair<QString, QString>> queryItems() const;
    QList<std::pair<QString, QString>> formFields() const;

    static QList<std::pair<QString, QString>> decodeUrlEncoded(const QByteArray &text);
};

// What the server does with one request.
struct ScriptedResponse
{
    enum class Mode {
        Answer,    // answer at once (after delayMs, when set)
        Stall,     // read the request and never answer
        HeadOnly,  // send the head, which announces the body, then nothing
        Cut,       // announce the whole body, send half of it, close
        Trickle,   // send the head, then one body byte every trickleIntervalMs
        Drop,      // close the connection without answering
        Stream,    // send the head, then streamBytes bytes (the body over and over) as the socket drains
    };

    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray reason;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    int pieces = 0; // Answer: > 1 sends the body chunked, in this many pieces a few ms apart
    int trickleIntervalMs = 200;
    qint64 streamBytes = 0;
    qint64 announcedLength = -1; // Stream: the Content-Length in the head; none when negative
    bool keepOpen = false;       // Stream: the connection stays open once everything is sent
    bool held = false;           // Answer: kept back until releaseHeld()

    // A head announcing `announced` bytes (none when negative), then `bytes` of `piece` repeated.
    static ScriptedResponse stream(const QByteArray &piece, qint64 bytes, qint64 announced);

    static ScriptedResponse json(const QByteArray &body, int status = 200);
    static ScriptedResponse text(const QByteArray &body, int status = 200,
                                 const QByteArray &contentType = "text/html; charset=utf-8");
    static ScriptedResponse stall();
    static ScriptedResponse drop();
    static ScriptedResponse delayed(int delayMs, const QByteArray &body, int status = 200);
    static ScriptedResponse trickle(const QByteArray &body, int intervalMs);
};

// A small HTTP/1.1 server on 127.0.0.1 with a free port for tests. It records every request and
// answers from, in this order: the handler (when set), the queue of scripted responses, the
// response for the request's path, the default response (status 404 with an empty JSON object).
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<ScriptedResponse(const RecordedRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool start(); // listens on 127.0.0.1:0
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QUrl url(const QString &pathAndQuery) const;

    void setHandler(Handler handler);
    void enqueue(ScriptedResponse response);
    void setResponseForPath(const QString &path, ScriptedResponse response);
    void setDefaultResponse(ScriptedResponse response);

    const QList<RecordedRequest> &requests() const { return _requests; }
    RecordedRequest lastRequest() const;
    void clearRequests() { _requests.clear(); }
    void reset(); // forgets requests, queue, paths and handler

    // Connections that are open now (a stalled one stays open until the client gives up).
    int openConnections() const;
    // Closes every connection the server holds (a stalled answer ends for the client).
    void closeConnections();
    // Sends the answers kept back so far (ScriptedResponse::held), in the order they were asked for.
    void releaseHeld();
    // Some answer has been sent, and every byte sent so far has been read by the client (so that a
    // connection closed now cannot look to the client as closed before any answer, which it retries).
    bool clientsReadEverything() const;

Q_SIGNALS:
    void requestReceived();
    // A request's head is in, its body (if any) still to come; once per request.
    void requestHeadReceived(const QByteArray &method, const QByteArray &target);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const RecordedRequest &request);
    ScriptedResponse responseFor(const RecordedRequest &request);
    // contentLength < 0: none; chunked: the body follows in chunks.
    static QByteArray head(const ScriptedResponse &response, qint64 contentLength, bool chunked = false);

    QTcpServer _server;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QHash<QTcpSocket *, bool> _headSignalled;
    QList<RecordedRequest> _requests;
    QList<ScriptedResponse> _queue;
    QHash<QString, ScriptedResponse> _byPath;
    ScriptedResponse _default;
    Handler _handler;
    QList<std::function<void()>> _held;
};
