// The dashboard against answers no real WebDAV server gives on purpose: a download cut short, a
// server error on download and on save, and a listing that never ends. Nothing may be written over
// a file after a broken download, a failed save keeps the editor's text, and a listing that hangs
// keeps neither the window nor a newer listing waiting.
#include "dashboard_test_support.h"
#include "webdav_test_support.h"

#include <toolkit/button.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/progress.h>
#include <toolkit/theme.h>
#include <toolkit/tabs.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

constexpr int wait = 15000;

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
    int _putStatus = 201;
    QList<QByteArray> _puts;

    ScriptedResponse answer(const RecordedRequest &request)
    {
        const QByteArray target = request.target;
        if (request.method == "PROPFIND" && target == "/" && request.header("depth") == "0")
            return WebDAVTest::multistatus(entry("/", true));
        if (request.method == "PROPFIND" && target == "/")
            return WebDAVTest::multistatus(entry("/", true) + entry("/a.txt", false, 5) + entry("/cut.txt", false, 64)
                                           + entry("/err.txt", false, 3) + entry("/slow/", true));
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

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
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
        QCOMPARE(rowNames(*_app), (QStringList{u"slow"_s, u"a.txt"_s, u"cut.txt"_s, u"err.txt"_s}));
    }

    void cleanup()
    {
        _app.reset();
        _server.reset();
        settle();
    }

    void brokenDownloadsOpenNoEditor_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("cut short") << u"cut.txt"_s << u"Download failed: "_s;
        QTest::newRow("server error") << u"err.txt"_s << u"Download failed (500)."_s;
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

    void hangingListingBlocksNothing()
    {
        clickRow(u"slow"_s);
        QVERIFY(st()->_loading);
        QCOMPARE(st()->_currentPath, u"/slow/"_s);
        // The spinner, with the strip and the breadcrumb of before still there.
        QCOMPARE(find<QStackedWidget>(_app.get(), u"zunoDriveBody"_s)->currentIndex(), 0);
        QVERIFY(find<QWidget>(_app.get(), u"zunoStorageStrip"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"4 items"_s);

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
        QCOMPARE(rowNames(*_app).size(), 4);
        _server.reset(); // the hanging connection closes
        QTest::qWait(300);
        settle();
        QCOMPARE(st()->_currentPath, u"/"_s);
        QCOMPARE(rowNames(*_app).size(), 4);
        QVERIFY(!st()->_loading);
        QVERIFY(snackTexts(_app.get()).isEmpty());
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
