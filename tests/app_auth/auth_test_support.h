#pragma once

// Shared pieces of the sign-in screen tests: the app's fonts and images, a flavour whose home
// screen is a plain marked widget, a signed-out start, the root view, and ways to find controls
// and snack bars.

#include "api_test_support.h"
#include "gui_app_setup.h"
#include "screen_lookup.h"

#include "flavors.h"
#include "vantry_app.h"

#include "services/profile_store.h"

#include <toolkit/icon.h>
#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace AuthTest {

inline const QString homeName = QStringLiteral("testHomeScreen");

inline void setUpApplication()
{
    TestSupport::setUpZunoApplication([] {
        auto *home = new QWidget;
        home->setObjectName(homeName);
        return home;
    });
}

// Each test starts signed out: hosts on the local servers, empty stores, servers without a script.
inline void startSignedOut(TestSupport::TemporaryPreferences &preferences, TestHttpServer &api, TestHttpServer &web)
{
    ApiTest::pointHostsAt(api, web);
    TestSupport::installSecureStorage();
    TestSupport::secureValues().clear();
    preferences.openFresh();
    TestSupport::runToEnd(ProfileStore::instance().clear());
    api.reset();
    web.reset();
}

using TestSupport::settle;

// A signed-out root view at the size of the host window, shown.
inline std::unique_ptr<VantryApp> showSignedOutApp()
{
    auto app = std::make_unique<VantryApp>(false);
    app->resize(1280, 720);
    app->show();
    settle();
    return app;
}

using TestSupport::click;
using TestSupport::find;
using TestSupport::findAny;
using TestSupport::pageName;
using TestSupport::routeNames;
using TestSupport::snackTexts;

inline void type(QLineEdit *field, const QString &text)
{
    QVERIFY(field);
    field->clear();
    // A tab key would move the focus on: such text goes in the way a paste does.
    if (text.contains(u'\t'))
        field->insert(text);
    else if (!text.isEmpty())
        QTest::keyClicks(field, text);
}

} // namespace AuthTest
