// Pictures of the site picker for people to look at (nothing here compares pixels): its views, a
// mount and a connection in progress, the mounted-site sheet and the two dialogs, in both themes,
// and the list with its sheet in German and Japanese.

#include "picker_test_support.h"

#include "screens/zuno/zuno_drive_connect_page_state.h"
#include "services/locale_store.h"

#include <engine/binding.h>

#include <QtTest>

using namespace Qt::StringLiterals;

// Puts the picker into a state directly, for the moments a picture needs to hold still.
struct ZunoDriveConnectPageTestAccess
{
    // Hands the test the page's private state, so fields can be set and setState called directly.
    static ZunoDriveConnectPageState *state(ZunoDriveConnectPage *page) { return page->_state; }
};

namespace {

// Three sites: one short title, one long title, and one with no domain.
QList<PickerTest::Site> demoSites()
{
    return {{u"1"_s, u"Bakery Rossi"_s, u"bakery-rossi.vantry.site"_s},
            {u"2"_s, u"Florist on the Corner with a Rather Long Name"_s, u"florist.example.com"_s},
            {u"3"_s, u"New Shop"_s, std::nullopt}};
}

// Same sites as Page values, for when the list is put in place without the server.
QList<Page> demoPages()
{
    QList<Page> pages;
    for (const PickerTest::Site &s : demoSites()) {
        Page p;
        p.id = s.id;
        p.title = s.title;
        p.domain = s.domain;
        pages << p;
    }
    return pages;
}

} // namespace

