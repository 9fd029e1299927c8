#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

// The built devserver (tools/devserver) for tests: started on a free port of 127.0.0.1 with a data
// folder of its own, seeded with the accounts a test asks for (or the demo account), and stopped
// by its process id. Each site with a domain gets a real `rclone serve webdav` behind the address
// that "webdav_access" answers; the devserver ends those serves when it stops, and a devserver that
// dies takes them along. Link zuno_devserver_fixture; it builds the devserver first.
//
//     TestSupport::DevServerFixture server;
//     TestSupport::SeedAccount account{u"alice"_s, u"alice@example.test"_s, u"secret99"_s};
//     account.sites.append({u"201"_s, u"Alice Shop"_s, u"alice.vantry.site"_s});
//     account.sites.last().files.insert(u"index.html"_s, "<h1>Hi</h1>");
//     QVERIFY2(server.start(&error), qPrintable(error));
//     server.pointAppAt();                 // VANTRY_API_HOST and VANTRY_WEB_HOST
//     const auto login = server.signIn(u"alice"_s, u"secret99"_s);
//     runToEnd(SessionManager::saveSession(login->uid, login->loginKey));
namespace TestSupport {

struct SeedSite
{
    QString id;     // "" lets the devserver choose (101, 102, ...)
    QString title;
    QString domain; // "" makes a site without a domain: its access answers "needs_domain"
    // The drive's first files: path in the drive -> text. "/vantry" is the devserver's own.
    QMap<QString, QByteArray> files;
    // A token was issued before and is lost: the next access without rotation carries none.
    bool tokenIssued = false;
    // A token the test knows (only its digest reaches the devserver).
    QString knownToken;
    QJsonObject page; // further page fields ("city", "content", ...)
};

struct SeedAccount
{
    QString username;
    QString email;
    QString password;
    QList<SeedSite> sites;
    // The plan status: {"plan", "storage_bytes", "pack", "ai_daily_limit"}; empty: the free plan.
    QJsonObject plan;
};

class DevServerFixture
{
public:
    // The built-in demo account (demo / demo1234): sites 101 "demo-shop.vantry.site" and 102
    // "atelier-demo.vantry.site" with drives and a few files (index.html in 101), and site 103 without a domain.
    static constexpr const char *demoUser = "demo";
    static constexpr const char *demoPassword = "demo1234";

    DevServerFixture();
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    // Before the first start. Without any, the devserver seeds its demo account.
    void addAccount(const SeedAccount &account);

    // Starts the devserver (again, with the same data after a stop) and waits until it listens.
    bool start(QString *error = nullptr);
    // SIGTERM to the devserver's process id, then waits for it to end (SIGKILL after 10 s).
    // False when it had to be killed; *exitCode gets its exit code (-1 after a crash).
    bool stop(int *exitCode = nullptr);
    // SIGKILL, as a crash would end it.
    void kill();
    bool isRunning() const;
    qint64 pid() const;

    quint16 port() const { return _port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>"
    QString dataDir() const;
    QString driveDir(const QString &siteId) const; // the folder a site's drive serves
    // What the devserver wrote to stderr (requests without their queries, drive starts).
    QString log() const;

    // VANTRY_API_HOST and VANTRY_WEB_HOST of this process point at the devserver.
    void pointAppAt() const;

    struct Login
    {
        qint64 uid = 0;
        QString loginKey;
    };
    // Blocking calls for a test's own set-up (they run a local event loop).
    std::optional<Login> signIn(const QString &username, const QString &password) const;
    // POST to "/api.php?_plugin=website&_method=<method>&_output=json" as the signed-in account.
    std::pair<int, QJsonObject> website(const Login &login, const QString &method,
                                        const QList<std::pair<QString, QString>> &form) const;

    // One blocking WebDAV request with Basic authentication; the answer's status (0: no answer).
    static int davRequest(const QByteArray &method, const QString &url, const QString &user, const QString &password,
                          const QList<std::pair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

    // The devserver's child processes now (its rclone serves).
    QList<qint64> childPids() const;
    static bool processExists(qint64 pid);

private:
    bool writeSeed(QString *error) const;

    QTemporaryDir _dir;
    QList<SeedAccount> _accounts;
    std::unique_ptr<QProcess> _process;
    quint16 _port = 0;
    bool _started = false;
};

} // namespace TestSupport
