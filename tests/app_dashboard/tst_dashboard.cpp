// The drive dashboard the whole way, on the offscreen platform: signed in to the devserver, the
// site's drive connected through the drive-token keeper, its real rclone serve behind the devserver
// as the drive. Browsing and the breadcrumb, the editor with the change on disk, upload through
// Qt's own file dialog, new folder, delete, the read-only documentation folder (refused by the
// client and by the server), listing failures in snack bars, the plan status in the storage strip
// and the Settings tab, the store's message, and the way out.
#include "dashboard_test_support.h"
#include "devserver_fixture.h"

#include "services/cloud_drive_service.h"
#include "services/iap_service.h"
#include "services/session_manager.h"

#include "common/app_snack.h"
#include "screens/zuno/zuno_connect_tab.h"
#include "screens/zuno/zuno_drive_connect_page.h"
#include "screens/zuno/zuno_subscription_page.h"
#include "screens/zuno/zuno_dashboard_widgets.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/button.h>
#include <toolkit/dialog.h>
#include <toolkit/label.h>
#include <toolkit/list_tile.h>
#include <toolkit/tabs.h>
#include <toolkit/text_field.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace DashboardTest;
using TestSupport::DevServerFixture;
using TestSupport::runToEnd;

namespace {

const QString pageId = u"401"_s;
const QString user = u"atelier.vantry.site"_s;
const QString label = u"Atelier"_s;
const QString otherPageId = u"402"_s;
const QString storeMessage = u"In-app purchases are not available on this device."_s;
constexpr int wait = 15000;

const QByteArray pngBytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);

// Written into the drive's folder once the devserver runs: the seed carries text only, and
// "/vantry" is the devserver's own documentation.
const QList<QPair<QString, QByteArray>> seededFiles = {
    {u"index.html"_s, "<html>hi</html>"},
    {u"notes.txt"_s, "line one\r\nline\xc2\xa0two\r\n"},
    {u"README.md"_s, "# Readme\n"},
    {u"logo.png"_s, pngBytes},
    {u"photo.jpeg"_s, pngBytes},
    {u"empty.txt"_s, ""},
    {u".env"_s, "SECRET=1"},
    {u"docs/a b.txt"_s, "alpha"},
    {u"docs/x#y.txt"_s, "hash"},
    {u"docs/100%.txt"_s, "percent"},
    {u"docs/c++.txt"_s, "plus"},
    {u"docs/日本語 ü/deep/deeper/leaf.txt"_s, "leaf"},
};

