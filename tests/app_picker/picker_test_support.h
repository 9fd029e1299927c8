#pragma once

// Shared pieces of the site picker's tests: the app's fonts and images, the edition's real home
// screen, a signed-in start against a scripted backend, and ways to find the picker's parts.

#include "api_test_support.h"
#include "gui_app_setup.h"
#include "screen_lookup.h"

#include "flavors.h"
#include "vantry_app.h"

#include "models/profile.h"
#include "screens/zuno/zuno_drive_connect_page.h"
#include "screens/zuno/zuno_main_container.h"
#include "services/preferences_store.h"
#include "services/profile_store.h"

#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

namespace PickerTest {

using namespace Qt::StringLiterals;

inline void setUpApplication()
{
    TestSupport::setUpZunoApplication([] { return new ZunoMainContainer; });
}

using TestSupport::settle;

// One site of a scripted "mypages" answer; no domain leaves the key out.
struct Site
{
    QString id;
    QString title;
    std::optional<QString> domain;
};

inline QByteArray sitesAnswer(const QList<Site> &sites)
{
    QJsonArray pages;
    for (const Site &s : sites) {
        QJsonObject page{{u"id"_s, s.id}, {u"title"_s, s.title}};
        if (s.domain)
            page.insert(u"domain"_s, *s.domain);
        pages.append(page);
    }
    return QJsonDocument(QJsonObject{{u"result"_s, u"ok"_s}, {u"pages"_s, pages}}).toJson(QJsonDocument::Compact);
}

inline QByteArray koAnswer(const QString &feedback)
{
    return QJsonDocument(QJsonObject{{u"result"_s, u"ko"_s}, {u"feedback"_s, feedback}}).toJson(QJsonDocument::Compact);
}

// The website plug-in method a request asks for ("" for any other request).
inline QString methodOf(const RecordedRequest &request)
{
    if (request.path != u"/api.php")
        return {};
    for (const auto &[key, value] : request.queryItems())
        if (key == u"_method")
            return value;
    return {};
}

inline QString formValue(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : request.formFields())
        if (key == name)
            return value;
    return {};
}

inline int requestsFor(const TestHttpServer &server, const QString &method)
{
    int n = 0;
    for (const RecordedRequest &r : server.requests())
        n += methodOf(r) == method ? 1 : 0;
    return n;
}

// A signed-in start: the session in the stores, the hosts on the local server, a profile.
inline void startSignedIn(TestSupport::TemporaryPreferences &preferences, TestHttpServer &api,
                          const std::optional<QString> &email = u"merchant@example.test"_s)
{
    ApiTest::pointHostsAt(api, api);
    TestSupport::installSecureStorage();
    TestSupport::secureValues().clear();
    preferences.openFresh();
    api.reset();
    PreferencesStore::instance().setInt(u"user_id"_s, 7);
    TestSupport::secureValues().insert(u"login_key"_s, u"LK-TEST"_s);
    Profile profile;
    profile.email = email;
    TestSupport::runToEnd(ProfileStore::instance().setProfile(profile));
}

using TestSupport::click;
using TestSupport::find;
using TestSupport::labelText;
using TestSupport::openDialog;
using TestSupport::routeNames;
using TestSupport::snackTexts;

// The picker that is shown now, if any.
inline ZunoDriveConnectPage *picker(const QWidget *root)
{
    return find<ZunoDriveConnectPage>(root, u"zunoDriveConnectPage"_s);
}

// A signed-in root view at the size of the host window, its home screen shown.
inline std::unique_ptr<VantryApp> showSignedInApp()
{
    auto app = std::make_unique<VantryApp>(true);
    app->resize(1280, 720);
    app->show();
    settle();
    return app;
}

// The visible site cards, in their order.
inline QList<tk::Card *> cards(const QWidget *root)
{
    QList<tk::Card *> shown = TestSupport::findAll<tk::Card>(root, u"zunoSiteCard"_s);
    std::sort(shown.begin(), shown.end(), [](const tk::Card *a, const tk::Card *b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return shown;
}

inline tk::Card *card(const QWidget *root, const QString &pageId)
{
    for (tk::Card *c : cards(root))
        if (c->property("pageId").toString() == pageId)
            return c;
    return nullptr;
}

} // namespace PickerTest
