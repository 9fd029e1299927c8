#pragma once

// Shared pieces of the Connect tab and plans screen tests: the app's fonts and icons, the real root
// view whose home screen is a plain scaffold standing in for the dashboard, a connection seeded
// into WebDAVService, and ways to find controls, dialogs and snack bars.

#include "gui_app_setup.h"
#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "screen_lookup.h"
#include "temporary_preferences.h"

#include "flavors.h"
#include "vantry_app.h"

#include "services/preferences_store.h"
#include "services/webdav_service.h"

#include <toolkit/app_bar.h>
#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/scaffold.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <memory>
#include <optional>

namespace ConnectTest {

inline const QString hostName = QStringLiteral("testDashboardFrame");

// The connection a test seeds; an empty text leaves its key out.
struct Connection
{
    QString host;
    QString user;
    QString token;
    QString pageId;
    QString label;
};

inline void setUpApplication()
{
    // Stands in for the dashboard: an app bar, a body slot and a bottom bar as high as its
    // navigation bar.
    TestSupport::setUpZunoApplication([] {
        auto *frame = new tk::Scaffold;
        frame->setObjectName(hostName);
        auto *bar = new tk::AppBar(QStringLiteral("Vantry Zuno"));
        frame->setAppBar(bar);
        auto *nav = new QWidget;
        nav->setObjectName(QStringLiteral("testNavigationBar"));
        nav->setFixedHeight(80);
        nav->setAutoFillBackground(true);
        frame->setBottomBar(nav);
        return frame;
    });
    tk::loadFontsFrom(QStringLiteral("/usr/share/fonts/truetype/firacode"));
}

using TestSupport::settle;

// Puts the connection into the stores and lets WebDAVService restore it, untested, as the home
// screen does at start.
inline void seedConnection(const Connection &c)
{
    TestSupport::runToEnd(WebDAVService::instance().logout());
    auto &prefs = PreferencesStore::instance();
    const auto put = [&prefs](const QString &key, const QString &value) {
        if (!value.isEmpty())
            prefs.setString(key, value);
    };
    put(QStringLiteral("webdav_url"), c.host);
    put(QStringLiteral("webdav_user"), c.user);
    put(QStringLiteral("webdav_page_id"), c.pageId);
    put(QStringLiteral("webdav_label"), c.label);
    if (!c.token.isEmpty())
        TestSupport::secureValues().insert(QStringLiteral("webdav_pass"), c.token);
    TestSupport::runToEnd(WebDAVService::instance().init());
}

// The signed-in root view at the host window's size, shown, with the stand-in dashboard on top.
inline std::unique_ptr<VantryApp> showApp()
{
    auto app = std::make_unique<VantryApp>(true);
    app->resize(1280, 720);
    app->show();
    settle();
    return app;
}

inline tk::Scaffold *frameOf(const VantryApp &app)
{
    return qobject_cast<tk::Scaffold *>(app.navigator()->currentPage());
}

// Puts body into the stand-in dashboard, in the given language ("" keeps the app's).
inline void host(const VantryApp &app, QWidget *body, const QString &language = {})
{
    tk::Scaffold *frame = frameOf(app);
    QVERIFY(frame);
    frame->setProperty(S::scopeProperty, language.isEmpty() ? QVariant() : QVariant(language));
    frame->setBody(body);
    settle();
}

using TestSupport::click;
using TestSupport::find;
using TestSupport::findAny;
using TestSupport::labelText;
using TestSupport::openDialog;
using TestSupport::snackTexts;

inline QString dialogText(const tk::Dialog *dialog, const QString &name)
{
    const auto *label = dialog->findChild<tk::Label *>(name);
    return label ? label->fullText() : QString();
}

inline tk::SnackBarMessenger *messenger(const VantryApp &app)
{
    return app.messenger();
}

// The snack bar on screen, or null.
inline tk::SnackBar *currentSnack(const VantryApp &app)
{
    return app.messenger()->current();
}

// Every text a user or assistive technology could read in the tree: label texts, tooltips,
// accessible names and descriptions.
inline QStringList readableTexts(const QWidget *root)
{
    QStringList texts;
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        if (const auto *label = qobject_cast<const QLabel *>(w))
            texts << label->text();
        if (const auto *label = qobject_cast<const tk::Label *>(w))
            texts << label->fullText();
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            texts << button->text();
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
    }
    return texts;
}

} // namespace ConnectTest

Q_DECLARE_METATYPE(ConnectTest::Connection)
