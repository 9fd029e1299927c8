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

// Stands in front of one site's rclone serve, on the address the backend hands out. It checks the
// site's user and drive token itself (it keeps only the token's digest) and speaks to the serve with
// credentials of the serve's own, which no client is given: the token opens the guard and nothing
// else. It passes every request through except writes under "/vantry", the platform's
// documentation, which must stay read-only on every drive (rclone's serve has no per-folder rights):
// those get 403 before rclone sees them. A Destination is read as the serve reads it and sent on in
// the one form that was checked. Each connection carries one request, sent upstream with
// "Connection: close", so nothing can follow a checked request on the same connection unchecked.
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
    // The site's user and the SHA-1 of its drive token, which clients must present, and the
    // Authorization value the serve takes, which only the guard sends.
    void setAccess(QString user, QByteArray tokenDigest, QByteArray upstreamAuthorization);
    // True when an Authorization value names the site's user with its drive token (Basic).
    bool accepts(const std::optional<QByteArray> &authorization) const;
    const QByteArray &upstreamAuthorization() const { return _upstreamAuthorization; }
    Upstream upstream() const { return _upstream; }
    quint16 upstreamPort() const { return _upstreamPort; }
    const QString &name() const { return _name; }

    // A request target as the serve reads it: the path percent-decoded, "." and ".." resolved, no
    // trailing "/" (the root is "/"). None when it cannot be read.
    static std::optional<QString> cleanPath(QByteArrayView target);

    // A Destination value as the serve reads it: an http(s) URL, a network-path reference
    // ("//host/path") or an absolute path. `host` is the authority without user information ("" when
    // there is none), `path` resolved as cleanPath does. None for any other form.
    struct Destination
    {
        QByteArray host;
        QString path;
        bool folder = false; // the path ended with "/"
    };
    static std::optional<Destination> parseDestination(QByteArrayView value);
    // The Destination the serve gets: the checked path alone, percent-encoded, so that it cannot
    // read anything else into it.
    static QByteArray forwardedDestination(const Destination &destination);
    // Reads pass anywhere; a write passes unless it touches "/", "/vantry" or anything under it
    // (as its target, or as the destination of a MOVE or COPY).
    static bool allows(QByteArrayView method, const QString &path, const std::optional<QString> &destination);

private:
    void onNewConnection();

    QString _name;
    QTcpServer _server;
    Upstream _upstream = Upstream::none;
    quint16 _upstreamPort = 0;
    QString _user;
    QByteArray _tokenDigest;
    QByteArray _upstreamAuthorization;
    QList<QPointer<GuardLink>> _links;
};

} // namespace devserver
