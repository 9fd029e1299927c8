// Pictures of the drive dashboard in both themes at the host's window size, for people to look at
// (nothing here compares pixels): the Drive tab at the root, in a nested folder, in an empty folder
// and in a folder of 10,000 entries; the editor, the add sheet, the row menu, the delete dialog, the
// Settings tab; the keyboard's focus on a chip and on the add button.
#include "dashboard_test_support.h"
#include "dav_servers.h"

#include "common/app_snack.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/tabs.h>

#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <engine/binding.h>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

// The same name and password start the rclone serve in initTestCase and sign in through
// WebDAVService::connect in screens, so the two must stay equal.
const QString user = u"atelier-rosa.vantry.site"_s;
const QString password = u"screenshot-secret"_s;

} // namespace

// Runs once per theme row and writes PNG files only; a step fails only when a wait times out, an
// expected overlay or focus target is missing, or a file cannot be saved.
class TestDashboardScreenshots : public QObject
{
    Q_OBJECT

private:
    // Reopened fresh at the start of each theme row, so the stored drive connection and settings
    // of the light row do not carry into the dark row.
    TestSupport::TemporaryPreferences _preferences;
    // Built in initTestCase after the application is set up and its data files are written;
    // stopped in cleanupTestCase.
    std::unique_ptr<DavServer> _server;
    // Its path becomes HOME before setUpApplication runs.
    QTemporaryDir _home;
    // Folder for the pictures, taken from ZUNO_DASHBOARD_SHOTS when set, otherwise
    // /tmp/dashboard-shots; created if absent.
    QString _out;

    // Grabs the widget into "<_out>/<name>.png"; the pointer is first parked two pixels inside the
    // top-right corner so no hover state shows.
    void shoot(QWidget *w, const QString &name)
    {
        // No pointer over a row or a button in the pictures.
        QTest::mouseMove(w, QPoint(w->width() - 2, 2));
        settle();
        // A real 50 ms wait between two settles, so work scheduled on a timer after the pointer
        // move lands before the grab.
        QTest::qWait(50);
        settle();
        QVERIFY(w->grab().save(_out + u'/' + name + u".png"_s));
    }

    // Polls for up to 30 seconds until the dashboard state exists and is no longer loading; every
    // folder change below, the 10,000-entry archive included, goes through it.
    static void waitIdle(const VantryApp &app)
    {
        QTRY_VERIFY_WITH_TIMEOUT(state(app) && !state(app)->_loading, 30000);
        settle();
    }

