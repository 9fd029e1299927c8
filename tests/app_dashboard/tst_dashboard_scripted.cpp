// The dashboard against answers no real WebDAV server gives on purpose: a download cut short, a
// server error on download and on save, a server that accepts and then falls silent, a download
// that trickles in, files too large for the editor, a listing that never ends, and one overtaken
// while its rows are sorted. Nothing may be written over a file after a broken download, a failed
// save keeps the editor's text (and says so above the editor), a modified text is not dropped by a
// stray key or tap, neither a silent server nor a hanging listing keeps the window waiting, a slow
// download can be stopped, and a picked file that changes while it uploads is never reported as
// uploaded.
#include "dashboard_test_support.h"
#include "webdav_test_support.h"

#include <engine/binding.h>
#include <localization/localization.h>
#include <services/locale_store.h>
#include <services/preferences_store.h>
#include <toolkit/button.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/progress.h>
#include <toolkit/theme.h>
#include <toolkit/tabs.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QThreadPool>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

constexpr int wait = 15000;
constexpr qint64 editorLimit = 64 * 1024;

QByteArray entry(const QByteArray &href, bool folder, qint64 size = 0)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (folder ? QByteArray("<D:collection/>") : QByteArray()) + "</D:resourcetype><D:getcontentlength>" +
           QByteArray::number(size) +
           "</D:getcontentlength></D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

} // namespace

