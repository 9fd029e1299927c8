// The drive dashboard on the offscreen platform against a real `rclone serve webdav`: browsing,
// the breadcrumb, the editor, upload through Qt's own file dialog, new folder, delete, the
// read-only documentation folder, failures in snack bars, the Settings tab and the way out.
#include "dashboard_test_support.h"
#include "dav_servers.h"

#include "services/iap_service.h"

#include "common/app_snack.h"
#include "screens/zuno/zuno_connect_tab.h"
#include "screens/zuno/zuno_drive_connect_page.h"
#include "screens/zuno/zuno_subscription_page.h"
#include "screens/zuno/zuno_dashboard_widgets.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/button.h>
#include <toolkit/label.h>
#include <toolkit/list_tile.h>
#include <toolkit/tabs.h>
#include <toolkit/text_field.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace DashboardTest;

namespace {

const QString user = u"shop.example"_s;
const QString password = u"pä€ss:w0rd"_s;
const QString label = u"My Shop"_s;
constexpr int wait = 15000;

const QByteArray pngBytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16);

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
    {u"vantry/README.md"_s, "# Platform docs\n"},
    {u"vantry/guide/start.md"_s, "start"},
};

QByteArray readDisk(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeDisk(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    std::unique_ptr<DavServer> _server;
    std::unique_ptr<VantryApp> _app;
    QTemporaryDir _local;

    bool _changedBehindServer = false;

    QString disk(const QString &path) const { return _server->dataDir() + u'/' + path; }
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

    void clickRow(const QString &name)
    {
        tk::ListView *view = list(*_app);
        QVERIFY(view);
        const int row = model(*_app)->rowOfName(name);
        QVERIFY2(row >= 0, qPrintable(name));
        const QModelIndex index = view->model()->index(row, 0);
        view->scrollTo(index);
        settle();
        const QRect rect = view->visualRect(index);
        // The middle of the row's texts, away from its trailing button.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.center().y()));
        settle();
    }

    void openRowMenu(const QString &name)
    {
        tk::ListView *view = list(*_app);
        const QModelIndex index = view->model()->index(model(*_app)->rowOfName(name), 0);
        view->scrollTo(index);
        settle();
        const QRect button = view->trailingButtonRect(index);
        QVERIFY2(!button.isEmpty(), qPrintable(name));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
        QTRY_VERIFY_WITH_TIMEOUT(openMenu(), wait);
    }

    void browseTo(const QStringList &folders)
    {
        for (const QString &folder : folders) {
            clickRow(folder);
            waitIdle();
        }
    }

    QStringList crumbs()
    {
        QStringList out;
        auto *scroll = find<QScrollArea>(_app.get(), u"zunoBreadcrumb"_s);
        if (!scroll || !scroll->widget())
            return out;
        for (auto *crumb : scroll->widget()->findChildren<DashboardTapLabel *>())
            out << (crumb->isTappable() ? u""_s : u"*"_s) + crumb->fullText();
        return out;
    }

    void tapCrumb(const QString &text)
    {
        auto *scroll = find<QScrollArea>(_app.get(), u"zunoBreadcrumb"_s);
        QVERIFY(scroll && scroll->widget());
        for (auto *crumb : scroll->widget()->findChildren<DashboardTapLabel *>()) {
            if (crumb->fullText() == text) {
                QTest::mouseClick(crumb, Qt::LeftButton);
                settle();
                return;
            }
        }
        QFAIL(qPrintable(u"no crumb "_s + text));
    }

    void tapAdd(const QString &tile)
    {
        auto *add = find<QPushButton>(_app.get(), u"zunoAddButton"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        settle();
        auto *sheet = overlay<tk::BottomSheet>(_app.get(), u"zunoAddSheet"_s);
        QVERIFY(sheet);
        auto *row = sheet->findChild<tk::ListTile *>(tile);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
    }

    void uploadThroughDialog(const QString &localPath)
    {
        tapAdd(u"zunoAddUpload"_s);
        QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), wait);
        QFileDialog *dialog = fileDialog();
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(localPath);
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!fileDialog(), wait);
    }

    QPlainTextEdit *openEditor(const QString &name)
    {
        clickRow(name);
        QPlainTextEdit *editor = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(overlay(_app.get(), u"zunoEditor"_s), wait); }();
        if (auto *dialog = overlay(_app.get(), u"zunoEditor"_s))
            editor = dialog->findChild<QPlainTextEdit *>(u"zunoEditorText"_s);
        return editor;
    }

    tk::Button *editorButton(const QString &name)
    {
        auto *dialog = overlay(_app.get(), u"zunoEditor"_s);
        return dialog ? dialog->findChild<tk::Button *>(name) : nullptr;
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
        _server = std::make_unique<DavServer>(DavServer::Kind::Rclone);
        for (const auto &[path, bytes] : seededFiles)
            writeDisk(_server->dataDir() + u'/' + path, bytes);
        QDir().mkpath(_server->dataDir() + u"/emptydir"_s);
        QString error;
        QVERIFY2(_server->start(user, password, &error), qPrintable(error));
    }

    void init()
    {
        _preferences.openFresh();
        TestSupport::secureValues().clear();
        TestSupport::installRecordingUrlLauncher();
        const bool connected = TestSupport::runToEnd(
            WebDAVService::instance().connect(_server->baseUrl(), user, password, label, u"7"_s));
        QVERIFY(connected);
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
        _server->stop();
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
        // index.html is listed here: the visit button shows; rclone has no quota, so the sizes of the
        // folder add up against the free plan's size.
        QVERIFY(find<QPushButton>(_app.get(), u"zunoVisitSite"_s));
        qint64 sum = 0;
        for (const WebDAVItem &item : st()->_items)
            sum += item.size();
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoStorageFigures"_s)->text(),
                 DriveFormats::formatBytes(sum) + u" / 100.0 MB"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoPlanBadge"_s)->text(), u"FREE"_s);
        QCOMPARE(crumbs(), QStringList{u"*Site root"_s});
        QVERIFY(find<QPushButton>(_app.get(), u"zunoAddButton"_s));
    }

    void browseAndBreadcrumb()
    {
        browseTo({u"docs"_s});
        QCOMPARE(st()->_currentPath, u"/docs/"_s);
        QCOMPARE(rowNames(*_app), (QStringList{u"日本語 ü"_s, u"100%.txt"_s, u"a b.txt"_s, u"c++.txt"_s, u"x#y.txt"_s}));
        // No index.html here: no visit button.
        QVERIFY(!find<QPushButton>(_app.get(), u"zunoVisitSite"_s));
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
        QCOMPARE(readDisk(disk(u"vantry/README.md"_s)), QByteArray("# Platform docs\n"));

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
    }

    void listingFailureInSnackBar()
    {
        browseTo({u"emptydir"_s});
        QCOMPARE(find<QStackedWidget>(_app.get(), u"zunoDriveBody"_s)->currentWidget()->objectName(),
                 u"zunoEmptyDrive"_s);
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoItemCount"_s)->text(), u"0 items"_s);
        removeBehindServer(u"emptydir"_s);
        QThread::msleep(1200);
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        waitIdle();
        const QStringList texts = snackTexts(_app.get());
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(u"Failed to read drive: Server answered 404"_s), qPrintable(texts.first()));
        QCOMPARE(st()->_currentPath, u"/emptydir/"_s);
        QDir().mkpath(disk(u"emptydir"_s));
        _changedBehindServer = true;
    }

    void storeErrorInRedSnackBar()
    {
        showAppSnack(dashboard(*_app), u"first"_s);
        settle();
        QVERIFY(IAPService::instance().onError);
        IAPService::instance().onError(u"In-app purchases are not available on this device."_s);
        settle();
        // Queued behind the bar on screen rather than hiding it.
        tk::SnackBarMessenger *messenger = tk::SnackBarMessenger::of(dashboard(*_app));
        QVERIFY(messenger);
        QCOMPARE(snackTexts(_app.get()), QStringList{u"first"_s});
        QCOMPARE(messenger->queuedCount(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(messenger->current() && messenger->current()->text() ==
                                     u"In-app purchases are not available on this device."_s, 10000);
        QCOMPARE(messenger->current()->background(), QColor::fromRgba(0xFFDC2626));
    }

    void visitSiteFailureIsRed()
    {
        QPushButton *visit = find<QPushButton>(_app.get(), u"zunoVisitSite"_s);
        QVERIFY(visit);
        QTest::mouseClick(visit, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(_app.get()).isEmpty(), wait);
        QCOMPARE(TestSupport::launchedUrls(), QStringList{u"https://shop.example"_s});
        QCOMPARE(snackTexts(_app.get()), QStringList{u"Could not open https://shop.example"_s});
        QCOMPARE(tk::SnackBarMessenger::of(dashboard(*_app))->current()->background(), QColor::fromRgba(0xFFDC2626));
    }

    void tabsAndSettings()
    {
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        QCOMPARE(st()->_currentTab, 2);
        QVERIFY(!find<QPushButton>(_app.get(), u"zunoAddButton"_s));
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDriveServer"_s)->text(), u"Server: "_s + _server->baseUrl());
        QCOMPARE(find<tk::Label>(_app.get(), u"zunoDriveUser"_s)->text(), u"Domain Username: "_s + user);
        auto *tile = find<tk::ListTile>(_app.get(), u"zunoPlanTile"_s);
        QCOMPARE(tile->subtitleLabel()->fullText(), u"FREE · 100.0 MB"_s);
        // The refresh icon does nothing here.
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoRefresh"_s), Qt::LeftButton);
        QVERIFY(!st()->_loading);

        // The plan tile opens the plans screen; coming back asks for plan and quota again.
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(_app->navigator()->currentPage()->findChild<ZunoSubscriptionPage *>() ||
                    qobject_cast<ZunoSubscriptionPage *>(_app->navigator()->currentPage()));
        IAPService::instance().onError = {};
        QVERIFY(_app->navigator()->pop());
        QTRY_VERIFY(IAPService::instance().onError); // installed again

        // The Drive tab keeps its folder across a change of tab.
        QTest::mouseClick(navigation->destination(0), Qt::LeftButton);
        settle();
        QCOMPARE(rowNames(*_app).size(), 9);
        QVERIFY(!st()->_loading);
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
        // Closed with true: the new connection's root.
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoSwitchSite"_s), Qt::LeftButton);
        QTRY_COMPARE(_app->navigator()->routeCount(), 2);
        QVERIFY(_app->navigator()->pop(true));
        QTRY_COMPARE(st()->_currentPath, u"/"_s);
        waitIdle();
        QCOMPARE(rowNames(*_app).size(), 9);

        // Disconnect asks nothing: the picker replaces the dashboard, the connection is forgotten.
        auto *navigation = find<tk::NavigationBar>(_app.get(), u"zunoDashboardNavigation"_s);
        QTest::mouseClick(navigation->destination(2), Qt::LeftButton);
        settle();
        QTest::mouseClick(find<QWidget>(_app.get(), u"zunoDisconnectDrive"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard(*_app), wait);
        QCOMPARE(_app->navigator()->routeCount(), 1);
        QVERIFY(_app->findChild<ZunoDriveConnectPage *>());
        QVERIFY(!WebDAVService::instance().isConnected());
    }
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
