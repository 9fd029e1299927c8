// The WebDAV client against peers that lie or misbehave, and stores that fail: memory bounded by
// what arrived, credentials only over https, and a failed connect that leaves the previous one.
#include "test_http_server.h"
#include "webdav_test_support.h"

#include <services/preferences_store.h>
#include <services/webdav_service.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;
using Response = ScriptedResponse;
using Request = RecordedRequest;

namespace {

const QString user = u"shop.example"_s;
const QString token = u"tok-A"_s;
// Set in the process that the out-of-memory case starts: the address of its parent's server.
const char childServerVariable[] = "ZUNO_DAV_CHILD_SERVER";

qint64 residentBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

qint64 addressSpaceBytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

Response ok(const QByteArray &body = {})
{
    Response r;
    r.status = body.isEmpty() ? 207 : 200;
    r.body = body;
    return r;
}

// An answer whose head announces far more than ever comes; the connection then stays open.
Response announcing(qint64 length, const QByteArray &body, qint64 sent)
{
    Response r = ok(body);
    r.mode = Response::Mode::Stream;
    r.announcedLength = length;
    r.streamBytes = sent;
    r.keepOpen = true;
    return r;
}

QString failureOfDownload(const QString &path)
{
    return WebDAVTest::failureOf(WebDAVService::instance().downloadFile(path));
}

} // namespace

class TestWebDAVHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.start()); }
    void init();

    void downloadGrowsWithWhatArrives();
    void downloadOutOfMemoryIsAFailure();
    void downloadOutOfMemoryChild();

    void credentialsOnlyOverHttps_data();
    void credentialsOnlyOverHttps();
    void restoredAddressWithoutHttps();

    void failedSaveKeepsThePreviousConnection_data();
    void failedSaveKeepsThePreviousConnection();

private:
    // A restored (untested) connection to url; sends nothing.
    void useConnection(const QString &url);

    WebDAVTest::Stores _stores;
    TestHttpServer _server;
};

void TestWebDAVHostile::init()
{
    _stores.reset();
    _server.reset();
}

void TestWebDAVHostile::useConnection(const QString &url)
{
    PreferencesStore::instance().setString(u"webdav_url"_s, url);
    PreferencesStore::instance().setString(u"webdav_user"_s, user);
    TestSupport::secureValues().insert(u"webdav_pass"_s, token);
    runToEnd(WebDAVService::instance().init());
    QVERIFY(WebDAVService::instance().isConnected());
}

void TestWebDAVHostile::downloadGrowsWithWhatArrives()
{
    // "Content-Length: 2147483648", four bytes, then silence: the memory must follow the four bytes.
    useConnection(_server.baseUrl() + u'/');
    _server.setHandler([](const Request &) { return announcing(qint64(1) << 31, "abcd", 4); });
    const qint64 before = residentBytes();
    const qint64 spaceBefore = addressSpaceBytes();
    qint64 during = -1;
    qint64 spaceDuring = -1;
    // Looked at once the client has read the head and the four bytes, then cut off.
    QTimer watch;
    int ticksSinceRead = 0;
    QObject::connect(&watch, &QTimer::timeout, this, [&] {
        if (!_server.clientsReadEverything() || ++ticksSinceRead < 3)
            return;
        watch.stop();
        during = residentBytes();
        spaceDuring = addressSpaceBytes();
        _server.closeConnections();
    });
    watch.start(50);
    const QString failure = failureOfDownload(u"/big.bin"_s);
    QVERIFY2(failure.startsWith(u"WebDAVException: Download failed: "_s), qPrintable(failure));
    // The service asks once; Qt itself sends a GET again (twice at most) when the connection drops
    // before it has taken the answer's head in, which depends on timing alone.
    QVERIFY2(!_server.requests().isEmpty() && _server.requests().size() <= 3,
             qPrintable(QString::number(_server.requests().size())));
    for (const Request &request : _server.requests())
        QCOMPARE(request.method + ' ' + request.target, QByteArray("GET /big.bin"));
    QVERIFY2(during - before < (qint64(64) << 20),
             qPrintable(u"resident memory grew by %1 MiB"_s.arg((during - before) >> 20)));
    // Not even reserved: a new client thread and its heap are all the address space may gain.
    QVERIFY2(spaceDuring - spaceBefore < (qint64(512) << 20),
             qPrintable(u"address space grew by %1 MiB"_s.arg((spaceDuring - spaceBefore) >> 20)));
}

void TestWebDAVHostile::downloadOutOfMemoryIsAFailure()
{
    // The child process downloads under a cap on its address space; the server streams from here.
    Response endless = announcing(qint64(1) << 30, QByteArray(1 << 20, 'z'), qint64(1) << 30);
    _server.setHandler([endless](const Request &) { return endless; });
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childServerVariable), _server.baseUrl() + u'/');
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {u"downloadOutOfMemoryChild"_s});
    QVERIFY(child.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(child.state() == QProcess::NotRunning, 120000);
    const QString output = QString::fromUtf8(child.readAll());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(u"PASS   : TestWebDAVHostile::downloadOutOfMemoryChild()"_s), qPrintable(output));
}

