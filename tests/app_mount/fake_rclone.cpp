// A stand-in for rclone in the mount tests, for what the real one cannot be made to do (fail to
// obscure, never mount) and for the Windows rules, where the mount point's appearance means
// "mounted". Every run appends its arguments and environment to FAKE_RCLONE_DIR/calls.jsonl, and
// a mount also the text and the permissions of the configuration file RCLONE_CONFIG names.
//
// "obscure -" prints a different text at every call, never the token itself, but ending in the
// first 12 hex digits of the token's SHA-256, so that a test can tell which token a mount got.
//
// FAKE_RCLONE_MODE:
//   "obscure-fails"  "obscure" exits with 2
//   "never-mounts"   "mount" only waits to be ended
//   "folder"         "mount <remote>: <mount point>" mounts and serves the remote control of
//                    RCLONE_RC_ADDR/USER/PASS: core/pid, vfs/stats (the number in
//                    FAKE_RCLONE_DIR/pending counts as queued uploads; the cache folders lie below
//                    RCLONE_CACHE_DIR as "vfs/<remote>" and "vfsMeta/<remote>"), vfs/forget,
//                    core/quit (unmounts and exits with 0). Mounting creates the mount point
//                    (Windows); with FAKE_RCLONE_MOUNTS it adds the mount point to that mount table
//                    instead (Linux), and exits with 0 once something took it out again.
//   "rc-silent"      as "folder", but the remote control takes connections and never answers
//   "quit-silent"    as "folder", but core/quit is taken and never answered (nor acted on)
// A mount appends a line to its --log-file. With FAKE_RCLONE_DIRTY_ON_STOP=<name> a mount that
// ends leaves <name> in its cache as a file not uploaded yet (one closed while the stop ran).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString stateDir()
{
    return qEnvironmentVariable("FAKE_RCLONE_DIR");
}

void recordCall(const QStringList &arguments)
{
    QJsonObject environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString &key : system.keys())
        environment.insert(key, system.value(key));
    QJsonObject call{{u"pid"_s, double(::getpid())},
                     {u"arguments"_s, QJsonArray::fromStringList(arguments)},
                     {u"environment"_s, environment}};
    QFile config(system.value(u"RCLONE_CONFIG"_s));
    if (arguments.value(0) == u"mount" && config.open(QIODevice::ReadOnly)) {
        call.insert(u"config"_s, QString::fromUtf8(config.readAll()));
        call.insert(u"configPermissions"_s, int(config.permissions()));
    }
    QFile file(stateDir() + u"/calls.jsonl"_s);
    if (file.open(QIODevice::Append))
        file.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + '\n');
}

int pendingUploads()
{
    QFile file(stateDir() + u"/pending"_s);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toInt();
}

QString tableLine(const QString &mountPoint)
{
    QString escaped = mountPoint;
    escaped.replace(u' ', u"\\040"_s);
    return u"fake "_s + escaped + u" fuse.rclone rw 0 0"_s;
}

QString mountTable()
{
    return qEnvironmentVariable("FAKE_RCLONE_MOUNTS");
}

