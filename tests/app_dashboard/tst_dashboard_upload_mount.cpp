// A picked file on a share that stalls while it uploads: the file lies on a real rclone FUSE mount
// of a local folder, and rclone is stopped (SIGSTOP) for two seconds in the middle of the upload.
// The window keeps answering meanwhile, and the whole file arrives once the share moves again.
#include "dashboard_test_support.h"
#include "mount_guard.h"
#include "tied_process.h"
#include "webdav_test_support.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

constexpr int wait = 30000;
constexpr int stallMs = 2000;

QByteArray folderEntry()
{
    return "<D:response><D:href>/</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

} // namespace

class TestDashboardUploadMount : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir _dir;
    TestSupport::MountGuard _guard; // after the folder it watches: it goes first
    TestSupport::TemporaryPreferences _preferences;
    std::unique_ptr<QProcess> _rclone;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<VantryApp> _app;
    QByteArray _uploaded;

private Q_SLOTS:
    void initTestCase()
    {
        if (!QFileInfo::exists(u"/dev/fuse"_s) || QStandardPaths::findExecutable(u"fusermount3"_s).isEmpty()
            || QStandardPaths::findExecutable(u"rclone"_s).isEmpty())
            QSKIP("needs /dev/fuse, fusermount3 and rclone");
        QVERIFY(_dir.isValid());
        _guard.watch(_dir.path());
        QVERIFY(_preferences.isValid());
        setUpApplication();

        // The share: rclone serving a local folder over FUSE, straight through (no cache of its own).
        const QString source = _dir.filePath(u"source"_s);
        const QString mounted = _dir.filePath(u"mounted"_s);
        QVERIFY(QDir().mkpath(source) && QDir().mkpath(mounted));
        _rclone = std::make_unique<QProcess>();
        _rclone->setProcessChannelMode(QProcess::MergedChannels);
        _rclone->setStandardOutputFile(_dir.filePath(u"rclone.log"_s));
        TestSupport::tieToThisProcess(*_rclone);
        _rclone->start(u"rclone"_s, {u"mount"_s, source, mounted, u"--config"_s, u"/dev/null"_s,
                                     u"--vfs-cache-mode"_s, u"off"_s});
        QVERIFY(_rclone->waitForStarted(10000));
        QVERIFY(QTest::qWaitFor([&] { return TestSupport::fuseMountsBelow(mounted) == QStringList{mounted}; }, wait));

        _server = std::make_unique<TestHttpServer>();
        QVERIFY(_server->start());
        _server->setHandler([this](const RecordedRequest &r) {
            if (r.method == "PROPFIND")
                return WebDAVTest::multistatus(folderEntry());
            ScriptedResponse answer;
            answer.status = r.method == "PUT" ? 201 : 404;
            if (r.method == "PUT")
                _uploaded = r.body;
            return answer;
        });
        QVERIFY(TestSupport::runToEnd(WebDAVService::instance().connect(_server->baseUrl() + u'/', u"shop.example"_s,
                                                                        u"token"_s, u"Shop"_s, u"1"_s)));
        _app = showApp();
        QTRY_VERIFY_WITH_TIMEOUT(state(*_app) && !state(*_app)->_loading, wait);
    }

    void cleanupTestCase()
    {
        _app.reset();
        _server.reset();
        if (_rclone) {
            ::kill(pid_t(_rclone->processId()), SIGCONT);
            TestSupport::releaseMountsBelow(_dir.path());
            _rclone->waitForFinished(10000);
            _rclone.reset();
        }
    }

    void stalledShareHoldsNoWindow()
    {
        QByteArray content(48 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7 + i / 4093) % 251);
        writeDisk(_dir.filePath(u"source/export.bin"_s), content);
        PickedFile picked;
        picked.name = u"export.bin"_s;
        picked.path = _dir.filePath(u"mounted/export.bin"_s);

        // Once the upload is under way, the share stops; a thread of its own lets it go on.
        const pid_t rclone = pid_t(_rclone->processId());
        std::atomic<bool> stopped = false;
        std::thread release;
        const auto go = qScopeGuard([&] {
            if (release.joinable())
                release.join();
            ::kill(rclone, SIGCONT);
        });
        QObject::connect(_server.get(), &TestHttpServer::requestHeadReceived, this,
                         [&](const QByteArray &method, const QByteArray &) {
                             if (method != "PUT" || stopped)
                                 return;
                             ::kill(rclone, SIGSTOP);
                             stopped = true;
                             release = std::thread([rclone] {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
                                 ::kill(rclone, SIGCONT);
                             });
                         });

        // The longest time the UI thread went without running its event loop.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, this, [&] {
            if (stopped)
                longest = qMax(longest, sinceTick.elapsed());
            sinceTick.start();
        });
        sinceTick.start();
        tick.start();

        // Run on the event loop, where the ticks come too.
        const std::exception_ptr failure = TestSupport::exceptionOf(state(*_app)->_uploadPicked(u"/"_s, picked));
        QObject::disconnect(_server.get(), &TestHttpServer::requestHeadReceived, this, nullptr);
        tick.stop();
        QVERIFY(stopped);
        QCOMPARE(WebDAVTest::describeFailure(failure), QString());
        QVERIFY(_uploaded == content);
        QVERIFY2(longest < stallMs / 2, qPrintable(u"the window stood still for %1 ms"_s.arg(longest)));
    }
};

QTEST_MAIN(TestDashboardUploadMount)
#include "tst_dashboard_upload_mount.moc"
