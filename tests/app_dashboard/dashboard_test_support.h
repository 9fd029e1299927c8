#pragma once

// Shared pieces of the dashboard tests: the app's fonts, a flavour whose home screen is the
// dashboard, stores of their own, ways to find rows, dialogs, menus and snack bars, and the taps
// a merchant makes (rows, row menu, breadcrumb, add sheet, file dialog, editor).

#include "gui_app_setup.h"
#include "in_memory_secure_storage.h"
#include "recording_url_launcher.h"
#include "run_task.h"
#include "screen_lookup.h"
#include "temporary_preferences.h"

#include "flavors.h"
#include "vantry_app.h"

#include "common/file_picker.h"
#include "models/drive_items_model.h"
#include "screens/zuno/zuno_dashboard_page.h"
#include "screens/zuno/zuno_dashboard_page_state.h"
#include "screens/zuno/zuno_dashboard_widgets.h"
#include "services/webdav_service.h"

#include <toolkit/bottom_sheet.h>
#include <toolkit/button.h>
#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/list_tile.h>
#include <toolkit/list_view.h>
#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <memory>

struct ZunoDashboardPageTestAccess
{
    static ZunoDashboardPageState *state(ZunoDashboardPage *page) { return page->_state; }
};

namespace DashboardTest {

inline void setUpApplication()
{
    TestSupport::setUpZunoApplication([] { return new ZunoDashboardPage; });
    FilePicker::setUseNativeDialog(false);
    TestSupport::installSecureStorage();
    TestSupport::installRecordingUrlLauncher();
}

using TestSupport::settle;

// A file with these bytes, its folders made as needed.
inline void writeDisk(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

using TestSupport::find;
using TestSupport::snackTexts;

// The signed-in root view with the dashboard as its home screen, at the host window's size.
inline std::unique_ptr<VantryApp> showApp(int width = 1280, int height = 720)
{
    auto app = std::make_unique<VantryApp>(true);
    app->resize(width, height);
    app->show();
    settle();
    return app;
}

inline ZunoDashboardPage *dashboard(const VantryApp &app)
{
    return app.findChild<ZunoDashboardPage *>();
}

inline ZunoDashboardPageState *state(const VantryApp &app)
{
    ZunoDashboardPage *page = dashboard(app);
    return page ? ZunoDashboardPageTestAccess::state(page) : nullptr;
}

inline tk::ListView *list(const VantryApp &app)
{
    return find<tk::ListView>(&app, QStringLiteral("zunoDriveList"));
}

inline DriveItemsModel *model(const VantryApp &app)
{
    tk::ListView *view = list(app);
    return view ? qobject_cast<DriveItemsModel *>(view->model()) : nullptr;
}

// Row names in the order shown.
inline QStringList rowNames(const VantryApp &app)
{
    QStringList names;
    if (DriveItemsModel *m = model(app)) {
        for (int row = 0; row < m->rowCount(); ++row)
            names << m->itemAt(row)->name().toString();
    }
    return names;
}

// The open dialog (or sheet) with this object name.
template<typename T = tk::ModalOverlay>
T *overlay(const QWidget *window, const QString &name)
{
    return TestSupport::openDialog<T>(window, name);
}

inline QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Picks the menu entry with this object name with the keyboard, as a user would.
inline bool chooseMenuEntry(const QString &name)
{
    QMenu *menu = openMenu();
    if (!menu)
        return false;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            settle();
            return true;
        }
    }
    return false;
}

inline QFileDialog *fileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(w);
        if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(FilePicker::dialogObjectName))
            return dialog;
    }
    return nullptr;
}

constexpr int uiWait = 15000;

// Taps a row in the middle of its texts, away from its trailing button.
inline void clickRow(VantryApp *app, const QString &name)
{
    tk::ListView *view = list(*app);
    QVERIFY(view);
    const int row = model(*app)->rowOfName(name);
    QVERIFY2(row >= 0, qPrintable(name));
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    settle();
    const QRect rect = view->visualRect(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 120, rect.center().y()));
    settle();
}

inline void openRowMenu(VantryApp *app, const QString &name)
{
    tk::ListView *view = list(*app);
    QVERIFY(view);
    const QModelIndex index = view->model()->index(model(*app)->rowOfName(name), 0);
    view->scrollTo(index);
    settle();
    const QRect button = view->trailingButtonRect(index);
    QVERIFY2(!button.isEmpty(), qPrintable(name));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center());
    QTRY_VERIFY_WITH_TIMEOUT(openMenu(), uiWait);
}

// The breadcrumb's labels, the current one (not tappable) marked with "*".
inline QStringList crumbs(const VantryApp *app)
{
    QStringList out;
    auto *scroll = find<QScrollArea>(app, QStringLiteral("zunoBreadcrumb"));
    if (!scroll || !scroll->widget())
        return out;
    for (auto *crumb : scroll->widget()->findChildren<DashboardTapLabel *>())
        out << (crumb->isTappable() ? QString() : QStringLiteral("*")) + crumb->fullText();
    return out;
}

inline void tapCrumb(VantryApp *app, const QString &text)
{
    auto *scroll = find<QScrollArea>(app, QStringLiteral("zunoBreadcrumb"));
    QVERIFY(scroll && scroll->widget());
    for (auto *crumb : scroll->widget()->findChildren<DashboardTapLabel *>()) {
        if (crumb->fullText() == text) {
            QTest::mouseClick(crumb, Qt::LeftButton);
            settle();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no crumb ") + text));
}

// The add button, then the sheet's row with this object name.
inline void tapAdd(VantryApp *app, const QString &tile)
{
    auto *add = find<QPushButton>(app, QStringLiteral("zunoAddButton"));
    QVERIFY(add);
    QTest::mouseClick(add, Qt::LeftButton);
    settle();
    auto *sheet = overlay<tk::BottomSheet>(app, QStringLiteral("zunoAddSheet"));
    QVERIFY(sheet);
    auto *row = sheet->findChild<tk::ListTile *>(tile);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    settle();
}

// Upload File, then the local file typed into Qt's own file dialog.
inline void uploadThroughDialog(VantryApp *app, const QString &localPath)
{
    tapAdd(app, QStringLiteral("zunoAddUpload"));
    QTRY_VERIFY_WITH_TIMEOUT(fileDialog(), uiWait);
    QFileDialog *dialog = fileDialog();
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setText(localPath);
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(!fileDialog(), uiWait);
}

// Taps the row and waits for its editor; its text field, or nullptr.
inline QPlainTextEdit *openEditor(VantryApp *app, const QString &name)
{
    clickRow(app, name);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(overlay(app, QStringLiteral("zunoEditor")), uiWait); }();
    auto *dialog = overlay(app, QStringLiteral("zunoEditor"));
    return dialog ? dialog->findChild<QPlainTextEdit *>(QStringLiteral("zunoEditorText")) : nullptr;
}

inline tk::Button *editorButton(const QWidget *app, const QString &name)
{
    auto *dialog = overlay(app, QStringLiteral("zunoEditor"));
    return dialog ? dialog->findChild<tk::Button *>(name) : nullptr;
}

} // namespace DashboardTest