class TestDashboardScripted : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    std::unique_ptr<TestHttpServer> _server;
    std::unique_ptr<VantryApp> _app;
    std::unique_ptr<QWidget> _frame; // stands in for the host's window where a test needs one
    int _putStatus = 201;
    QList<QByteArray> _puts;

    ScriptedResponse answer(const RecordedRequest &request)
    {
        const QByteArray target = request.target;
        if (request.method == "PROPFIND" && target == "/" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        if (request.method == "PROPFIND" && target == "/")
            return WebDAVTest::multistatus(entry("/", true) + entry("/a.txt", false, 5) + entry("/cut.txt", false, 64)
                                           + entry("/err.txt", false, 3) + entry("/slow/", true)
                                           + entry("/idle.txt", false, 10) + entry("/half.txt", false, 4096)
                                           + entry("/huge.bin", false, editorLimit + 1)
                                           + entry("/grown.txt", false, 10));
        if (request.method == "PROPFIND" && request.header("depth") == "0" && (target == "/a.txt" || target == "/trickle.txt"))
            return WebDAVTest::multistatus(entry(target, false, target == "/a.txt" ? 5 : 64));
        if (request.method == "PROPFIND" && target == "/other/")
            return WebDAVTest::multistatus(entry("/other/", true) + entry("/other/x.txt", false, 1)
                                           + entry("/other/y.txt", false, 2) + entry("/other/z.txt", false, 3));
        if (request.method == "PROPFIND" && target == "/slow/") {
            ScriptedResponse r;
            r.mode = ScriptedResponse::Mode::Stall;
            return r;
        }
        ScriptedResponse r;
        r.status = 200;
        if (request.method == "GET" && target == "/a.txt") {
            r.body = "hello";
        } else if (request.method == "GET" && target == "/cut.txt") {
            r.body = QByteArray(64, 'c');
            r.mode = ScriptedResponse::Mode::Cut;
        } else if (request.method == "GET" && target == "/err.txt") {
            r.status = 500;
        } else if (request.method == "GET" && target == "/idle.txt") {
            r.mode = ScriptedResponse::Mode::Stall; // accepted, never answered
        } else if (request.method == "GET" && target == "/half.txt") {
            r = ScriptedResponse::stream("half", 2048, 4096); // half the body, then silence
            r.keepOpen = true;
        } else if (request.method == "GET" && target == "/grown.txt") {
            r = ScriptedResponse::stream("grown ", 2 * editorLimit, 2 * editorLimit); // larger than listed
        } else if (request.method == "GET" && target == "/trickle.txt") {
            r = ScriptedResponse::trickle(QByteArray(64, 't'), 100); // keeps moving, for 6 s
        } else if (request.method == "PUT") {
            _puts.append(target + ' ' + request.body);
            r.status = _putStatus;
        } else {
            r.status = 404;
        }
        return r;
    }

    ZunoDashboardPageState *st() const { return state(*_app); }

    void clickRow(const QString &name) { DashboardTest::clickRow(_app.get(), name); }

    int requestsFor(const QByteArray &line) const
    {
        int n = 0;
        for (const RecordedRequest &r : _server->requests())
            n += (r.method + ' ' + r.target) == line;
        return n;
    }

    // The top-level window: the root view itself, or the frame standing in for the host's window.
    QWidget *root() const { return _frame ? _frame.get() : static_cast<QWidget *>(_app.get()); }

    // The open editor of a.txt, its text changed or not.
    QPlainTextEdit *editA(bool modify)
    {
        clickRow(u"a.txt"_s);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(overlay(root(), u"zunoEditor"_s), wait); }();
        auto *dialog = overlay(root(), u"zunoEditor"_s);
        auto *editor = dialog ? dialog->findChild<QPlainTextEdit *>(u"zunoEditorText"_s) : nullptr;
        if (editor && modify) {
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, u" world"_s);
        }
        return editor;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        // Short limits: a silent server is given up on after 1 s, and the editor takes 64 KiB.
        qputenv("VANTRY_WEBDAV_IDLE_MS", "1000");
        qputenv("VANTRY_EDITOR_MAX_BYTES", QByteArray::number(editorLimit));
        setUpApplication();
    }

    void init()
    {
        _preferences.openFresh();
        _putStatus = 201;
        _puts.clear();
        _server = std::make_unique<TestHttpServer>();
        QVERIFY(_server->start());
        _server->setHandler([this](const RecordedRequest &r) { return answer(r); });
        QVERIFY(TestSupport::runToEnd(
            WebDAVService::instance().connect(_server->baseUrl() + u'/', u"shop.example"_s, u"token"_s, u"Shop"_s, u"1"_s)));
        _app = showApp();
        QTRY_VERIFY_WITH_TIMEOUT(st() && !st()->_loading, wait);
        settle();
        QCOMPARE(rowNames(*_app), (QStringList{u"slow"_s, u"a.txt"_s, u"cut.txt"_s, u"err.txt"_s, u"grown.txt"_s,
                                               u"half.txt"_s, u"huge.bin"_s, u"idle.txt"_s}));
    }

    void cleanup()
    {
        _app.reset();
        _frame.reset();
        _server.reset();
        settle();
    }

    void brokenDownloadsOpenNoEditor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << u"cut.txt"_s << u"Download failed: "_s;
        QTest::newRow("server error") << u"err.txt"_s << u"Download failed (500)."_s;
        // The window is never held by a server that says nothing: the progress layer goes too.
        const QString silent = u"Download failed: The Cloud Drive did not respond for 1 s."_s;
        QTest::newRow("accepted, then silent") << u"idle.txt"_s << silent;
        QTest::newRow("silent in the middle of the body") << u"half.txt"_s << silent;
    }
    void brokenDownloadsOpenNoEditor()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        clickRow(name);
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(_app.get()).isEmpty(), wait);
        QVERIFY2(snackTexts(_app.get()).first().startsWith(message), qPrintable(snackTexts(_app.get()).first()));
        // The progress layer is gone and no editor came: nothing can be saved over the file.
        QVERIFY(!overlay(_app.get(), u"zunoPreviewProgress"_s));
        QVERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        QVERIFY(_puts.isEmpty());
    }

    // Beyond the editor's limit nothing is downloaded (or, for a file that grew since it was
    // listed, nothing is kept): the merchant is sent to the mounted folder.
    void tooLargeFilesOpenNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("downloads");
        QTest::newRow("listed beyond the limit") << u"huge.bin"_s << 0;
        QTest::newRow("grown beyond it since") << u"grown.txt"_s << 1;
    }
    void tooLargeFilesOpenNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, downloads);
        clickRow(name);
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(_app.get()).isEmpty(), wait);
        QCOMPARE(snackTexts(_app.get()), QStringList{name + u" is too large to open here. Mount the drive as a disk "
                                                              "and open the file from the mounted folder."_s});
        QCOMPARE(requestsFor("GET /" + name.toUtf8()), downloads);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoPreviewProgress"_s), wait);
        QVERIFY(!overlay(_app.get(), u"zunoEditor"_s));
    }

    // A modified text stays on a stray Escape or a tap beside the editor; the close button and
    // Cancel still close it, and an unmodified editor closes either way.
    void modifiedEditorStaysOpen_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("closes");
        for (const bool modified : {false, true}) {
            const char *state = modified ? "modified: " : "unmodified: ";
            QTest::addRow("%sEscape", state) << modified << u"escape"_s << !modified;
            QTest::addRow("%stap on the scrim", state) << modified << u"scrim"_s << !modified;
            QTest::addRow("%sclose button", state) << modified << u"zunoEditorTitleClose"_s << true;
            QTest::addRow("%sCancel", state) << modified << u"zunoEditorCancel"_s << true;
        }
    }
    void modifiedEditorStaysOpen()
    {
        QFETCH(bool, modified);
        QFETCH(QString, how);
        QFETCH(bool, closes);
        QPlainTextEdit *editor = editA(modified);
        QVERIFY(editor);
        tk::ModalOverlay *dialog = overlay(_app.get(), u"zunoEditor"_s);
        if (how == u"escape")
            QTest::keyClick(editor, Qt::Key_Escape);
        else if (how == u"scrim")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(how), Qt::LeftButton);
        settle();
        QCOMPARE(!overlay(_app.get(), u"zunoEditor"_s), closes);
        if (!closes)
            QCOMPARE(editor->toPlainText(), u"hello world"_s);
        QVERIFY(_puts.isEmpty());
    }

    // In the app the root view sits inside the host's window while dialogs cover the whole window:
    // the failure of a save is reported above the editor, where it can be seen.
    void saveFailureShowsAboveTheEditor()
    {
        _frame = std::make_unique<QWidget>();
        _frame->resize(1280, 720);
        auto *layout = new QVBoxLayout(_frame.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(_app.get());
        _frame->show();
        settle();
        QPlainTextEdit *editor = editA(true);
        QVERIFY(editor);
        QCOMPARE(editor->window(), _frame.get());
        _putStatus = 500;
        QTest::mouseClick(editorButton(_frame.get(), u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_frame.get()), QStringList{u"Upload error: Upload failed (500)."_s}, wait);
        tk::SnackBar *bar = _frame->findChild<tk::SnackBar *>();
        const QRect shown(bar->mapTo(_frame.get(), QPoint(0, 0)), bar->size());
        QWidget *top = _frame->childAt(shown.center());
        QVERIFY2(top == bar || bar->isAncestorOf(top), top ? top->metaObject()->className() : "nothing");
        QVERIFY(overlay(_frame.get(), u"zunoEditor"_s));
        if (const QByteArray shots = qgetenv("ZUNO_DASHBOARD_SHOTS"); !shots.isEmpty())
            _frame->grab().save(QString::fromLocal8Bit(shots) + u"/save_failure_above_editor.png"_s);
    }

    // The upload goes to the folder shown when Upload was chosen, not to one opened meanwhile.
    void uploadGoesToTheFolderOfTheChoice()
    {
        QTemporaryDir local;
        const QString path = local.filePath(u"picked.txt"_s);
        writeDisk(path, "picked bytes");
        tapAdd(_app.get(), u"zunoAddUpload"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), wait);
        st()->_openItem(WebDAVItem(u"/slow/"_s, true, 0, QDateTime::currentDateTimeUtc()));
        QCOMPARE(st()->_currentPath, u"/slow/"_s);
        QFileDialog *dialog = fileDialog();
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(_puts, QList<QByteArray>{"/picked.txt picked bytes"}, wait);
    }

    void failedSaveKeepsTheText()
    {
        clickRow(u"a.txt"_s);
        QTRY_VERIFY_WITH_TIMEOUT(overlay(_app.get(), u"zunoEditor"_s), wait);
        tk::ModalOverlay *editorDialog = overlay(_app.get(), u"zunoEditor"_s);
        auto *editor = editorDialog->findChild<QPlainTextEdit *>(u"zunoEditorText"_s);
        auto *save = editorDialog->findChild<tk::Button *>(u"zunoEditorSave"_s);
        QCOMPARE(editor->toPlainText(), u"hello"_s);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u" world"_s);

        _putStatus = 500;
        QTest::mouseClick(save, Qt::LeftButton);
        // Saving: the symbol gives way to a white ring on the button that is off meanwhile.
        QVERIFY(save->isLoading());
        QVERIFY(!save->isEnabled());
        auto *ring = save->findChild<tk::CircularProgress *>(u"tkButtonProgress"_s);
        QVERIFY(ring);
        QCOMPARE(tk::Theme::of(ring).resolve(ring->color()), QColor(Qt::white));
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_app.get()), QStringList{u"Upload error: Upload failed (500)."_s}, wait);
        QVERIFY(overlay(_app.get(), u"zunoEditor"_s));
        QCOMPARE(editor->toPlainText(), u"hello world"_s);
        QVERIFY(save->isEnabled()); // out of its saving state: it can try again

        _putStatus = 201;
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        QCOMPARE(_puts, (QList<QByteArray>{"/a.txt hello world", "/a.txt hello world"}));
        QTRY_VERIFY_WITH_TIMEOUT(!st()->_loading, wait);
    }

    // A download that keeps moving (too slowly to end soon) is stopped by the layer's Cancel, Qt's own
    // text in the app's language, or by Escape: the layer closes, the transfer ends, nothing opens.
    void slowDownloadCanBeStopped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("cancelText");
        QTest::newRow("Cancel") << u"cancel"_s << u"en"_s << u"Cancel"_s;
        QTest::newRow("Escape") << u"escape"_s << u"en"_s << u"Cancel"_s;
        QTest::newRow("Cancel, German") << u"cancel"_s << u"de"_s << u"Abbrechen"_s;
    }
    void slowDownloadCanBeStopped()
    {
        QFETCH(QString, how);
        QFETCH(QString, language);
        QFETCH(QString, cancelText);
        const auto english = qScopeGuard([] {
            PreferencesStore::instance().setString(u"feed_locale"_s, u"en"_s);
            TestSupport::runToEnd(LocaleStore::instance().init());
        });
        if (language != u"en") {
            PreferencesStore::instance().setString(u"feed_locale"_s, language);
            TestSupport::runToEnd(LocaleStore::instance().init());
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(st() && !st()->_loading, wait);
        }
        st()->_openItem(WebDAVItem(u"/trickle.txt"_s, false, 64, QDateTime::currentDateTimeUtc()));
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor("GET /trickle.txt"), 1, wait);
        tk::ModalOverlay *progress = overlay(_app.get(), u"zunoPreviewProgress"_s);
        QVERIFY(progress);
        auto *cancel = progress->findChild<tk::Button *>(u"zunoPreviewCancel"_s);
        QVERIFY(cancel);
        QCOMPARE(cancel->text(), cancelText);
        if (const QByteArray shots = qgetenv("ZUNO_DASHBOARD_SHOTS"); !shots.isEmpty())
            _app->grab().save(QString::fromLocal8Bit(shots) + u"/download_progress_"_s + language + u".png"_s);
        QTest::qWait(300); // bytes are coming in
        QVERIFY(overlay(_app.get(), u"zunoPreviewProgress"_s));
        QCOMPARE(_server->openConnections(), 1);
        if (how == u"escape")
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : progress, Qt::Key_Escape);
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoPreviewProgress"_s), wait);
        QTRY_COMPARE_WITH_TIMEOUT(_server->openConnections(), 0, wait);
        QTest::qWait(1200); // past the inactivity limit: no failure comes either
        QVERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        QVERIFY(snackTexts(_app.get()).isEmpty());
        QCOMPARE(requestsFor("GET /trickle.txt"), 1);
    }

    // A picked file that changes once its upload has begun (its length went out with the head) is
    // not reported as uploaded, and its message says why; the server never gets the whole body.
    void fileChangingWhileItUploads_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("grows") << u"grows"_s;
        QTest::newRow("shrinks") << u"shrinks"_s;
        QTest::newRow("rewritten in place") << u"rewritten"_s;
    }
    void fileChangingWhileItUploads()
    {
        QFETCH(QString, change);
        QTemporaryDir local;
        const QString path = local.filePath(u"export.csv"_s);
        const QByteArray content = QByteArray("1;2;3\n").repeated(4 << 20); // 24 MiB
        writeDisk(path, content);
        bool changed = false;
        QObject::connect(_server.get(), &TestHttpServer::requestHeadReceived, this,
                         [&](const QByteArray &method, const QByteArray &) {
                             if (method != "PUT" || changed)
                                 return;
                             changed = true;
                             QFile f(path);
                             QVERIFY(f.open(QIODevice::ReadWrite));
                             if (change == u"grows") {
                                 QVERIFY(f.seek(f.size()));
                                 f.write("4;5;6\n");
                             } else if (change == u"shrinks") {
                                 QVERIFY(f.resize(content.size() / 2));
                             } else {
                                 f.write("9;9;9\n");
                                 f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5),
                                               QFileDevice::FileModificationTime);
                             }
                         });
        tapAdd(_app.get(), u"zunoAddUpload"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), wait);
        auto *name = fileDialog()->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_app.get()),
                                  QStringList{u"Upload error: The file changed while it was uploading."_s}, wait);
        QObject::disconnect(_server.get(), &TestHttpServer::requestHeadReceived, this, nullptr);
        QVERIFY(changed);
        QVERIFY(_puts.isEmpty());
    }

    void hangingListingBlocksNothing()
    {
        clickRow(u"slow"_s);
        QVERIFY(st()->_loading);
        QCOMPARE(st()->_currentPath, u"/slow/"_s);
        // The spinner, with the strip and the breadcrumb of before still there.
        QCOMPARE(find<QStackedWidget>(_app.get(), u"zunoDriveBody"_s)->currentIndex(), 0);
        QVERIFY(find<QWidget>(_app.get(), u"zunoStorageStrip"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"8 items"_s);

        // The window answers: tabs change and come back.
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        QVERIFY(find<QWidget>(_app.get(), u"zunoSettingsTab"_s));
        QTest::mouseClick(navigation->destination(0), Qt::LeftButton);
        settle();

        // A newer listing is not held up, and the old one, failing at last, changes nothing.
        st()->_jumpToCrumb(-1);
        QTRY_VERIFY_WITH_TIMEOUT(!st()->_loading, wait);
        QCOMPARE(rowNames(*_app).size(), 8);
        _server.reset(); // the hanging connection closes
        QTest::qWait(300);
        settle();
        QCOMPARE(st()->_currentPath, u"/"_s);
        QCOMPARE(rowNames(*_app).size(), 8);
        QVERIFY(!st()->_loading);
        QVERIFY(snackTexts(_app.get()).isEmpty());
    }

    // A listing whose rows are still being sorted when a newer one starts is dropped: its rows never
    // show, and the newer listing's do.
    void overtakenWhileSortedChangesNothing()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore gate;
        pool->start([&gate] { gate.acquire(); }); // holds the one worker: the sorts wait in line
        const auto reopen = qScopeGuard([&] {
            gate.release();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        });
        QList<int> shown;
        DriveItemsModel *rows = model(*_app);
        QObject::connect(rows, &QAbstractItemModel::modelReset, this, [&] { shown << rows->rowCount(); });

        st()->_currentPath = u"/other/"_s;
        st()->rebuild();
        engine::detach(st()->_loadDriveItems());
        QTest::qWait(500); // its answer is in, its sort waits
        st()->_jumpToCrumb(-1);
        QTest::qWait(500);
        QVERIFY(st()->_loading);
        gate.release();
        QTRY_VERIFY_WITH_TIMEOUT(!st()->_loading, wait);
        settle();
        QObject::disconnect(rows, &QAbstractItemModel::modelReset, this, nullptr);
        QCOMPARE(st()->_currentPath, u"/"_s);
        QCOMPARE(rowNames(*_app).size(), 8);
        QVERIFY2(!shown.contains(3), "the overtaken listing's rows were shown");
    }

    // A listing that ends after the dashboard left the navigator (removed, but not yet deleted)
    // changes nothing and shows nothing over the screen that took its place.
    void removedScreenShowsNothing()
    {
        QPointer<ZunoDashboardPage> page = dashboard(*_app);
        clickRow(u"slow"_s);
        QVERIFY(st()->_loading);
        tk::Navigator *navigator = tk::Navigator::of(page);
        QVERIFY(navigator);
        auto *next = new QWidget;
        next->setObjectName(u"nextScreen"_s);
        navigator->pushReplacement(next);
        QCOMPARE(navigator->routeIndexOf(page), -1);
        _server.reset(); // the hanging listing fails now
        // Events only: no deferred deletion runs here, so the removed dashboard is still alive.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY(page);
        QVERIFY(snackTexts(_app.get()).isEmpty());
    }
};

QTEST_MAIN(TestDashboardScripted)
#include "tst_dashboard_scripted.moc"