class TestPickerScreenshots : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    QString _out;

    // Settles, waits 50 ms and settles again so layout and animations are done. It then saves the
    // whole window, not just w, as <out>/<name>.png.
    void shoot(QWidget *w, const QString &name)
    {
        PickerTest::settle();
        QTest::qWait(50);
        PickerTest::settle();
        QVERIFY(w->window()->grab().save(_out + u'/' + name + u".png"_s));
    }

    // A picker on the list of demo sites.
    std::unique_ptr<VantryApp> appOnTheList()
    {
        // Every request, whatever its method, gets the demo site list.
        _api.setHandler([](const RecordedRequest &) { return ScriptedResponse::json(PickerTest::sitesAnswer(demoSites())); });
        auto app = PickerTest::showSignedInApp();
        // QTRY_VERIFY returns from its enclosing function on failure, so it is wrapped in a
        // lambda. A function that returns a value cannot hold it directly.
        [&] { QTRY_VERIFY(PickerTest::picker(app.get())); }();
        // Until the site service answers with the list, the list is put in place directly.
        ZunoDriveConnectPageState *state = ZunoDriveConnectPageTestAccess::state(PickerTest::picker(app.get()));
        [&] { QTRY_VERIFY(!state->_loading); }();
        // Once loading has ended without any sites, the demo pages are set directly and redrawn.
        if (state->_sites.isEmpty()) {
            state->_sites = demoPages();
            state->setState();
        }
        return app;
    }

    // Dismisses every modal overlay, sheet or dialog, so the next picture shows the page alone.
    void closeOverlays(QWidget *app)
    {
        for (tk::ModalOverlay *o : app->findChildren<tk::ModalOverlay *>())
            o->dismiss();
        PickerTest::settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        PickerTest::setUpApplication();
        // Pictures go to the folder in ZUNO_PICKER_SHOTS, or /tmp/picker-shots when the variable
        // is unset.
        _out = qEnvironmentVariable("ZUNO_PICKER_SHOTS", u"/tmp/picker-shots"_s);
        QVERIFY(QDir().mkpath(_out));
    }

    // Signs in again before every test function and every data row.
    void init() { PickerTest::startSignedIn(_preferences, _api); }

    void views_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::newRow("light") << QByteArray("light");
        QTest::newRow("dark") << QByteArray("dark");
    }

    void views()
    {
        QFETCH(QByteArray, theme);
        // The theme comes from this environment variable and takes effect only after refresh.
        qputenv("ZUNO_SYSTEM_THEME", theme);
        tk::ThemeController::instance().refresh();
        const QString suffix = u'-' + QString::fromLatin1(theme);

        auto app = appOnTheList();
        ZunoDriveConnectPageState *state = ZunoDriveConnectPageTestAccess::state(PickerTest::picker(app.get()));
        shoot(app.get(), u"list"_s + suffix);

        // A mount on site 1 and a connection on site 2 are shown at once. Both are reset right
        // after, so no later picture shows them.
        state->_mountingId = u"1"_s;
        state->_connectingId = u"2"_s;
        state->setState();
        shoot(app.get(), u"mount-in-progress"_s + suffix);
        state->_mountingId.reset();
        state->_connectingId.reset();
        state->setState();

        state->_showMountedSiteOptions(demoPages().first());
        shoot(app.get(), u"mounted-sheet"_s + suffix);
        closeOverlays(app.get());

        // The rotation question is left running, not awaited. closeOverlays below dismisses its
        // dialog.
        engine::detach(state->_askRotation(demoPages().first(),
                                           u"A Cloud Drive token already exists for bakery-rossi.vantry.site, but the "
                                           "server only keeps its hash and cannot show it again."_s));
        shoot(app.get(), u"rotation-dialog"_s + suffix);
        closeOverlays(app.get());

        // The logout dialog is opened through the real button, not through the state.
        PickerTest::click(PickerTest::find(app.get(), u"zunoPickerLogout"_s));
        shoot(app.get(), u"logout-dialog"_s + suffix);
        closeOverlays(app.get());

        // The red message is raised through the same path a blocked mount uses.
        state->_showError(u"The mounting component is missing from this build."_s);
        shoot(app.get(), u"mount-blocked"_s + suffix);
        // The other views without that message.
        tk::SnackBarMessenger::of(PickerTest::picker(app.get()))->clear();

        // Each of loading, error and empty is set by hand, one after another, from the state the
        // last picture left.
        state->_loading = true;
        state->setState();
        shoot(app.get(), u"loading"_s + suffix);

        state->_loading = false;
        state->_error = u"Connection refused"_s;
        state->setState();
        shoot(app.get(), u"error"_s + suffix);

        state->_error.reset();
        state->_sites.clear();
        state->setState();
        shoot(app.get(), u"empty"_s + suffix);
        // A narrow window: the picker fills it.
        app->resize(420, 720);
        // The list is put back after the empty picture so the narrow window shows cards.
        state->_sites = demoPages();
        state->setState();
        shoot(app.get(), u"list-narrow"_s + suffix);
    }

    void languages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("de") << u"de"_s;
        QTest::newRow("ja") << u"ja"_s;
    }

    void languages()
    {
        QFETCH(QString, language);
        qputenv("ZUNO_SYSTEM_THEME", "light");
        tk::ThemeController::instance().refresh();
        // The language is stored as feed_locale, and LocaleStore init is run to the end before the
        // app is built, so the picker starts in it.
        PreferencesStore::instance().setString(u"feed_locale"_s, language);
        TestSupport::runToEnd(LocaleStore::instance().init());

        auto app = appOnTheList();
        ZunoDriveConnectPageState *state = ZunoDriveConnectPageTestAccess::state(PickerTest::picker(app.get()));
        // Proves the language took effect: the picker's text for zunoRetry equals that locale's
        // own string.
        QCOMPARE(state->_t(u"zunoRetry"_s), S(AppLocale(language)).get(u"zunoRetry"_s));
        // Site 2 is shown mid-mount in each language.
        state->_mountingId = u"2"_s;
        state->setState();
        shoot(app.get(), u"list-"_s + language);
        state->_mountingId.reset();
        state->setState();
        state->_showMountedSiteOptions(demoPages().first());
        shoot(app.get(), u"mounted-sheet-"_s + language);
        closeOverlays(app.get());
        state->_sites.clear();
        state->setState();
        shoot(app.get(), u"empty-"_s + language);
    }
};

QTEST_MAIN(TestPickerScreenshots)
#include "tst_picker_screenshots.moc"
