/*
 * Starts real WebDAV servers (rclone, Apache, nginx, lighttpd) as child processes for tests, each
 * in its own temporary folder. That folder holds the generated configuration, the htpasswd file,
 * the logs and a data subfolder. start() retries startOnce() while the child reports its port
 * already in use. startOnce() stops any earlier child, picks a port, writes the configuration
 * through writeConfig(), launches the program and polls until the child is seen listening. rclone
 * is checked through its log; the others are checked through /proc. stop() asks the child to end
 * and kills it if it does not. Helpers also hand out free ports and a bound port that never
 * listens.
 */
#include "dav_servers.h"

#include "tied_process.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Apache will not serve as root; its workers then run as this user and need the data folder.
const char *apacheUser = "www-data";

// Truncates the file and writes all of the content; a short write counts as failure too. The
// reason goes to *error, so error must not be null.
bool writeFile(const QString &path, const QByteArray &content, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size()) {
        *error = u"cannot write %1: %2"_s.arg(path, f.errorString());
        return false;
    }
    return true;
}

// Hand a tree to a user (recursively) so that a server running as that user can write in it.
void handOver(const QString &root, uid_t uid, gid_t gid)
{
    // When the root itself cannot be changed, as happens when not running as root, nothing below
    // it is tried. The walk also stops at the first entry that fails.
    if (::chown(QFile::encodeName(root).constData(), uid, gid) != 0)
        return;
    // Hidden and System are included so dotfiles and special files change owner too; lchown below
    // changes symlinks themselves and never follows them out of the tree.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        if (::lchown(path.constData(), uid, gid) != 0)
            return;
    }
}

// Whether the process holds a socket listening on 127.0.0.1:port (and not some other program that
// took the port first).
bool listensOn(qint64 pid, quint16 port)
{
    QFile table(u"/proc/net/tcp"_s);
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    QSet<QByteArray> sockets;
    // Collects the inode of each listening socket on that address; only the IPv4 table is read, so
    // a socket on ::1 alone is never found.
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode"; 0A is LISTEN.
        if (fields.size() > 9 && fields[1] == local && fields[3] == "0A")
            sockets.insert("socket:[" + fields[9] + ']');
    }
    const QDir fds(u"/proc/%1/fd"_s.arg(pid));
    // Each descriptor that is a socket links to "socket:[inode]", so a matching link proves this
    // pid owns the listening socket. If the fd folder cannot be read, the list is empty and the
    // result is false.
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = QFile::encodeName(fds.filePath(fd));
        char link[64] = {};
        // readlink does not add a terminator, so n gives the length; a longer target is cut at 63
        // bytes and then cannot match any socket name.
        const ssize_t n = ::readlink(target.constData(), link, sizeof link - 1);
        if (n > 0 && sockets.contains(QByteArray(link, n)))
            return true;
    }
    return false;
}

} // namespace

