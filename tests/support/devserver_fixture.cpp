/*
 * Runs a devserver executable as a child process on a free port, optionally seeded with accounts
 * and sites written as JSON, and talks to it over HTTP with blocking requests. start writes the
 * seed on the first start only, launches the server with its stderr appended to a log in a
 * temporary folder, and reads the port from its first stdout line; stop and kill end it. signIn
 * posts credentials and returns a uid and login key, which website sends as headers to call a
 * website method. davRequest sends any method with Basic credentials. childPids and processExists
 * read /proc.
 */
#include "devserver_fixture.h"

#include "tied_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace TestSupport {

namespace {

struct Reply
{
    int status = 0;
    QByteArray body;
};

// Runs one request in a local event loop and waits at most 30 seconds; on a timeout the status
// stays 0 and the body stays empty. Redirects are not followed, so a 3xx status reaches the
// caller.
Reply blockingSend(const QByteArray &method, const QUrl &url, const QList<std::pair<QByteArray, QByteArray>> &headers,
                   const QByteArray &body)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply out;
    // Only a finished reply has a status and a body; after a timeout, abort cancels the request
    // before the reply is deleted.
    if (reply->isFinished()) {
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
    }
    reply->abort();
    delete reply;
    return out;
}

QByteArray formBody(const QList<std::pair<QString, QString>> &form)
{
    QByteArray body;
    for (const auto &[name, value] : form) {
        if (!body.isEmpty())
            body += '&';
        // Encoding both sides keeps an '&' or '=' inside a value from splitting fields; for
        // example, the pair a and x&y gives a=x%26y.
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

Reply blockingPost(const QUrl &url, QList<std::pair<QByteArray, QByteArray>> headers, const QByteArray &body)
{
    // The headers are taken by value, so appending the content type leaves the caller's list as it
    // was.
    headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/x-www-form-urlencoded"));
    return blockingSend("POST", url, headers, body);
}

} // namespace

DevServerFixture::DevServerFixture() = default;

int DevServerFixture::davRequest(const QByteArray &method, const QString &url, const QString &user,
                                 const QString &password, const QList<std::pair<QByteArray, QByteArray>> &headers,
                                 const QByteArray &body)
{
    QList<std::pair<QByteArray, QByteArray>> all = headers;
    // Basic scheme: the base64 of user:password, so u and p give "Basic dTpw".
    all.append({"Authorization", "Basic " + (user + u':' + password).toUtf8().toBase64()});
    // Only the status is returned; 0 means no reply came within the time limit.
    return blockingSend(method, QUrl(url), all, body).status;
}

DevServerFixture::~DevServerFixture()
{
    stop();
}

void DevServerFixture::addAccount(const SeedAccount &account)
{
    _accounts.append(account);
}

// The port is 0 until start has read it from the server.
QString DevServerFixture::baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(_port); }
QString DevServerFixture::dataDir() const { return _dir.filePath(u"data"_s); }
QString DevServerFixture::driveDir(const QString &siteId) const { return QDir(dataDir()).filePath(u"drives/"_s + siteId); }

QString DevServerFixture::log() const
{
    QFile file(_dir.filePath(u"devserver.log"_s));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void DevServerFixture::pointAppAt() const
{
    // The API host and the web host both point at this one server.
    qputenv("VANTRY_API_HOST", baseUrl().toUtf8());
    qputenv("VANTRY_WEB_HOST", baseUrl().toUtf8());
}

bool DevServerFixture::writeSeed(QString *error) const
{
    QJsonArray accounts;
    for (const SeedAccount &account : _accounts) {
        QJsonArray sites;
        for (const SeedSite &site : account.sites) {
            QJsonObject files;
            for (auto it = site.files.cbegin(); it != site.files.cend(); ++it)
                files.insert(it.key(), QString::fromUtf8(it.value()));
            QJsonObject json{{u"title"_s, site.title}, {u"page"_s, site.page}, {u"files"_s, files}};
            if (!site.id.isEmpty())
                json.insert(u"id"_s, site.id);
            if (!site.domain.isEmpty())
                json.insert(u"domain"_s, site.domain);
            // tokenIssued only marks that a token exists; knownToken also gives its plain value,
            // under token_plain.
            if (site.tokenIssued)
                json.insert(u"token"_s, u"issued"_s);
            if (!site.knownToken.isEmpty())
                json.insert(u"token_plain"_s, site.knownToken);
            sites.append(json);
        }
        accounts.append(QJsonObject{{u"username"_s, account.username}, {u"email"_s, account.email},
                                    {u"password"_s, account.password}, {u"plan"_s, account.plan},
                                    {u"sites"_s, sites}});
    }
    QFile file(_dir.filePath(u"seed.json"_s));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{u"accounts"_s, accounts}}).toJson()) < 0) {
        *error = u"cannot write the seed: "_s + file.errorString();
        return false;
    }
    return true;
}

