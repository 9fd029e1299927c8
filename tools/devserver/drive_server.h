#pragma once

#include "drive_guard.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

class QTcpSocket;

namespace devserver {

// One site's Cloud Drive: a real `rclone serve webdav` over the site's folder, behind a DriveGuard
// on the address the backend hands out (that address stays when the serve restarts). The guard
// checks the site's user (its domain) and drive token; the serve takes only a password of its own,
// new at every start, which reaches rclone as a digest in an htpasswd file, never as an argument
// or an environment variable. Each start writes the read-only documentation folder "vantry" afresh
// from the devserver's own copy.
class DriveServer : public QObject
{
    Q_OBJECT

public:
    DriveServer(QString siteId, QString rclone, QString root, QString runFolder, QObject *parent = nullptr);
    ~DriveServer() override;

    // The guard's address; preferredPort first, any free port when it is taken.
    bool listen(quint16 preferredPort, QString *error);
    quint16 port() const { return _guard.port(); }
    QString url() const;

    // (Re)starts the serve for this user and token digest, with a new password of the serve's own.
    // An empty digest stops it: every request then gets 401 until a token is issued.
    void serve(const QString &user, const QByteArray &tokenDigest);
    // Ends the serve by its process id and waits for it.
    void stop();

    qint64 pid() const;
    const QString &root() const { return _root; }

private:
    bool prepare(const QString &user, const QByteArray &secretDigest, QString *error);
    void startProcess();
    void poll();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void giveUp(const QString &why);

    QString _siteId;
    QString _rclone;
    QString _root;
    QString _runFolder;
    QString _user;
    DriveGuard _guard;
    QPointer<QProcess> _process; // a child of this object, so it never outlives it
    QPointer<QTcpSocket> _probe;
    QTimer _poll;
    qint64 _startedMs = 0;
    int _attempts = 0;
    quint16 _upstreamPort = 0;
    bool _stopping = false;
};

} // namespace devserver
