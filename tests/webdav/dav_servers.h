#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real WebDAV server for the tests and the benchmark, on 127.0.0.1 at a free port, with Basic
// authentication from a generated htpasswd file (the password never reaches a command line or an
// environment). Each serves its own temporary data folder and is stopped by its process id.
// ApacheDeflate is Apache as Debian sets it up by default (mod_mime and mod_deflate with Debian's
// own deflate.conf); Lighttpd is a WebDAV-only lighttpd (mod_webdav, no MIME types assigned).
class DavServer
{
public:
    enum class Kind { Rclone, Apache, Nginx, ApacheDeflate, Lighttpd };
    static constexpr Kind allKinds[] = {Kind::Rclone, Kind::Apache, Kind::Nginx, Kind::ApacheDeflate, Kind::Lighttpd};

    explicit DavServer(Kind kind);
    ~DavServer();
    DavServer(const DavServer &) = delete;
    DavServer &operator=(const DavServer &) = delete;

    static QString name(Kind kind);
    Kind kind() const { return _kind; }
    QString name() const { return name(_kind); }

    // The folder served; fill it before start() (Apache then gets it handed over when run as root).
    QString dataDir() const { return _dataDir; }
    // rclone's folder cache ("1s" by default, so that the tests see changes made on disk at once).
    void setRcloneDirCacheTime(const QString &time) { _dirCacheTime = time; }
    // Files made in the data folder behind the server's back: hand them to the server's user.
    void handOverData();
    // Starts the server and waits until it accepts connections. False with a reason on failure.
    bool start(const QString &user, const QString &password, QString *error);
    void stop();
    bool isRunning() const { return _process && _process->state() == QProcess::Running; }

    quint16 port() const { return _port; }
    // The server's process id (0 when it does not run), e.g. to stall it with SIGSTOP.
    qint64 processId() const { return _process ? _process->processId() : 0; }
    // "http://127.0.0.1:<port>/"
    QString baseUrl() const;
    // The server's own log (for a failure report).
    QString log() const;

private:
    enum class StartResult { Listening, PortTaken, Failed };
    StartResult startOnce(const QString &user, const QString &password, QString *error);
    bool writeConfig(const QString &user, const QString &password, QString *error);

    Kind _kind;
    QTemporaryDir _dir;
    QString _dataDir;
    quint16 _port = 0;
    QString _dirCacheTime = QStringLiteral("1s");
    std::unique_ptr<QProcess> _process;
};

// A free TCP port on 127.0.0.1 (bound and released at once).
quint16 freeLocalPort();

// A port of 127.0.0.1 that refuses connections for as long as this lives: bound but never
// listening, so that no other program can take it in the meantime.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    quint16 port() const { return _port; }

private:
    int _fd = -1;
    quint16 _port = 0;
};
