#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <optional>

namespace devserver {

class GuardLink;

// Stands in front of one site's rclone serve, on the address the backend hands out, and passes
// every request through except writes under "/vantry", the platform's documentation, which must
// stay read-only on every drive (rclone's serve has no per-folder rights): those get 403 before
// rclone sees them. Each connection carries one request, sent upstream with "Connection: close",
// so nothing can follow a checked request on the same connection unchecked.
class DriveGuard : public QObject
{
    Q_OBJECT

public:
    // none: no drive token was issued, every request gets 401; starting: requests wait until the
    // serve answers (or fails); ready: requests go to the serve's port; failed: 503.
    enum class Upstream { none, starting, ready, failed };

    static constexpr qsizetype maxHeadSize = 64 * 1024;

    explicit DriveGuard(QString name, QObject *parent = nullptr);
    ~DriveGuard() override;

    bool listen(quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QString errorString() const { return _server.errorString(); }

    void setUpstream(Upstream state, quint16 port = 0);
    Upstream upstream() const { return _upstream; }
    quint16 upstreamPort() const { return _upstreamPort; }
    const QString &name() const { return _name; }

    // A request target or Destination value as the serve reads it: the path percent-decoded, "."
    // and ".." resolved, no trailing "/" (the root is "/"). None when it cannot be read.
    static std::optional<QString> cleanPath(QByteArrayView target);
    // Reads pass anywhere; a write passes unless it touches "/", "/vantry" or anything under it
    // (as its target, or as the destination of a MOVE or COPY).
    static bool allows(QByteArrayView method, const QString &path, const std::optional<QString> &destination);

private:
    void onNewConnection();

    QString _name;
    QTcpServer _server;
    Upstream _upstream = Upstream::none;
    quint16 _upstreamPort = 0;
    QList<QPointer<GuardLink>> _links;
};

} // namespace devserver