// The probe closes on return, so the port is free again and another program may take it before the
// server binds it; start() retries for that reason. If listen fails, the result is 0.
quint16 freeLocalPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Binding to port 0 lets the kernel choose; listen is never called, so connections to the port are
// refused. If socket, bind or getsockname fails, _port stays 0.
RefusingPort::RefusingPort()
{
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // size is both the input length and getsockname's output length.
    socklen_t size = sizeof address;
    if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(_fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        _port = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort()
{
    if (_fd >= 0)
        ::close(_fd);
}

DavServer::DavServer(Kind kind) : _kind(kind)
{
    // The folder must be traversable by a server that drops to another user.
    QFile::setPermissions(_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                           | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                           | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The data folder exists from construction on, so a test can fill it before start().
    _dataDir = _dir.filePath(u"data"_s);
    QDir().mkpath(_dataDir);
}

DavServer::~DavServer()
{
    stop();
}

// Every Kind has a case; the final return is reached only for a value outside the enum.
QString DavServer::name(Kind kind)
{
    switch (kind) {
    case Kind::Rclone:
        return u"rclone"_s;
    case Kind::Apache:
        return u"apache"_s;
    case Kind::Nginx:
        return u"nginx"_s;
    case Kind::ApacheDeflate:
        return u"apache-deflate"_s;
    case Kind::Lighttpd:
        return u"lighttpd"_s;
    }
    return {};
}

QString DavServer::baseUrl() const
{
    return u"http://127.0.0.1:%1/"_s.arg(_port);
}

// Only the last 4000 bytes of each file are kept, error.log first, so failure messages stay short;
// a file that is missing or unreadable is skipped.
QString DavServer::log() const
{
    QString text;
    for (const QString &file : {u"error.log"_s, u"server.log"_s}) {
        QFile f(_dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll().right(4000));
    }
    return text;
}

// Does something only for the Apache kinds under effective uid 0; if the user does not exist,
// nothing changes.
void DavServer::handOverData()
{
    if ((_kind != Kind::Apache && _kind != Kind::ApacheDeflate) || ::geteuid() != 0)
        return;
    if (const passwd *pw = ::getpwnam(apacheUser))
        handOver(_dataDir, pw->pw_uid, pw->pw_gid);
}

// Writes htpasswd for every kind, then the config file of the kind in _dir. It reads _port, so
// startOnce sets _port first. rclone needs only htpasswd and falls through to the final true.
bool DavServer::writeConfig(const QString &user, const QString &password, QString *error)
{
    // {SHA} entries are read by all three servers; they are test fixtures only.
    const QByteArray hash = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha1).toBase64();
    if (!writeFile(_dir.filePath(u"htpasswd"_s), user.toUtf8() + ":{SHA}" + hash + "\n", error))
        return false;
    // Group and others may read the file, so a worker running as another user can check passwords.
    QFile::setPermissions(_dir.filePath(u"htpasswd"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                           | QFileDevice::ReadGroup | QFileDevice::ReadOther);

    const QByteArray dir = QFile::encodeName(_dir.path());
    const QByteArray data = QFile::encodeName(_dataDir);
    const QByteArray port = QByteArray::number(_port);
    // Running as root decides two things for Apache: whether it is told a User and Group, and
    // whether the lock and data folders are handed over. It also decides whether nginx is told to
    // keep its workers as root.
    const bool root = ::geteuid() == 0;

    if (_kind == Kind::Apache || _kind == Kind::ApacheDeflate) {
        QByteArray conf;
        conf += "ServerRoot \"" + dir + "\"\n";
        conf += "Listen 127.0.0.1:" + port + "\n";
        conf += "ServerName 127.0.0.1\n";
        conf += "PidFile \"" + dir + "/httpd.pid\"\n";
        conf += "DefaultRuntimeDir \"" + dir + "\"\n";
        // PID file, runtime files, mutex, error log and lock database all live in the temporary
        // folder, so Apache writes nothing to system paths.
        conf += "Mutex file:" + dir + " default\n";
        conf += "ErrorLog \"" + dir + "/error.log\"\n";
        conf += "LogLevel warn\n";
        const char *modules[][2] = {{"mpm_event_module", "mod_mpm_event.so"},
                                    {"authz_core_module", "mod_authz_core.so"},
                                    {"authn_core_module", "mod_authn_core.so"},
                                    {"auth_basic_module", "mod_auth_basic.so"},
                                    {"authn_file_module", "mod_authn_file.so"},
                                    {"authz_user_module", "mod_authz_user.so"},
                                    {"dav_module", "mod_dav.so"},
                                    {"dav_fs_module", "mod_dav_fs.so"},
                                    // As in Debian's default set-up: folders without "/" are redirected.
                                    {"dir_module", "mod_dir.so"}};
        for (const auto &m : modules)
            conf += QByteArray("LoadModule ") + m[0] + " /usr/lib/apache2/modules/" + m[1] + "\n";
        if (_kind == Kind::ApacheDeflate) {
            // Debian's defaults: types from /etc/mime.types, text types compressed by deflate.conf.
            for (const char *m : {"mime", "filter", "deflate"})
                conf += QByteArray("LoadModule ") + m + "_module /usr/lib/apache2/modules/mod_" + m + ".so\n";
            conf += "TypesConfig /etc/mime.types\n"
                    "Include /etc/apache2/mods-available/deflate.conf\n";
        }
        if (root)
            conf += QByteArray("User ") + apacheUser + "\nGroup " + apacheUser + "\n";
        conf += "DAVLockDB \"" + dir + "/lock/davlock\"\n";
        conf += "DocumentRoot \"" + data + "\"\n";
        // LimitRequestBody 0 removes Apache's upload size limit, so large PUTs in tests are not
        // rejected.
        conf += "LimitRequestBody 0\n";
        conf += "<Directory \"" + data + "\">\n"
                "  Dav On\n"
                "  AuthType Basic\n"
                "  AuthName \"dav\"\n"
                "  AuthBasicProvider file\n"
                "  AuthUserFile \"" + dir + "/htpasswd\"\n"
                "  Require valid-user\n"
                "</Directory>\n";
        // DAVLockDB points into this folder, so it must exist before Apache starts; as root, it
        // and the data go to the worker user.
        QDir().mkpath(_dir.filePath(u"lock"_s));
        if (root) {
            if (const passwd *pw = ::getpwnam(apacheUser))
                handOver(_dir.filePath(u"lock"_s), pw->pw_uid, pw->pw_gid);
            handOverData();
        }
        return writeFile(_dir.filePath(u"httpd.conf"_s), conf, error);
    }

    if (_kind == Kind::Nginx) {
        QByteArray conf;
        if (root)
            conf += "user root root;\n";
        // daemon off keeps nginx in the foreground as the QProcess child, so its pid is the one
        // checked by listensOn and signalled by stop().
        conf += "daemon off;\nmaster_process on;\nworker_processes 1;\n";
        conf += "pid \"" + dir + "/nginx.pid\";\n";
        conf += "error_log \"" + dir + "/error.log\" warn;\n";
        conf += "load_module /usr/lib/nginx/modules/ngx_http_dav_ext_module.so;\n";
        conf += "events { worker_connections 64; }\n";
        // All temp paths sit in the temporary folder, so nginx needs no write access to its
        // default ones; client_max_body_size 0 disables the upload size check.
        conf += "http {\n"
                "  access_log off;\n"
                "  client_body_temp_path \"" + dir + "/tmp-body\";\n"
                "  proxy_temp_path \"" + dir + "/tmp-proxy\";\n"
                "  fastcgi_temp_path \"" + dir + "/tmp-fastcgi\";\n"
                "  uwsgi_temp_path \"" + dir + "/tmp-uwsgi\";\n"
                "  scgi_temp_path \"" + dir + "/tmp-scgi\";\n"
                "  server {\n"
                "    listen 127.0.0.1:" + port + ";\n"
                "    root \"" + data + "\";\n"
                "    client_max_body_size 0;\n"
                "    location / {\n"
                "      dav_methods PUT DELETE MKCOL COPY MOVE;\n"
                "      dav_ext_methods PROPFIND OPTIONS;\n"
                "      create_full_put_path on;\n"
                "      dav_access user:rw group:rw all:r;\n"
                "      auth_basic \"dav\";\n"
                "      auth_basic_user_file \"" + dir + "/htpasswd\";\n"
                "    }\n"
                "  }\n"
                "}\n";
        return writeFile(_dir.filePath(u"nginx.conf"_s), conf, error);
    }

    if (_kind == Kind::Lighttpd) {
        // server.upload-dirs below names this folder, so it is created before lighttpd reads the
        // config.
        QDir().mkpath(_dir.filePath(u"uploads"_s));
        QByteArray conf;
        conf += "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_webdav\" )\n";
        conf += "server.document-root = \"" + data + "\"\n";
        conf += "server.bind = \"127.0.0.1\"\n";
        conf += "server.port = " + port + "\n";
        conf += "server.errorlog = \"" + dir + "/error.log\"\n";
        conf += "server.upload-dirs = ( \"" + dir + "/uploads\" )\n";
        conf += "webdav.activate = \"enable\"\n"
                "webdav.is-readonly = \"disable\"\n";
        conf += "webdav.sqlite-db-name = \"" + dir + "/webdav.db\"\n";
        conf += "auth.backend = \"htpasswd\"\n";
        conf += "auth.backend.htpasswd.userfile = \"" + dir + "/htpasswd\"\n";
        // The empty prefix "" matches every URL, so the whole tree requires a valid user.
        conf += "auth.require = ( \"\" => ( \"method\" => \"basic\", \"realm\" => \"dav\", "
                "\"require\" => \"valid-user\" ) )\n";
        return writeFile(_dir.filePath(u"lighttpd.conf"_s), conf, error);
    }
    return true;
}

// At most three attempts are made, and only PortTaken leads to another one. For example,
// PortTaken, then Listening, returns true; three PortTaken results return false with the third
// error.
bool DavServer::start(const QString &user, const QString &password, QString *error)
{
    // A port chosen here can be taken by another program before the server binds it (any outgoing
    // connection may get it): a server that could not have its port is started again on another.
    for (int attempt = 1;; ++attempt) {
        const StartResult result = startOnce(user, password, error);
        if (result != StartResult::PortTaken || attempt == 3)
            return result == StartResult::Listening;
    }
}

DavServer::StartResult DavServer::startOnce(const QString &user, const QString &password, QString *error)
{
    // Stopping first means a retry or a second start never leaves an earlier child running.
    stop();
    // rclone binds a free port itself and names it in its log; the others get one chosen here.
    _port = _kind == Kind::Rclone ? 0 : freeLocalPort();
    if (!writeConfig(user, password, error))
        return StartResult::Failed;

    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    // stdout and stderr both go to server.log, which log() reads and the rclone port match below
    // relies on.
    _process->setStandardOutputFile(_dir.filePath(u"server.log"_s));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program;
    QStringList args;
    switch (_kind) {
    case Kind::Rclone:
        program = u"rclone"_s;
        // Pointing RCLONE_CONFIG at /dev/null keeps any user rclone config out of the test.
        env.insert(u"RCLONE_CONFIG"_s, u"/dev/null"_s);
        // The folder cache is cut to 1 s so that changes on disk show in the next listing.
        args = {u"serve"_s, u"webdav"_s, _dataDir, u"--addr"_s, u"127.0.0.1:0"_s,
                u"--htpasswd"_s, _dir.filePath(u"htpasswd"_s), u"--dir-cache-time"_s, _dirCacheTime,
                u"--log-level"_s, u"NOTICE"_s};
        break;
    case Kind::Apache:
    case Kind::ApacheDeflate:
        program = u"/usr/sbin/apache2"_s;
        args = {u"-f"_s, _dir.filePath(u"httpd.conf"_s), u"-DFOREGROUND"_s};
        break;
    case Kind::Nginx:
        program = u"/usr/sbin/nginx"_s;
        // The prefix needs the trailing slash; -e sets the error log before the config is read, so
        // early errors land in error.log too.
        args = {u"-p"_s, _dir.path() + u'/', u"-c"_s, _dir.filePath(u"nginx.conf"_s), u"-e"_s,
                _dir.filePath(u"error.log"_s)};
        break;
    case Kind::Lighttpd:
        program = u"/usr/sbin/lighttpd"_s;
        args = {u"-D"_s, u"-f"_s, _dir.filePath(u"lighttpd.conf"_s)};
        break;
    }
    _process->setProcessEnvironment(env);
    // A test that dies (watchdog, crash) must not leave its server behind.
    TestSupport::tieToThisProcess(*_process);
    _process->start(program, args);
    // Fails when the program cannot be executed at all, for example when it is not installed.
    if (!_process->waitForStarted(10000)) {
        *error = u"%1 did not start: %2"_s.arg(program, _process->errorString());
        return StartResult::Failed;
    }

    static const QRegularExpression started(u"started on http://127\\.0\\.0\\.1:(\\d+)/"_s);
    const QDeadlineTimer deadline(30000);
    // Polls every 50 ms for up to 30 s; a child that has exited is reported at once with its log,
    // not after the timeout.
    while (!deadline.hasExpired()) {
        if (_process->state() != QProcess::Running) {
            _process->waitForFinished(1000);
            const QString why = log();
            *error = u"%1 exited at start: %2"_s.arg(program, why);
            // Only "address already in use" in the log counts as PortTaken; any other exit is
            // final.
            return why.contains(u"address already in use"_s, Qt::CaseInsensitive) ? StartResult::PortTaken
                                                                                  : StartResult::Failed;
        }
        if (_kind == Kind::Rclone) {
            const QRegularExpressionMatch match = started.match(log());
            if (match.hasMatch()) {
                _port = quint16(match.captured(1).toUInt());
                return StartResult::Listening;
            }
        } else if (listensOn(_process->processId(), _port)) {
            return StartResult::Listening;
        }
        QThread::msleep(50);
    }
    *error = u"%1 did not listen on port %2: %3"_s.arg(program).arg(_port).arg(log());
    // Stops the child so it does not keep running unseen after a failed start.
    stop();
    return StartResult::Failed;
}

// Sends SIGTERM and waits up to 10 s, then SIGKILL and up to 5 s more. With no process, it returns
// at once, so calling it twice is harmless.
void DavServer::stop()
{
    if (!_process)
        return;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate(); // SIGTERM to this child's own pid
        if (!_process->waitForFinished(10000)) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    _process.reset();
}