bool DevServerFixture::start(QString *error)
{
    QString ignored;
    // A null error is allowed, in which case messages go to a local string and are dropped.
    QString &why = error ? *error : ignored;
    if (isRunning())
        return true;
    if (!_dir.isValid()) {
        why = u"no temporary folder"_s;
        return false;
    }
    // Port 0 lets the server choose a free port, which it then reports on stdout.
    QStringList arguments{u"--port"_s, u"0"_s, u"--data"_s, dataDir()};
    // The seed goes with the first start only; a restart reuses dataDir as it was left.
    if (!_accounts.isEmpty() && !_started) {
        if (!writeSeed(&why))
            return false;
        arguments << u"--seed"_s << _dir.filePath(u"seed.json"_s);
    }

    _process = std::make_unique<QProcess>();
    // Append keeps the log of earlier runs across restarts.
    _process->setStandardErrorFile(_dir.filePath(u"devserver.log"_s), QIODevice::Append);
    // A test that dies (watchdog, crash) must not leave the devserver behind; it ends its serves.
    TestSupport::tieToThisProcess(*_process);
    _process->start(QString::fromUtf8(ZUNO_DEVSERVER_PATH), arguments);
    if (!_process->waitForStarted(10000)) {
        why = u"the devserver did not start: "_s + _process->errorString();
        return false;
    }
    // _started is set as soon as the process runs, even if it then fails to listen, so no later
    // start seeds again.
    _started = true;
    static const QRegularExpression listening(u"^devserver listening on 127\\.0\\.0\\.1:(\\d+)$"_s);
    const QDeadlineTimer deadline(30000);
    // Waits until a whole line is on stdout, 30 seconds pass, or the process leaves Running; each
    // 200 ms slice rechecks all three.
    while (!_process->canReadLine() && !deadline.hasExpired() && _process->state() == QProcess::Running)
        _process->waitForReadyRead(200);
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(_process->readLine()).trimmed());
    if (!match.hasMatch()) {
        // The message carries the last 2000 characters of the log.
        why = u"the devserver did not listen: "_s + log().right(2000);
        stop();
        return false;
    }
    _port = quint16(match.captured(1).toUInt());
    return true;
}

bool DevServerFixture::stop(int *exitCode)
{
    // Stays -1 unless the process ends normally.
    if (exitCode)
        *exitCode = -1;
    if (!_process)
        return true;
    bool clean = true;
    if (_process->state() != QProcess::NotRunning) {
        _process->terminate(); // SIGTERM to this one process
        // clean becomes false when the process does not end within 10 seconds of SIGTERM and has
        // to be killed.
        clean = _process->waitForFinished(10000);
        if (!clean) {
            _process->kill();
            _process->waitForFinished(5000);
        }
    }
    // A killed or crashed process has no exit code worth reporting, so -1 stays.
    if (exitCode && _process->exitStatus() == QProcess::NormalExit)
        *exitCode = _process->exitCode();
    // Resetting makes isRunning false and lets start launch a new process.
    _process.reset();
    return clean;
}

void DevServerFixture::kill()
{
    if (!_process || _process->state() == QProcess::NotRunning)
        return;
    // Unlike stop, this keeps _process, so its exit status stays readable; the next start replaces
    // it.
    _process->kill();
    _process->waitForFinished(5000);
}

bool DevServerFixture::isRunning() const
{
    return _process && _process->state() == QProcess::Running;
}

qint64 DevServerFixture::pid() const
{
    // 0 when the server is not running.
    return isRunning() ? _process->processId() : 0;
}

std::optional<DevServerFixture::Login> DevServerFixture::signIn(const QString &username, const QString &password) const
{
    // The credentials go as headers, and the body is empty.
    const Reply reply = blockingPost(QUrl(baseUrl() + u"/api/login/auth/json"_s),
                                     {{"USERNAME", username.toUtf8()}, {"PASSWORD", password.toUtf8()}}, {});
    const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    // A 200 status and a result of ok are both needed; anything else gives nullopt.
    if (reply.status != 200 || json.value(u"result"_s).toString() != u"ok"_s)
        return std::nullopt;
    return Login{json.value(u"uid"_s).toInteger(), json.value(u"login_key"_s).toString()};
}

std::pair<int, QJsonObject> DevServerFixture::website(const Login &login, const QString &method,
                                                      const QList<std::pair<QString, QString>> &form) const
{
    QUrl url(baseUrl() + u"/api.php"_s);
    // The plugin and the method go in the query string; the form goes in the body.
    url.setQuery(u"_plugin=website&_method="_s + method + u"&_output=json"_s);
    const Reply reply = blockingPost(url, {{"UID", QByteArray::number(login.uid)}, {"LKEY", login.loginKey.toUtf8()}},
                                     formBody(form));
    // A body that does not parse gives an empty object, and a status of 0 means a timeout.
    return {reply.status, QJsonDocument::fromJson(reply.body).object()};
}

QList<qint64> DevServerFixture::childPids() const
{
    QList<qint64> out;
    const qint64 parent = pid();
    // With no running server there is no parent to match.
    if (parent == 0)
        return out;
    QDirIterator it(u"/proc"_s, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString entry = it.next();
        bool numeric = false;
        const qint64 candidate = it.fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        // Skips past the last ')' and the blank after it, so fields[0] is the state and fields[1]
        // the parent pid; for example, "12 (a b) S 7 ..." gives S and 7.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent)
            out.append(candidate);
    }
    return out;
}

bool DevServerFixture::processExists(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const QByteArray line = stat.readAll();
    // The one character after ") " is the state; a missing entry or Z counts as gone.
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

} // namespace TestSupport