bool isListed(const QString &mountPoint)
{
    QFile table(mountTable());
    if (!table.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(table.readAll()).split(u'\n').contains(tableLine(mountPoint));
}

void mount(const QString &mountPoint)
{
    if (mountTable().isEmpty()) {
        QDir().mkpath(mountPoint);
        return;
    }
    QFile table(mountTable());
    if (table.open(QIODevice::Append))
        table.write((tableLine(mountPoint) + u'\n').toUtf8());
}

void unmount(const QString &mountPoint)
{
    if (mountTable().isEmpty()) {
        QDir().rmdir(mountPoint);
        return;
    }
    QFile table(mountTable());
    if (!table.open(QIODevice::ReadOnly))
        return;
    QStringList lines = QString::fromUtf8(table.readAll()).split(u'\n');
    table.close();
    lines.removeAll(tableLine(mountPoint));
    if (table.open(QIODevice::WriteOnly | QIODevice::Truncate))
        table.write(lines.join(u'\n').toUtf8());
}

QString remote;

QString cacheFolder(const QString &kind)
{
    const QString root = qEnvironmentVariable("RCLONE_CACHE_DIR");
    return root.isEmpty() ? QString() : root + u'/' + kind + u'/' + remote;
}

void leaveDirtyFile()
{
    const QString name = qEnvironmentVariable("FAKE_RCLONE_DIRTY_ON_STOP");
    if (name.isEmpty() || cacheFolder(u"vfs"_s).isEmpty())
        return;
    const QByteArray content = "closed while the stop ran";
    QDir().mkpath(cacheFolder(u"vfs"_s));
    QDir().mkpath(cacheFolder(u"vfsMeta"_s));
    QFile data(cacheFolder(u"vfs"_s) + u'/' + name);
    if (data.open(QIODevice::WriteOnly))
        data.write(content);
    QFile meta(cacheFolder(u"vfsMeta"_s) + u'/' + name);
    if (meta.open(QIODevice::WriteOnly))
        meta.write(QJsonDocument(QJsonObject{{u"Size"_s, double(content.size())}, {u"Dirty"_s, true}}).toJson());
}

void appendToLog(const QStringList &arguments, const QByteArray &line)
{
    const qsizetype at = arguments.indexOf(u"--log-file"_s);
    if (at < 0 || at + 1 >= arguments.size())
        return;
    QFile log(arguments.at(at + 1));
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

class RemoteControl : public QObject
{
public:
    RemoteControl(QString mountPoint) : _mountPoint(std::move(mountPoint))
    {
        const QString address = qEnvironmentVariable("RCLONE_RC_ADDR");
        const QByteArray credentials = (qEnvironmentVariable("RCLONE_RC_USER") + u':'
                                        + qEnvironmentVariable("RCLONE_RC_PASS")).toUtf8();
        _authorization = "Basic " + credentials.toBase64();
        const quint16 port = quint16(address.section(u':', -1).toUInt());
        if (!_server.listen(QHostAddress::LocalHost, port)) {
            std::fprintf(stderr, "fake rclone: cannot listen on %s\n", qPrintable(address));
            std::exit(3);
        }
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                if (qEnvironmentVariable("FAKE_RCLONE_MODE") == u"rc-silent") {
                    _silent.append(socket); // taken, never answered
                    continue;
                }
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = _buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        qsizetype length = 0;
        QByteArray authorization;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length")
                length = value.toLongLong();
            if (name == "authorization")
                authorization = value;
        }
        if (buffer.size() < end + 4 + length)
            return;
        const QByteArray path = lines.value(0).split(' ').value(1);
        _buffers.remove(socket);

        QJsonObject answer;
        int status = 200;
        bool quit = false;
        if (authorization != _authorization) {
            status = 401;
        } else if (path == "/core/pid") {
            answer.insert(u"pid"_s, double(::getpid()));
        } else if (path == "/vfs/stats") {
            QJsonObject cache{{u"uploadsQueued"_s, pendingUploads()}, {u"uploadsInProgress"_s, 0}};
            if (!cacheFolder(u"vfs"_s).isEmpty()) {
                cache.insert(u"path"_s, cacheFolder(u"vfs"_s));
                cache.insert(u"pathMeta"_s, cacheFolder(u"vfsMeta"_s));
            }
            answer.insert(u"diskCache"_s, cache);
        } else if (path == "/vfs/forget") {
            answer.insert(u"forgotten"_s, QJsonArray());
        } else if (path == "/core/quit") {
            if (qEnvironmentVariable("FAKE_RCLONE_MODE") == u"quit-silent") {
                _silent.append(socket); // taken, never answered
                return;
            }
            quit = true;
        } else {
            status = 404;
        }
        const QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error")
                      + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->flush();
        socket->disconnectFromHost();
        if (quit) {
            QTimer::singleShot(100, qApp, [this] {
                unmount(_mountPoint);
                leaveDirtyFile();
                QCoreApplication::exit(0);
            });
        }
    }

    QString _mountPoint;
    QByteArray _authorization;
    QTcpServer _server;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QList<QTcpSocket *> _silent;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    recordCall(arguments);
    const QString mode = qEnvironmentVariable("FAKE_RCLONE_MODE");

    if (arguments.value(0) == u"obscure") {
        QTextStream input(stdin);
        const QString token = input.readLine();
        if (mode == u"obscure-fails" || token.isEmpty())
            return 2;
        // Like rclone: a different text at every call, never the token itself.
        const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
        std::printf("fake-obscured-%08x%08x-%s\n", QRandomGenerator::system()->generate(),
                    QRandomGenerator::system()->generate(), digest.constData());
        return 0;
    }
    if (arguments.value(0) != u"mount")
        return 1;
    remote = arguments.value(1).section(u':', 0, 0);
    appendToLog(arguments, "fake rclone: mount started as " + QByteArray::number(::getpid()));

    if (mode == u"folder" || mode == u"rc-silent" || mode == u"quit-silent") {
        const QString mountPoint = arguments.value(2);
        QDir().mkpath(cacheFolder(u"vfs"_s));
        QDir().mkpath(cacheFolder(u"vfsMeta"_s));
        RemoteControl control(mountPoint);
        QTimer watch;
        QTimer::singleShot(50, &app, [mountPoint, &watch] {
            mount(mountPoint);
            if (!mountTable().isEmpty())
                watch.start(30);
        });
        // Like rclone on Linux: once the mount is taken away, it ends by itself.
        QObject::connect(&watch, &QTimer::timeout, &app, [mountPoint] {
            if (!isListed(mountPoint)) {
                leaveDirtyFile();
                QCoreApplication::exit(0);
            }
        });
        return app.exec();
    }
    // "never-mounts": waits until it is ended.
    return app.exec();
}