void TestWebDAVHostile::downloadOutOfMemoryChild()
{
    const QString server = qEnvironmentVariable(childServerVariable);
    if (server.isEmpty())
        QSKIP("run by downloadOutOfMemoryIsAFailure in a process of its own");
    useConnection(server);
    // Room for the process as it is and a few hundred MiB more: the gigabyte never fits.
    const rlimit cap{rlim_t(addressSpaceBytes() + (qint64(256) << 20)), RLIM_INFINITY};
    QCOMPARE(setrlimit(RLIMIT_AS, &cap), 0);
    const QString failure = failureOfDownload(u"/huge.bin"_s);
    QCOMPARE(failure, u"WebDAVException: Download failed: Not enough memory for the answer."_s);
}

void TestWebDAVHostile::credentialsOnlyOverHttps_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("failure"); // empty: sent and accepted
    const QString refused = u"WebDAVException: The Cloud Drive address must use https: "_s;
    QTest::newRow("http to another machine") << u"http://dav.example.com/"_s << refused + u"http://dav.example.com/"_s;
    QTest::newRow("http, user info not shown") << u"http://me:secret@dav.example.com/x"_s
                                               << refused + u"http://dav.example.com/x/"_s;
    QTest::newRow("another scheme") << u"ftp://dav.example.com/"_s << refused + u"ftp://dav.example.com/"_s;
    QTest::newRow("no address") << QString() << refused + u"/"_s;
    QTest::newRow("http to 127.0.0.1") << u"http://127.0.0.1:%1/"_s << QString();
    QTest::newRow("http to localhost") << u"http://localhost:%1/"_s << QString();
}

void TestWebDAVHostile::credentialsOnlyOverHttps()
{
    QFETCH(QString, url);
    QFETCH(QString, failure);
    if (url.contains(u"%1"))
        url = url.arg(_server.port());
    _server.setHandler([](const Request &) { return ok(); });
    QCOMPARE(WebDAVTest::failureOf(WebDAVService::instance().connect(url, user, token, u"Shop"_s, u"1"_s)), failure);
    QCOMPARE(_server.requests().size(), failure.isEmpty() ? 1 : 0);
    QCOMPARE(WebDAVService::instance().isConnected(), failure.isEmpty());
}

void TestWebDAVHostile::restoredAddressWithoutHttps()
{
    // An address saved by an older build, or written by hand, is held to the same rule.
    useConnection(u"http://dav.example.com/"_s);
    WebDAVService &dav = WebDAVService::instance();
    const QString refused = u"WebDAVException: The Cloud Drive address must use https: http://dav.example.com/"_s;
    QCOMPARE(WebDAVTest::failureOf(dav.listItems(u"/"_s)), refused);
    QCOMPARE(failureOfDownload(u"/a.txt"_s), refused);
    QCOMPARE(WebDAVTest::failureOf(dav.uploadFile(u"/"_s, u"a.txt"_s, "x")), refused);
    QCOMPARE(WebDAVTest::failureOf(dav.deleteItem(u"/a.txt"_s)), refused);
    QCOMPARE(WebDAVTest::failureOf(dav.createFolder(u"/"_s, u"new"_s)), refused);
    QCOMPARE(runToEnd(dav.fetchQuota()).has_value(), false);
    QVERIFY(dav.isConnected()); // what was saved stays; nothing is sent with it
}

void TestWebDAVHostile::failedSaveKeepsThePreviousConnection_data()
{
    QTest::addColumn<bool>("secureStorageFails"); // else the preferences file cannot be written
    QTest::newRow("secure storage fails") << true;
    QTest::newRow("preferences fail") << false;
}

void TestWebDAVHostile::failedSaveKeepsThePreviousConnection()
{
    QFETCH(bool, secureStorageFails);
    WebDAVService &dav = WebDAVService::instance();
    _server.setHandler([](const Request &) { return ok(); });
    const QString a = _server.baseUrl() + u"/a/"_s;
    QVERIFY(runToEnd(dav.connect(a, u"a.example"_s, u"tok-A"_s, u"Site A"_s, u"1"_s)));
    const QString first = QStringList{a, u"a.example"_s, u"tok-A"_s, u"1"_s, u"Site A"_s}.join(u'|');
    QCOMPARE(WebDAVTest::storedConnection(), first);

    const QString file = PreferencesStore::instance().filePath();
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray onDisk = saved.readAll();
    saved.close();
    if (secureStorageFails) {
        TestSupport::failSecureChanges(true);
    } else {
        // A folder where the file must go makes every write fail, even as root.
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkpath(file));
    }
    const QString failure = WebDAVTest::failureOf(
        dav.connect(_server.baseUrl() + u"/b/"_s, u"b.example"_s, u"tok-B"_s, u"Site B"_s, u"2"_s));
    QVERIFY2(!failure.isEmpty(), "the second connect was reported as done");
    TestSupport::failSecureChanges(false);
    if (!secureStorageFails) {
        QVERIFY(QDir().rmdir(file));
        QFile restored(file);
        QVERIFY(restored.open(QIODevice::WriteOnly));
        restored.write(onDisk);
    }

    // In memory as on disk: the first connection, whole.
    QCOMPARE(dav.host(), a);
    QCOMPARE(dav.username(), u"a.example"_s);
    QCOMPARE(dav.token(), u"tok-A"_s);
    QCOMPARE(dav.pageId(), u"1"_s);
    QCOMPARE(dav.label(), u"Site A"_s);
    PreferencesStore::reopenAt(file);
    QCOMPARE(WebDAVTest::storedConnection(), first);
    runToEnd(dav.init());
    QCOMPARE(dav.username(), u"a.example"_s);
    QCOMPARE(dav.token(), u"tok-A"_s);
}

QTEST_GUILESS_MAIN(TestWebDAVHostile)
#include "tst_webdav_hostile.moc"