QByteArray readDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    DevServerFixture _server;
    std::optional<DevServerFixture::Login> _login;
    std::unique_ptr<VantryApp> _app;
    QTemporaryDir _local;

    bool _changedBehindServer = false;

    QString disk(const QString &path) const { return _server.driveDir(pageId) + u'/' + path; }
    int planStatusRequests() const { return int(_server.log().count(u"POST /api/zuno/planStatus/json 200"_s)); }
    QString storageFigures() const
    {
        auto *figures = find<tk::Label>(_app.get(), u"zunoStorageFigures"_s);
        return figures ? figures->text() : QString();
    }
    QString planBadge() const
    {
        auto *badge = find<tk::Label>(_app.get(), u"zunoPlanBadge"_s);
        return badge ? badge->text() : QString();
    }
    tk::SnackBarMessenger *messenger() const { return tk::SnackBarMessenger::of(dashboard(*_app)); }
    void openTab(int index)
    {
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QVERIFY(navigation);
        QTest::mouseClick(navigation->destination(index), Qt::LeftButton);
        settle();
    }
    // Changes made on disk: the next test waits out rclone's folder cache.
    void restore(const QString &path, const QByteArray &bytes)
    {
        writeDisk(disk(path), bytes);
        _changedBehindServer = true;
    }
    void removeBehindServer(const QString &path)
    {
        if (QFileInfo(disk(path)).isDir())
            QDir(disk(path)).removeRecursively();
        else
            QFile::remove(disk(path));
        _changedBehindServer = true;
    }
    ZunoDashboardPageState *st() const { return state(*_app); }

    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(st() && !st()->_loading, wait);
        settle();
    }

    void clickRow(const QString &name) { DashboardTest::clickRow(_app.get(), name); }
    void openRowMenu(const QString &name) { DashboardTest::openRowMenu(_app.get(), name); }
    QStringList crumbs() const { return DashboardTest::crumbs(_app.get()); }
    void tapCrumb(const QString &text) { DashboardTest::tapCrumb(_app.get(), text); }
    void tapAdd(const QString &tile) { DashboardTest::tapAdd(_app.get(), tile); }
    void uploadThroughDialog(const QString &path) { DashboardTest::uploadThroughDialog(_app.get(), path); }
    QPlainTextEdit *openEditor(const QString &name) { return DashboardTest::openEditor(_app.get(), name); }
    tk::Button *editorButton(const QString &name) { return DashboardTest::editorButton(_app.get(), name); }

    void browseTo(const QStringList &folders)
    {
        for (const QString &folder : folders) {
            clickRow(folder);
            waitIdle();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_local.isValid());
        // Qt's file dialog keeps its history under the user's settings: keep them in here.
        qputenv("HOME", _local.filePath(u"home"_s).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", _local.filePath(u"home/.config"_s).toLocal8Bit());
        setUpApplication();
        _preferences.openFresh();

        // A plan whose size is not the plan-size table's: what the strip shows came from the server.
        TestSupport::SeedAccount merchant{u"rosa"_s, u"rosa@example.test"_s, u"secret99"_s, {}, {}};
        merchant.plan = QJsonObject{{u"plan"_s, u"startup"_s}, {u"storage_bytes"_s, qint64(2147483648)},
                                    {u"pack"_s, u"startup"_s}, {u"ai_daily_limit"_s, 50}};
        merchant.sites.append({pageId, label, user, {}, false, {}, {}});
        merchant.sites.append({otherPageId, u"Second Shop"_s, u"second.vantry.site"_s,
                               {{u"welcome.txt"_s, "hello"}}, false, {}, {}});
        _server.addAccount(merchant);
        QString error;
        QVERIFY2(_server.start(&error), qPrintable(error));
        for (const auto &[path, bytes] : seededFiles)
            writeDisk(disk(path), bytes);
        QDir().mkpath(disk(u"emptydir"_s));
        _server.pointAppAt();
        _login = _server.signIn(u"rosa"_s, u"secret99"_s);
        QVERIFY(_login);
        runToEnd(SessionManager::saveSession(_login->uid, _login->loginKey));
    }

    void init()
    {
        TestSupport::installRecordingUrlLauncher();
        if (!WebDAVService::instance().isConnected() || WebDAVService::instance().username() != user)
            runToEnd(CloudDriveService::connect(label, pageId));
        QVERIFY(WebDAVService::instance().isConnected());
        _app = showApp();
        waitIdle();
    }

    void cleanup()
    {
        _app.reset();
        settle();
        if (_changedBehindServer)
            QThread::msleep(1200);
        _changedBehindServer = false;
    }

    void cleanupTestCase()
    {
        _app.reset();
        runToEnd(WebDAVService::instance().logout());
        _server.stop();
    }

    void rootListing()
    {
        QCOMPARE(st()->_currentPath, u"/"_s);
        // Folders first, then files by lower-cased name; hidden entries never appear.
        QCOMPARE(rowNames(*_app), (QStringList{u"docs"_s, u"emptydir"_s, u"vantry"_s, u"empty.txt"_s,
                                                u"index.html"_s, u"logo.png"_s, u"notes.txt"_s, u"photo.jpeg"_s,
                                                u"README.md"_s}));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"9 items"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDashboardConnection"_s)->fullText(), label);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoStripSite"_s)->fullText(), user);
        // index.html is listed here: the visit button shows. rclone has no quota, so the sizes of the
        // folder add up, against the account's plan status from the devserver (after the listing).
        QVERIFY(find<QPushButton>(_app.get(), u"zunoVisitSite"_s));
        qint64 sum = 0;
        for (const WebDAVItem &item : st()->_items)
            sum += item.size();
        QVERIFY(sum > 0);
        QTRY_COMPARE_WITH_TIMEOUT(planBadge(), u"STARTUP"_s, wait);
        QCOMPARE(storageFigures(), DriveFormats::formatBytes(sum) + u" / 2.0 GB"_s);
        QVERIFY(!st()->_quota);
        QCOMPARE(crumbs(), QStringList{u"*Site root"_s});
        QVERIFY(find<QPushButton>(_app.get(), u"zunoAddButton"_s));
    }

    void browseAndBreadcrumb()
    {
        browseTo({u"docs"_s});
        QCOMPARE(st()->_currentPath, u"/docs/"_s);
        QCOMPARE(rowNames(*_app), (QStringList{u"日本語 ü"_s, u"100%.txt"_s, u"a b.txt"_s, u"c++.txt"_s, u"x#y.txt"_s}));
        // No index.html here: no visit button. Without a quota the used bytes are this folder's.
        QVERIFY(!find<QPushButton>(_app.get(), u"zunoVisitSite"_s));
        QTRY_COMPARE_WITH_TIMEOUT(planBadge(), u"STARTUP"_s, wait);
        QCOMPARE(storageFigures(), u"20.0 B / 2.0 GB"_s);
        browseTo({u"日本語 ü"_s, u"deep"_s, u"deeper"_s});
        QCOMPARE(st()->_currentPath, u"/docs/日本語 ü/deep/deeper/"_s);
        QCOMPARE(rowNames(*_app), QStringList{u"leaf.txt"_s});
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"1 item"_s);
        QCOMPARE(crumbs(), (QStringList{u"Site root"_s, u"docs"_s, u"日本語 ü"_s, u"deep"_s, u"*deeper"_s}));

        tapCrumb(u"日本語 ü"_s);
        waitIdle();
        QCOMPARE(st()->_currentPath, u"/docs/日本語 ü/"_s);
        QCOMPARE(rowNames(*_app), QStringList{u"deep"_s});
        tapCrumb(u"Site root"_s);
        waitIdle();
        QCOMPARE(st()->_currentPath, u"/"_s);
        QCOMPARE(rowNames(*_app).size(), 9);
    }

    void editTextFileKeepsItsBytes()
    {
        // Saved unedited: the bytes go back as they came.
        QPlainTextEdit *editor = openEditor(u"notes.txt"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"line one\nline two\n"_s); // toPlainText shows the no-break space as a space
        QVERIFY(!editorButton(u"zunoHandToAgent"_s));
        QTest::mouseClick(editorButton(u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        waitIdle();
        QCOMPARE(readDisk(disk(u"notes.txt"_s)), QByteArray("line one\r\nline\xc2\xa0two\r\n"));

        // Edited: the change lands on disk with the file's own line endings and no-break space.
        editor = openEditor(u"notes.txt"_s);
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"three "_s);
        editor->insertPlainText(u"ü"_s); // typed text beyond ASCII goes in the way an input method puts it
        QTest::mouseClick(editorButton(u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        waitIdle();
        QCOMPARE(readDisk(disk(u"notes.txt"_s)), QByteArray("line one\r\nline\xc2\xa0two\r\nthree \xc3\xbc"));
        QVERIFY(snackTexts(_app.get()).isEmpty()); // no message on success
        restore(u"notes.txt"_s, "line one\r\nline\xc2\xa0two\r\n");
    }

    void editInDeepFolderWithOddNames()
    {
        browseTo({u"docs"_s});
        QPlainTextEdit *editor = openEditor(u"x#y.txt"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"hash"_s);
        editor->selectAll();
        QTest::keyClicks(editor, u"new # text"_s);
        QTest::mouseClick(editorButton(u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        waitIdle();
        QCOMPARE(readDisk(disk(u"docs/x#y.txt"_s)), QByteArray("new # text"));
        // The other names of the folder were left alone.
        QCOMPARE(readDisk(disk(u"docs/x"_s)), QByteArray("<missing>"));
        QCOMPARE(readDisk(disk(u"docs/100%.txt"_s)), QByteArray("percent"));
        restore(u"docs/x#y.txt"_s, "hash");
    }

    void unreadableAndImageFiles()
    {
        // Not UTF-8: the placeholder, and no Save that could write it over the file.
        QPlainTextEdit *editor = openEditor(u"photo.jpeg"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), u"// Binary or unreadable content"_s);
        QVERIFY(!editorButton(u"zunoEditorSave"_s)->isEnabled());
        QTest::mouseClick(editorButton(u"zunoEditorCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        QCOMPARE(readDisk(disk(u"photo.jpeg"_s)), pngBytes);

        // .png: the placeholder dialog at once, no download and no editor.
        clickRow(u"logo.png"_s);
        QVERIFY(overlay(_app.get(), u"zunoImagePreview"_s));
        QVERIFY(!overlay(_app.get(), u"zunoPreviewProgress"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoImagePreviewTitle"_s)->fullText(), u"logo.png"_s);
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoImagePreviewTitleClose"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoImagePreview"_s));
    }

    void markdownHandsToAgent()
    {
        QPlainTextEdit *editor = openEditor(u"README.md"_s);
        QVERIFY(editor);
        QTest::keyClicks(editor, u"unsaved"_s);
        QTest::mouseClick(editorButton(u"zunoHandToAgent"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        QCOMPARE(st()->_currentTab, 1);
        QVERIFY(find<ZunoConnectTab>(_app.get(), u"zunoConnectTab"_s));
        QVERIFY(!find<QPushButton>(_app.get(), u"zunoAddButton"_s));
        QCOMPARE(readDisk(disk(u"README.md"_s)), QByteArray("# Readme\n"));
    }

    void emptyAndVanishedFiles()
    {
        QPlainTextEdit *editor = openEditor(u"empty.txt"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QString());
        QTest::mouseClick(editorButton(u"zunoEditorCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));

        // Gone from the server since the listing: an empty editor whose save makes the file again.
        removeBehindServer(u"index.html"_s);
        QThread::msleep(1200); // rclone's folder cache
        editor = openEditor(u"index.html"_s);
        QVERIFY(editor);
        QCOMPARE(editor->toPlainText(), QString());
        QTest::keyClicks(editor, u"<p>again</p>"_s);
        QTest::mouseClick(editorButton(u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!overlay(_app.get(), u"zunoEditor"_s), wait);
        waitIdle();
        QCOMPARE(readDisk(disk(u"index.html"_s)), QByteArray("<p>again</p>"));
        restore(u"index.html"_s, "<html>hi</html>");
    }

    void uploadThroughFileDialog()
    {
        browseTo({u"docs"_s});
        const QString local = _local.filePath(u"new ü + #1.txt"_s);
        writeDisk(local, "fresh bytes");
        uploadThroughDialog(local);
        QTRY_VERIFY_WITH_TIMEOUT(rowNames(*_app).contains(u"new ü + #1.txt"_s), wait);
        QCOMPARE(readDisk(disk(u"docs/new ü + #1.txt"_s)), QByteArray("fresh bytes"));

        // The same name again replaces the file without a question.
        writeDisk(local, "second");
        uploadThroughDialog(local);
        QTRY_COMPARE_WITH_TIMEOUT(readDisk(disk(u"docs/new ü + #1.txt"_s)), QByteArray("second"), wait);
        waitIdle();
        QVERIFY(snackTexts(_app.get()).isEmpty());

        // A cancelled dialog sends nothing and says nothing.
        const QStringList before = rowNames(*_app);
        tapAdd(u"zunoAddUpload"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), wait);
        fileDialog()->reject();
        settle();
        QTest::qWait(200);
        QCOMPARE(rowNames(*_app), before);
        QVERIFY(snackTexts(_app.get()).isEmpty());

        // A hidden name is refused by the client, before anything is sent.
        const QString dotted = _local.filePath(u".secret"_s);
        writeDisk(dotted, "x");
        uploadThroughDialog(dotted);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_app.get()),
                                  QStringList{u"Upload error: Names starting with a dot are reserved."_s}, wait);
        QCOMPARE(readDisk(disk(u"docs/.secret"_s)), QByteArray("<missing>"));
        removeBehindServer(u"docs/new ü + #1.txt"_s);
    }

    void createFolder()
    {
        tapAdd(u"zunoAddFolder"_s);
        auto *dialog = overlay(_app.get(), u"zunoNewFolderDialog"_s);
        QVERIFY(dialog);
        auto *field = dialog->findChild<tk::TextField *>(u"zunoFolderName"_s);
        QVERIFY(field && field->lineEdit()->hasFocus());
        auto *create = dialog->findChild<QPushButton *>(u"zunoNewFolderCreate"_s);
        QTest::keyClicks(field->lineEdit(), u"   "_s);
        QTest::mouseClick(create, Qt::LeftButton);
        settle();
        QVERIFY(overlay(_app.get(), u"zunoNewFolderDialog"_s)); // blank: stays open
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), u"  New & Dir  "_s);
        QTest::mouseClick(create, Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoNewFolderDialog"_s));
        QTRY_VERIFY_WITH_TIMEOUT(rowNames(*_app).contains(u"New & Dir"_s), wait);
        QVERIFY(QFileInfo(disk(u"New & Dir"_s)).isDir());

        // An existing folder counts as success: silence and a new listing.
        tapAdd(u"zunoAddFolder"_s);
        dialog = overlay(_app.get(), u"zunoNewFolderDialog"_s);
        field = dialog->findChild<tk::TextField *>(u"zunoFolderName"_s);
        QTest::keyClicks(field->lineEdit(), u"New & Dir"_s);
        QTest::keyClick(field->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoNewFolderDialog"_s));
        waitIdle();
        QVERIFY(snackTexts(_app.get()).isEmpty());
        removeBehindServer(u"New & Dir"_s);
    }

    void deleteWithCancelAndConfirm()
    {
        browseTo({u"docs"_s});
        // Cancel, and a tap outside, leave the file.
        openRowMenu(u"x#y.txt"_s);
        QVERIFY(chooseMenuEntry(u"zunoRowMenuDelete"_s));
        auto *dialog = overlay<tk::Dialog>(_app.get(), u"zunoDeleteDialog"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->findChild<QLabel *>(u"tkDialogText"_s)->text(), u"Are you sure you want to delete x#y.txt?"_s);
        // A name is never read as markup.
        QCOMPARE(dialog->findChild<QLabel *>(u"tkDialogText"_s)->textFormat(), Qt::PlainText);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"zunoDeleteCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoDeleteDialog"_s));
        openRowMenu(u"x#y.txt"_s);
        QVERIFY(chooseMenuEntry(u"zunoRowMenuDelete"_s));
        dialog = overlay<tk::Dialog>(_app.get(), u"zunoDeleteDialog"_s);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!overlay(_app.get(), u"zunoDeleteDialog"_s));
        settle();
        QCOMPARE(readDisk(disk(u"docs/x#y.txt"_s)), QByteArray("hash"));
        QVERIFY(rowNames(*_app).contains(u"x#y.txt"_s));

        // Delete removes the file and lists again; "#" addresses the file itself.
        openRowMenu(u"x#y.txt"_s);
        QVERIFY(chooseMenuEntry(u"zunoRowMenuDelete"_s));
        dialog = overlay<tk::Dialog>(_app.get(), u"zunoDeleteDialog"_s);
        QTest::mouseClick(dialog->findChild<QPushButton *>(u"zunoDeleteConfirm"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!rowNames(*_app).contains(u"x#y.txt"_s), wait);
        QCOMPARE(readDisk(disk(u"docs/x#y.txt"_s)), QByteArray("<missing>"));
        QVERIFY(QFileInfo::exists(disk(u"docs/a b.txt"_s)));
        QVERIFY(snackTexts(_app.get()).isEmpty());
        restore(u"docs/x#y.txt"_s, "hash");

        // The menu's Open opens like a tap.
        QThread::msleep(1200);
        tapCrumb(u"docs"_s); // already current: nothing happens
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        waitIdle();
        openRowMenu(u"c++.txt"_s);
        QVERIFY(chooseMenuEntry(u"zunoRowMenuOpen"_s));
        QTRY_VERIFY_WITH_TIMEOUT(overlay(_app.get(), u"zunoEditor"_s), wait);
        QCOMPARE(overlay(_app.get(), u"zunoEditor"_s)->findChild<QPlainTextEdit *>()->toPlainText(), u"plus"_s);
    }

    void readOnlyDocumentation()
    {
        const QByteArray docs = readDisk(disk(u"vantry/README.md"_s));
        QVERIFY(docs != "<missing>");
        DriveItemsModel *rows = model(*_app);
        const int vantry = rows->rowOfName(u"vantry"_s);
        // A read-only folder: lock and chevron; it opens like any folder.
        QCOMPARE(rows->data(rows->index(vantry), DriveItemsModel::BadgeIconRole).toString(), u"lock"_s);
        QCOMPARE(rows->data(rows->index(vantry), DriveItemsModel::TrailingIconRole).toString(), u"chevron_right"_s);
        browseTo({u"vantry"_s});
        rows = model(*_app);
        const QModelIndex readme = rows->index(rows->rowOfName(u"README.md"_s));
        QCOMPARE(rows->data(readme, DriveItemsModel::BadgeIconRole).toString(), u"lock"_s);
        QVERIFY(list(*_app)->trailingButtonRect(readme).isEmpty()); // no menu, so no delete

        // It opens in the editor, whose save is refused and keeps the text.
        QPlainTextEdit *editor = openEditor(u"README.md"_s);
        QVERIFY(editor);
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, u"changed"_s);
        QTest::mouseClick(editorButton(u"zunoEditorSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            snackTexts(_app.get()),
            QStringList{u"Upload error: The /vantry folder is the read-only platform documentation."_s}, wait);
        QVERIFY(overlay(_app.get(), u"zunoEditor"_s));
        QVERIFY(editor->toPlainText().endsWith(u"changed"_s));
        QVERIFY(editorButton(u"zunoEditorSave"_s)->isEnabled());
        QTest::mouseClick(editorButton(u"zunoEditorCancel"_s), Qt::LeftButton);
        QTRY_VERIFY(!overlay(_app.get(), u"zunoEditor"_s));
        QCOMPARE(readDisk(disk(u"vantry/README.md"_s)), docs);

        // Uploads and new folders are refused in here before anything is sent.
        const QString local = _local.filePath(u"doc.md"_s);
        writeDisk(local, "x");
        uploadThroughDialog(local);
        QTRY_COMPARE_WITH_TIMEOUT(
            snackTexts(_app.get()),
            QStringList{u"Upload error: The /vantry folder is the read-only platform documentation."_s}, wait);
        QVERIFY(!QFileInfo::exists(disk(u"vantry/doc.md"_s)));
        tapAdd(u"zunoAddFolder"_s);
        auto *dialog = overlay(_app.get(), u"zunoNewFolderDialog"_s);
        QTest::keyClicks(dialog->findChild<tk::TextField *>()->lineEdit(), u"mine"_s);
        QTest::keyClick(dialog->findChild<tk::TextField *>()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(snackTexts(_app.get()),
                                  QStringList{u"The /vantry folder is the read-only platform documentation."_s}, wait);
        QVERIFY(!QFileInfo::exists(disk(u"vantry/mine"_s)));
        QVERIFY(!_server.log().contains(u"refused (read-only folder)"_s)); // nothing reached the drive

        // The drive itself refuses them too, with the same credentials.
        const WebDAVService &dav = WebDAVService::instance();
        QCOMPARE(DevServerFixture::davRequest("PUT", *dav.host() + u"vantry/README.md"_s, user, *dav.token(), {}, "x"),
                 403);
        QCOMPARE(DevServerFixture::davRequest("MKCOL", *dav.host() + u"vantry/mine/"_s, user, *dav.token()), 403);
        QCOMPARE(readDisk(disk(u"vantry/README.md"_s)), docs);
        QVERIFY(!QFileInfo::exists(disk(u"vantry/mine"_s)));
    }

    void listingFailuresInSnackBar()
    {
        // A folder gone from the server since it was opened.
        browseTo({u"emptydir"_s});
        QCOMPARE(find<QStackedWidget>(_app.get(), u"zunoDriveBody"_s)->currentWidget()->objectName(),
                 u"zunoEmptyDrive"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"0 items"_s);
        removeBehindServer(u"emptydir"_s);
        QThread::msleep(1200);
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        waitIdle();
        QStringList texts = snackTexts(_app.get());
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(u"Failed to read drive: Server answered 404"_s), qPrintable(texts.first()));
        QCOMPARE(st()->_currentPath, u"/emptydir/"_s);
        QDir().mkpath(disk(u"emptydir"_s));
        messenger()->clear();
        QThread::msleep(1200); // rclone's folder cache

        // The token rotated elsewhere (another device, the Connect tab of another window): the
        // listing says so and the entries of before stay.
        st()->_jumpToCrumb(-1);
        waitIdle();
        const QStringList before = rowNames(*_app);
        const auto [status, answer] = _server.website(*_login, u"webdav_access"_s, {{u"pageId"_s, pageId}, {u"rotate"_s, u"1"_s}});
        QCOMPARE(status, 200);
        QCOMPARE(answer.value(u"result"_s).toString(), u"ok"_s);
        QTRY_COMPARE_WITH_TIMEOUT(DevServerFixture::davRequest("PROPFIND", *WebDAVService::instance().host(), user,
                                                               *WebDAVService::instance().token(), {{"Depth", "0"}}),
                                  401, wait);
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        waitIdle();
        QCOMPARE(snackTexts(_app.get()), QStringList{u"Failed to read drive: The Cloud Drive token is no longer valid."_s});
        QCOMPARE(rowNames(*_app), before);

        // A new token for this device, and the drive lists again.
        runToEnd(CloudDriveService::connect(label, pageId, true));
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        waitIdle();
        QCOMPARE(rowNames(*_app), before);
    }

    // The store's one message: shown by the plans screen while it is open, and by the dashboard in
    // a red snack bar of its own once the plans screen has closed and the dashboard's handler is back.
    void storeMessageInRedSnackBar()
    {
        openTab(2);
        const int asked = planStatusRequests();
        QTest::mouseClick(find<tk::ListTile>(_app.get(), u"zunoPlanTile"_s), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ZunoSubscriptionPage *>(_app->navigator()->currentPage()));
        auto *plans = qobject_cast<ZunoSubscriptionPage *>(_app->navigator()->currentPage());
        QPushButton *buy = plans->findChild<QPushButton *>(u"zunoBuyPlan"_s);
        QTRY_VERIFY(buy && buy->isEnabled() && buy->isVisible());
        QTest::mouseClick(buy, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(messenger()->current(), wait);
        QCOMPARE(messenger()->current()->text(), storeMessage);
        QVERIFY(messenger()->current()->objectName() != u"zunoStoreError"_s); // the plans screen's own
        messenger()->clear();

        QVERIFY(_app->navigator()->pop());
        QTRY_VERIFY(_app->navigator()->currentPage() == dashboard(*_app));
        // Coming back asks for the plan again, even though nothing was bought.
        QTRY_VERIFY_WITH_TIMEOUT(planStatusRequests() > asked, wait);

        // A bar already on screen stays; the store's messages wait behind it.
        showAppSnack(dashboard(*_app), u"first"_s);
        settle();
        runToEnd(IAPService::instance().buyPlan(ZunoStoragePlan::free)); // free: nothing to say
        runToEnd(IAPService::instance().restorePurchases());
        runToEnd(IAPService::instance().buyPlan(ZunoStoragePlan::retail));
        settle();
        QCOMPARE(snackTexts(_app.get()), QStringList{u"first"_s});
        QCOMPARE(messenger()->queuedCount(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(messenger()->current() && messenger()->current()->text() == storeMessage, 10000);
        QCOMPARE(messenger()->current()->objectName(), u"zunoStoreError"_s);
        QCOMPARE(messenger()->current()->background(), QColor::fromRgba(0xFFDC2626));

        // Closed for good, the dashboard's handler stays installed and does nothing.
        _app.reset();
        settle();
        QVERIFY(IAPService::instance().onError);
        runToEnd(IAPService::instance().restorePurchases());
        settle();
    }

    void visitSiteFailureIsRed()
    {
        QPushButton *visit = find<QPushButton>(_app.get(), u"zunoVisitSite"_s);
        QVERIFY(visit);
        QTest::mouseClick(visit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(_app.get()).isEmpty(), wait);
        QCOMPARE(TestSupport::launchedUrls(), QStringList{u"https://atelier.vantry.site"_s});
        QCOMPARE(snackTexts(_app.get()), QStringList{u"Could not open https://atelier.vantry.site"_s});
        QCOMPARE(tk::SnackBarMessenger::of(dashboard(*_app))->current()->background(), QColor::fromRgba(0xFFDC2626));
    }

    void tabsAndSettings()
    {
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        QCOMPARE(st()->_currentTab, 2);
        QVERIFY(!find<QPushButton>(_app.get(), u"zunoAddButton"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDriveServer"_s)->text(),
                 u"Server: "_s + *WebDAVService::instance().host());
        QVERIFY(WebDAVService::instance().host()->startsWith(u"http://127.0.0.1:"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDriveUser"_s)->text(), u"Domain Username: "_s + user);
        // The plan status from the devserver.
        auto *tile = find<tk::ListTile>(_app.get(), u"zunoPlanTile"_s);
        QTRY_COMPARE_WITH_TIMEOUT(tile->subtitleLabel()->fullText(), u"STARTUP · 2.0 GB"_s, wait);
        // The refresh icon does nothing here.
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        QVERIFY(!st()->_loading);

        // The plan tile opens the plans screen.
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ZunoSubscriptionPage *>(_app->navigator()->currentPage()));
        QVERIFY(_app->navigator()->pop());
        QTRY_VERIFY(_app->navigator()->currentPage() == dashboard(*_app));

        // The Drive tab keeps its folder across a change of tab.
        QTest::mouseClick(navigation->destination(0), Qt::LeftButton);
        settle();
        QCOMPARE(rowNames(*_app).size(), 9);
        QVERIFY(!st()->_loading);
    }

    // A rotation started on the Connect tab that ends after the merchant went back to the Drive
    // tab (the old tab hidden, not yet deleted) still changes the token but shows nothing.
    void connectTabLeftDuringRotation()
    {
        const std::optional<QString> before = WebDAVService::instance().token();
        openTab(1);
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoGenerateNewToken"_s), Qt::LeftButton);
        settle();
        auto *dialog = overlay<tk::Dialog>(_app.get(), u"zunoRotateDialog"_s);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QWidget *>(u"zunoRotateDialogConfirm"_s), Qt::LeftButton);
        QPointer<ZunoConnectTab> tab = _app->findChild<ZunoConnectTab *>();
        // The rotation runs (its button turns into a spinner); then the merchant leaves the tab.
        QTRY_VERIFY(find<tk::Button>(tab, u"zunoGenerateNewToken"_s)->isLoading());
        openTab(0);
        // Events only: the old tab is not deleted meanwhile. The rotation ends once the new token
        // is saved for the site.
        const auto rotated = [&before] {
            const std::optional<QString> now = WebDAVService::instance().token();
            return now && now != before
                   && TestSupport::secureValues().value(CloudDriveService::tokenKey(pageId)) == *now;
        };
        QElapsedTimer clock;
        clock.start();
        while (!rotated() && clock.elapsed() < wait)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QVERIFY(rotated());
        clock.restart();
        while (clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(tab);
        QVERIFY(snackTexts(_app.get()).isEmpty());
        QCOMPARE(st()->_currentTab, 0);
    }

    void switchSiteAndDisconnect()
    {
        browseTo({u"docs"_s});
        // A picker closed without a site changes nothing.
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoSwitchSite"_s), Qt::LeftButton);
        QTRY_COMPARE(_app->navigator()->routeCount(), 2);
        QVERIFY(_app->navigator()->pop(false));
        QTRY_COMPARE(_app->navigator()->routeCount(), 1);
        settle();
        QCOMPARE(st()->_currentPath, u"/docs/"_s);
        // Closed with true once another site is connected (as the picker does): that site's root.
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoSwitchSite"_s), Qt::LeftButton);
        QTRY_COMPARE(_app->navigator()->routeCount(), 2);
        runToEnd(CloudDriveService::connect(u"Second Shop"_s, otherPageId));
        QVERIFY(_app->navigator()->pop(true));
        QTRY_COMPARE(st()->_currentPath, u"/"_s);
        waitIdle();
        QCOMPARE(rowNames(*_app), (QStringList{u"vantry"_s, u"welcome.txt"_s}));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDashboardConnection"_s)->fullText(), u"Second Shop"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoStripSite"_s)->fullText(), u"second.vantry.site"_s);

        // Disconnect asks nothing: the picker replaces the dashboard, the connection is forgotten.
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoDisconnectDrive"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard(*_app), wait);
        QCOMPARE(_app->navigator()->routeCount(), 1);
        QVERIFY(_app->findChild<ZunoDriveConnectPage *>());
        QVERIFY(!WebDAVService::instance().isConnected());
        // The site's drive token stays for its next connection.
        QVERIFY(!TestSupport::secureValues().value(CloudDriveService::tokenKey(otherPageId)).isEmpty());
    }
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