    // Clicks the named row 120 px in from its left edge at its vertical centre: a folder row
    // enters the folder, a file row opens its preview or editor, as the steps in screens rely on.
    static void open(const VantryApp &app, const QString &name)
    {
        tk::ListView *view = list(app);
        const QModelIndex index = view->model()->index(model(app)->rowOfName(name), 0);
        const QRect rect = view->visualRect(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.center().y()));
        settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        // Set before setUpApplication so the application starts with the temporary home.
        qputenv("HOME", _home.path().toLocal8Bit());
        setUpApplication();
        _server = std::make_unique<DavServer>(DavServer::Kind::Rclone);
        const QString data = _server->dataDir();
        writeDisk(data + u"/index.html"_s, "<!doctype html>\n<html>\n  <head><title>Atelier Rosa</title></head>\n"
                                            "  <body>\n    <h1>Atelier Rosa</h1>\n  </body>\n</html>\n");
        writeDisk(data + u"/styles/site.css"_s, "body { font-family: Outfit, sans-serif; }\n");
        writeDisk(data + u"/styles/print.css"_s, "@media print { nav { display: none; } }\n");
        writeDisk(data + u"/README.md"_s, "# Atelier Rosa\n\nThe shop's site. Edit `index.html` for the home page.\n");
        // Files of set sizes so the rows show varied size figures, from 2,400 bytes up to the
        // 1,200,000-byte PDF.
        writeDisk(data + u"/products.json"_s, QByteArray(2400, 'x'));
        writeDisk(data + u"/images/hero banner.jpg"_s, QByteArray(184320, 'j'));
        writeDisk(data + u"/images/logo.png"_s, QByteArray(20480, 'p'));
        writeDisk(data + u"/images/spring/collection 2024.webp"_s, QByteArray(96000, 'w'));
        writeDisk(data + u"/images/spring/lookbook.pdf"_s, QByteArray(1200000, 'f'));
        // A name with non-Latin letters, an accent, a dash, spaces and '#', opened below in the
        // image preview.
        writeDisk(data + u"/images/spring/写真 — été #2.jpg"_s, QByteArray(48000, 'j'));
        writeDisk(data + u"/fonts/Outfit.woff2"_s, QByteArray(30000, 'o'));
        // Sixteen bytes repeated 327,680 times give a 5,242,880-byte file, the one opened later
        // for the "editor-unreadable" picture.
        QByteArray zip("PK\x03\x04\x14\x00\x08\x08\x08\x00\xe5\x9a\xff\xfe", 16);
        writeDisk(data + u"/backup.zip"_s, zip.repeated(327680));
        writeDisk(data + u"/vantry/README.md"_s, "# Platform documentation\n");
        writeDisk(data + u"/vantry/agents.md"_s, "# Agents\n");
        QDir().mkpath(data + u"/drafts"_s);
        const QStringList suffixes = {u".html"_s, u".css"_s, u".js"_s, u".md"_s, u".png"_s, u".txt"_s, u".json"_s};
        // Names are zero-padded to five digits and take one of seven suffixes in turn; for example
        // i = 9999 gives "entry-09999.md" (9999 % 7 = 3) of 64 + 99 = 163 bytes, so sizes run from
        // 64 to 963 bytes.
        for (int i = 0; i < 10000; ++i)
            writeDisk(data + u"/archive/entry-%1%2"_s.arg(i, 5, 10, QChar(u'0')).arg(suffixes[i % suffixes.size()]),
                      QByteArray(64 + i % 900, 'a'));
        QString error;
        QVERIFY2(_server->start(user, password, &error), qPrintable(error));
        _out = qEnvironmentVariable("ZUNO_DASHBOARD_SHOTS", u"/tmp/dashboard-shots"_s);
        QVERIFY(QDir().mkpath(_out));
    }

    void cleanupTestCase() { _server->stop(); }

    void screens_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::newRow("light") << QByteArray("light");
        QTest::newRow("dark") << QByteArray("dark");
    }

    // One pass over every screen per theme; after each folder visit _jumpToCrumb(-1) brings the
    // listing back to the root, because the next open looks up a root entry by name.
    void screens()
    {
        QFETCH(QByteArray, theme);
        qputenv("ZUNO_SYSTEM_THEME", theme);
        // The theme controller is refreshed after the variable changes so the new system theme is
        // read before the app is shown.
        tk::ThemeController::instance().refresh();
        const QString suffix = u'-' + QString::fromLatin1(theme);
        _preferences.openFresh();
        QVERIFY(TestSupport::runToEnd(
            WebDAVService::instance().connect(_server->baseUrl(), user, password, u"Atelier Rosa"_s, u"42"_s)));

        auto app = showApp();
        waitIdle(*app);
        shoot(app.get(), u"drive-root"_s + suffix);
        // A floating notice (a listing that failed) over the Drive tab.
        showAppSnack(dashboard(*app), u"Failed to read drive: The Cloud Drive token is no longer valid."_s);
        shoot(app.get(), u"drive-snack"_s + suffix);
        // Cleared so the notice does not appear in the pictures that follow.
        tk::SnackBarMessenger::of(dashboard(*app))->clear();
        settle();

        open(*app, u"images"_s);
        waitIdle(*app);
        open(*app, u"spring"_s);
        waitIdle(*app);
        shoot(app.get(), u"drive-nested"_s + suffix);
        open(*app, u"写真 — été #2.jpg"_s);
        QVERIFY(overlay(app.get(), u"zunoImagePreview"_s));
        shoot(app.get(), u"image-preview"_s + suffix);
        overlay(app.get(), u"zunoImagePreview"_s)->dismiss();
        settle();

        // Back to the root, where "drafts" is listed.
        state(*app)->_jumpToCrumb(-1);
        waitIdle(*app);
        open(*app, u"drafts"_s);
        waitIdle(*app);
        shoot(app.get(), u"drive-empty"_s + suffix);

        state(*app)->_jumpToCrumb(-1);
        waitIdle(*app);
        open(*app, u"archive"_s);
        waitIdle(*app);
        shoot(app.get(), u"drive-10000"_s + suffix);
        // Scrolled to the maximum so the second picture shows the last rows of the 10,000.
        list(*app)->verticalScrollBar()->setValue(list(*app)->verticalScrollBar()->maximum());
        shoot(app.get(), u"drive-10000-end"_s + suffix);

        state(*app)->_jumpToCrumb(-1);
        waitIdle(*app);
        open(*app, u"README.md"_s);
        // The editor overlay appears only after the file has been read, hence the polling wait
        // rather than a single check.
        QTRY_VERIFY_WITH_TIMEOUT(overlay(app.get(), u"zunoEditor"_s), 15000);
        shoot(app.get(), u"editor"_s + suffix);
        overlay(app.get(), u"zunoEditor"_s)->dismiss();
        settle();

        open(*app, u"backup.zip"_s);
        QTRY_VERIFY_WITH_TIMEOUT(overlay(app.get(), u"zunoEditor"_s), 15000);
        shoot(app.get(), u"editor-unreadable"_s + suffix);
        overlay(app.get(), u"zunoEditor"_s)->dismiss();
        settle();

        open(*app, u"vantry"_s);
        waitIdle(*app);
        shoot(app.get(), u"drive-vantry"_s + suffix);
        state(*app)->_jumpToCrumb(-1);
        waitIdle(*app);

        QTest::mouseClick(find<QPushButton>(app.get(), u"zunoAddButton"_s), Qt::LeftButton);
        settle();
        QVERIFY(overlay(app.get(), u"zunoAddSheet"_s));
        shoot(app.get(), u"add-sheet"_s + suffix);
        overlay(app.get(), u"zunoAddSheet"_s)->dismiss();
        settle();

        // The row is looked up once and used both to place the click on its trailing button and to
        // pick the item handed to _deleteItem.
        const int row = model(*app)->rowOfName(u"products.json"_s);
        const QModelIndex index = list(*app)->model()->index(row, 0);
        // The row menu is a window of its own: painted over the screen where it opened.
        list(*app)->scrollTo(index);
        settle();
        QTest::mouseClick(list(*app)->viewport(), Qt::LeftButton, {}, list(*app)->trailingButtonRect(index).center());
        QTRY_VERIFY(openMenu());
        settle();
        {
            // The window's grab does not contain the menu, so the menu's own grab is drawn onto it
            // at the menu's global position mapped into the window.
            QPixmap shot = app->grab();
            QPainter painter(&shot);
            painter.drawPixmap(app->mapFromGlobal(openMenu()->pos()), openMenu()->grab());
            painter.end();
            QVERIFY(shot.save(_out + u"/row-menu"_s + suffix + u".png"_s));
        }
        openMenu()->hide();
        settle();
        // The delete flow is started straight from the state and detached, so the test goes on
        // while the dialog stays open.
        engine::detach(state(*app)->_deleteItem(*model(*app)->itemAt(row)));
        settle();
        QVERIFY(overlay(app.get(), u"zunoDeleteDialog"_s));
        shoot(app.get(), u"delete-dialog"_s + suffix);
        overlay(app.get(), u"zunoDeleteDialog"_s)->dismiss();
        settle();
        Q_UNUSED(index)

        engine::detach(state(*app)->_createFolder());
        settle();
        shoot(app.get(), u"new-folder"_s + suffix);
        overlay(app.get(), u"zunoNewFolderDialog"_s)->dismiss();
        settle();

        auto *navigation = find<tk::NavigationBar>(app.get(), u"zunoDashboardNavigation"_s);
        // Destination 2 is the Settings tab, destination 1 the Connect tab and destination 0 the
        // Drive tab, as the steps below use them.
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        shoot(app.get(), u"settings"_s + suffix);

        // The Connect tab in its place, with the copy notice above the navigation bar.
        QTest::mouseClick(navigation->destination(1), Qt::LeftButton);
        settle();
        // Copying the username raises the notice pictured in "connect-copied".
        QTest::mouseClick(find<QAbstractButton>(app.get(), u"zunoUsernameCopy"_s), Qt::LeftButton);
        settle();
        shoot(app.get(), u"connect-copied"_s + suffix);
        tk::SnackBarMessenger::of(dashboard(*app))->clear();
        settle();
        // The keyboard's focus ring on the chosen chip, then on the add button of the Drive tab.
        find(app.get(), u"zunoVisitSite"_s)->setFocus(Qt::OtherFocusReason);
        // One Tab press from the visit-site button must land on the vantry.site chip; the
        // comparison fails the row if the focus order differs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find(app.get(), u"zunoSubdomainChip:vantry.site"_s));
        shoot(app.get(), u"connect-focused"_s + suffix);
        QTest::mouseClick(navigation->destination(0), Qt::LeftButton);
        settle();
        list(*app)->setFocus(Qt::OtherFocusReason);
        // Likewise one Tab from the list must reach the add button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), find(app.get(), u"zunoAddButton"_s));
        shoot(app.get(), u"drive-focused"_s + suffix);

        // A narrow window: the screen fills it.
        app->resize(420, 820);
        // The Drive tab is clicked again after the resize and the layout settled before the last
        // picture.
        QTest::mouseClick(navigation->destination(0), Qt::LeftButton);
        settle();
        shoot(app.get(), u"drive-narrow"_s + suffix);
    }
};

// Creates the application and runs the slots in order, screens once for each data row.
QTEST_MAIN(TestDashboardScreenshots)
#include "tst_dashboard_screenshots.moc"
