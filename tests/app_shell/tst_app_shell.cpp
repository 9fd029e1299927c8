/*
 * Exercises the application shell: how AppContainer lays out pages by window width, how VantryApp
 * wires the global keys, navigator and messenger, how the home page restores the WebDAV
 * connection, the light and dark themes, stored theme and locale choices, and drag scrolling, and
 * it saves screenshots as well. initTestCase opens fresh temporary preferences, installs the
 * in-memory secure storage, turns animations off, loads fonts and registers the flavour whose home
 * builds a ZunoMainContainer, so every VantryApp created later gets that home. Preferences, secure
 * storage and environment variables are shared by the whole process, so tests that change them put
 * them back at the end. settle pumps the event loop so layout and queued signals land before
 * geometry or pixels are read.
 */
#include "app_container.h"
#include "common/app_snack.h"
#include "common/global_keys.h"
#include "flavors.h"
#include "screens/consumer/cart_bubble_controller.h"
#include "screens/zuno/zuno_main_container.h"
#include "theme/vantry_theme.h"
#include "utils/extensions.h"
#include "vantry_app.h"

#include "services/locale_store.h"
#include "services/preferences_store.h"
#include "services/theme_store.h"
#include "services/webdav_service.h"

#include "console_capture.h"
#include "in_memory_secure_storage.h"
#include "temporary_preferences.h"

#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QCoroTask>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScroller>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// fromRgba keeps the alpha byte of an 0xAARRGGBB value, which the theme comparisons depend on.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// The rectangle of w in top's coordinates.
QRect rectIn(const QWidget *w, const QWidget *top)
{
    // The widget's own origin is mapped into top's coordinates, and its size is kept as it is.
    return QRect(w->mapTo(top, QPoint(0, 0)), w->size());
}

void settle()
{
    // Several passes let events posted while the first ones are handled, such as follow-up layout
    // requests, run too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void shoot(QWidget *w, const QString &name)
{
    settle();
    // mkpath creates the directory if it is missing and does nothing if it already exists.
    QDir().mkpath(u"/tmp/shell-shots"_s);
    w->grab().save(u"/tmp/shell-shots/"_s + name + u".png"_s);
}

} // namespace

class TestAppShell : public QObject
{
    Q_OBJECT

private:
    // Sets "app_theme_mode" (or removes it) and lets the theme store read it, as start-up does.
    // -1 removes the key.
    void storeThemeMode(int mode)
    {
        // The store is told to read the preference again, so the change takes effect the way it
        // does at start-up.
        if (mode >= 0)
            PreferencesStore::instance().setInt(u"app_theme_mode"_s, mode);
        else
            PreferencesStore::instance().remove(u"app_theme_mode"_s);
        QCoro::waitFor(ThemeStore::instance().init());
    }

    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        // With animations off, geometry reaches its final value within settle rather than over
        // time.
        tk::setAnimationsEnabled(false);
        tk::loadFontsFrom(qEnvironmentVariable("ZUNO_SOURCE_DIR") + u"/third_party/fonts"_s);

        FlavorValues values;
        values.appName = u"Vantry Zuno"_s;
        values.firebaseOptions = FirebaseConfigs::zuno();
        // Each call builds a new home widget and hands it to the caller.
        values.home = [] { return static_cast<QWidget *>(new ZunoMainContainer); };
        FlavorConfig::initialize(AppFlavor::zuno, std::move(values));
    }

    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<int>("contentWidth");

        // Up to 800 pixels the content fills the window; from 801 to 1200 it sits in a 652-pixel
        // card, and above 1200 in an 852-pixel one.
        QTest::newRow("800: narrow") << 800 << false << 800;
        QTest::newRow("801: card") << 801 << true << 652;
        QTest::newRow("1200: card") << 1200 << true << 652;
        QTest::newRow("1201: large card") << 1201 << true << 852;
        QTest::newRow("600: narrow") << 600 << false << 600;
    }

    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        QFETCH(int, contentWidth);

        // false builds the signed-out app; the signed-in one is used where the home page is
        // needed.
        VantryApp app(false);
        app.resize(width, 700);
        app.show();
        settle();

        auto *container = app.findChild<AppContainer *>();
        QVERIFY(container);
        QCOMPARE(container->width(), width);
        QCOMPARE(container->isWide(), wide);
        QCOMPARE(container->card() != nullptr, wide);
        QWidget *content = container->child();
        QVERIFY(content->isVisible());
        const QRect r = rectIn(content, &app);
        QCOMPARE(r.width(), contentWidth);
        if (wide) {
            // The content fills the card exactly, so both have the same rectangle.
            QCOMPARE(rectIn(container->card(), &app), r);
            // The card is centred: at width 1000, left = (1000 - 652) / 2 = 174.
            QCOMPARE(r.left(), (width - contentWidth) / 2);
            QCOMPARE(r.top(), 24);
            // A 24-pixel margin at the top and bottom leaves 700 - 48 = 652 pixels of height.
            QCOMPARE(r.height(), 700 - 48);
        } else {
            QCOMPARE(r, QRect(0, 0, width, 700));
        }
    }

    void crossingTheBreakpointKeepsTheChild()
    {
        auto *child = new QWidget;
        AppContainer container(child);
        container.resize(1000, 600);
        container.show();
        settle();
        QVERIFY(container.card());
        // Above the breakpoint the child lives inside the card; below it, it moves to the
        // container itself.
        QCOMPARE(child->parentWidget(), container.card());
        container.resize(700, 600);
        settle();
        QVERIFY(!container.card());
        QCOMPARE(child->parentWidget(), &container);
        QVERIFY(child->isVisible());
        // Once narrow, the same child object fills the whole 700 by 600 container and stays
        // visible.
        QCOMPARE(child->geometry(), QRect(0, 0, 700, 600));
        container.resize(1300, 600);
        settle();
        QCOMPARE(child->parentWidget(), container.card());
        QVERIFY(child->isVisible());
        // 1300 is above 1200, so the wider 852-pixel card is used.
        QCOMPARE(child->width(), 852);
    }

    void emptyRouteGetsAnEmptyBox()
    {
        // A null child is replaced by an empty widget, so child() is never null.
        AppContainer container(nullptr);
        QVERIFY(container.child());
    }

    void everyRouteIsWrapped()
    {
        VantryApp app(false);
        app.resize(1000, 700);
        app.show();
        auto *page = new QWidget;
        app.navigator()->push(page);
        settle();
        // The start page plus the pushed one.
        QCOMPARE(app.navigator()->routeCount(), 2);
        AppContainer *container = nullptr;
        // Pushed pages are wrapped too, so walking up the parents has to reach an AppContainer
        // whose child is the page.
        for (QWidget *w = page; w && !container; w = w->parentWidget())
            container = qobject_cast<AppContainer *>(w);
        QVERIFY(container);
        QCOMPARE(container->child(), page);
    }

    void keysAndTitle_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("signed in") << true;
    }

    void keysAndTitle()
    {
        QFETCH(bool, signedIn);
        {
            // The inner scope destroys the app before the checks below, which expect both global
            // keys to be cleared once it is gone.
            VantryApp app(signedIn);
            QCOMPARE(app.windowTitle(), u"Vantry Zuno"_s);
            QCOMPARE(scaffoldMessengerKey.currentState(), app.messenger());
            QCOMPARE(tk::SnackBarMessenger::applicationMessenger(), app.messenger());
            // The cart navigator key is set only in the signed-in app.
            QCOMPARE(cartNavigatorKey.currentState(), signedIn ? app.navigator() : nullptr);
            QCOMPARE(app.navigator()->routeCount(), 1);
            QCOMPARE(qobject_cast<ZunoMainContainer *>(app.navigator()->currentPage()) != nullptr, signedIn);
        }
        QVERIFY(!scaffoldMessengerKey.currentState());
        QVERIFY(!cartNavigatorKey.currentState());
    }

    void homeRestoresTheConnectionBeforeItsContent()
    {
        // The URL, user and token are seeded where the home restore reads them, and removed at the
        // end because preferences and storage are shared.
        PreferencesStore::instance().setString(u"webdav_url"_s, u"https://dav.example.test/"_s);
        PreferencesStore::instance().setString(u"webdav_user"_s, u"shop.example"_s);
        TestSupport::secureValues().insert(u"webdav_pass"_s, u"drive-token"_s);

        // Each appearance is a new object with a restore of its own.
        const auto &home = FlavorConfig::instance().values.home;
        // Both widgets are owned by unique_ptr, so they are deleted when the test ends.
        std::unique_ptr<QWidget> first(home());
        std::unique_ptr<QWidget> second(home());
        auto *a = qobject_cast<ZunoMainContainer *>(first.get());
        auto *b = qobject_cast<ZunoMainContainer *>(second.get());
        QVERIFY(a && b && a != b);
        // The secure storage answers from the event loop, so right after construction the home is
        // not ready and shows its spinner; QTRY_VERIFY keeps processing events until it is.
        QVERIFY(!a->isReady());
        QVERIFY(a->findChild<QWidget *>(u"zunoMainContainerSpinner"_s));
        QTRY_VERIFY(a->isReady());
        QTRY_VERIFY(b->isReady());
        QVERIFY(!a->findChild<QWidget *>(u"zunoMainContainerSpinner"_s));
        QCOMPARE(WebDAVService::instance().host(), std::optional(u"https://dav.example.test/"_s));
        QCOMPARE(WebDAVService::instance().token(), std::optional(u"drive-token"_s));

        PreferencesStore::instance().remove(u"webdav_url"_s);
        PreferencesStore::instance().remove(u"webdav_user"_s);
        TestSupport::secureValues().clear();
    }

    void homeShowsItsContentWhenTheRestoreFails()
    {
        // With the storage handler gone, the restore fails; the test expects the home to become
        // ready anyway and the error to be written to stderr.
        TestSupport::removeSecureStorage();
        TestSupport::ConsoleCapture capture;
        ZunoMainContainer home;
        QTRY_VERIFY(home.isReady());
        const QString console = capture.stderrText();
        // Storage is put back before the check so a failing QVERIFY cannot leave later tests
        // without it.
        TestSupport::installSecureStorage();
        QVERIFY2(console.contains(u"❌ ERROR RESTORING WEBDAV CONNECTION: MissingPluginException("_s), qPrintable(console));
    }

    void homeLeavingBeforeTheRestoreIsHarmless()
    {
        // The home is destroyed at once, while its storage read is still pending; the test waits
        // until storage has answered, then processes events so the rest of the restore runs after
        // the widget is gone.
        const int answered = TestSupport::secureStorageCalls();
        { ZunoMainContainer home; }
        // The pending restore finishes on its own and finds nothing to update.
        QTRY_VERIFY(TestSupport::secureStorageCalls() > answered);
        QCoreApplication::processEvents();
    }

    void lightTheme()
    {
        // The light theme is built from two given colours, which become primary and secondary.
        const tk::Theme t = VantryTheme::light(argb(0xFF1A1A2E), argb(0xFF3EABDF));
        QVERIFY(!t.isDark());
        const tk::ColorScheme &s = t.colorScheme;
        QCOMPARE(s.primary, argb(0xFF1A1A2E));
        QCOMPARE(s.secondary, argb(0xFF3EABDF));
        QCOMPARE(s.surface, argb(0xFFFFFFFF));
        QCOMPARE(s.onSurface, argb(0xFF000000));
        QCOMPARE(s.background, argb(0xFFF8F9FA));
        QCOMPARE(s.onBackground, argb(0xFF000000));
        // A fully transparent surface tint means surfaces show no tint at all.
        QCOMPARE(s.surfaceTint.alpha(), 0);
        QCOMPARE(t.pageBackground(), argb(0xFFF8F9FA));
        QCOMPARE(t.appBarBackground(), argb(0xFFF8F9FA));
        QCOMPARE(t.appBarForeground(), argb(0xDD000000));
        QCOMPARE(t.appBar.elevation, 0.0);
        QVERIFY(!t.cardColor);
        // Every text role from displayLarge to labelSmall has to use the same font family.
        for (int role = int(tk::TextRole::displayLarge); role <= int(tk::TextRole::labelSmall); ++role)
            QCOMPARE(t.textTheme.style(tk::TextRole(role)).family, u"Outfit"_s);
        // The rest of the scheme still comes from the seed.
        QCOMPARE(s.primaryContainer, tk::ColorScheme::fromSeed(argb(0xFF1A1A2E), tk::Brightness::light).primaryContainer);
    }

    void darkTheme()
    {
        const tk::Theme t = VantryTheme::dark();
        QVERIFY(t.isDark());
        const tk::ColorScheme &s = t.colorScheme;
        QCOMPARE(s.primary, argb(0xFFFDA401));
        QCOMPARE(s.secondary, argb(0xFF333249));
        QCOMPARE(s.surface, argb(0xFF121212));
        QCOMPARE(s.onSurface, argb(0xFFE7E7EA));
        QCOMPARE(s.background, argb(0xFF121212));
        QCOMPARE(s.onBackground, argb(0xFFE7E7EA));
        QCOMPARE(s.surfaceTint.alpha(), 0);
        QCOMPARE(t.cardBackground(), argb(0xFF242424));
        QCOMPARE(t.appBarBackground(), argb(0xFF121212));
        QCOMPARE(t.appBarForeground(), argb(0xFFE7E7EA));
        QCOMPARE(t.pageBackground(), argb(0xFF121212));
        for (int role = int(tk::TextRole::displayLarge); role <= int(tk::TextRole::labelSmall); ++role)
            QCOMPARE(t.textTheme.style(tk::TextRole(role)).family, u"Outfit"_s);
    }

    void themeModeAndColours_data()
    {
        QTest::addColumn<QString>("system");
        QTest::addColumn<int>("stored"); // -1: none
        QTest::addColumn<bool>("dark");

        QTest::newRow("system light") << u"light"_s << -1 << false;
        QTest::newRow("system dark") << u"dark"_s << -1 << true;
        QTest::newRow("stored light, system dark") << u"dark"_s << 1 << false;
        QTest::newRow("stored dark, system light") << u"light"_s << 2 << true;
    }

    void themeModeAndColours()
    {
        QFETCH(QString, system);
        QFETCH(int, stored);
        QFETCH(bool, dark);

        // The system theme is set through the environment and the controller is refreshed so it
        // reads the new value.
        qputenv("ZUNO_SYSTEM_THEME", system.toUtf8());
        tk::ThemeController::instance().refresh();
        // Mode 0 is stored before the app exists, so the switch to the row's mode happens while
        // the app is on screen.
        storeThemeMode(0);

        // A plain child lets the card's own colour show through.
        VantryApp app(false);
        auto *plain = new QWidget;
        plain->setObjectName(u"plainPage"_s);
        app.navigator()->push(plain);
        app.resize(1000, 700);
        app.show();
        // The store notifies and the root view follows.
        storeThemeMode(stored);
        settle();

        // Stored 1 gives light and stored 2 gives dark whatever the system says; -1 follows the
        // system.
        QCOMPARE(tk::Theme::of(&app).isDark(), dark);
        QCOMPARE(ThemeExt::background(plain), dark ? argb(0xFF121212) : argb(0xFFF8F9FA));
        QCOMPARE(ThemeExt::primary(plain), dark ? argb(0xFFFDA401) : argb(0xFF1A1A2E));
        QCOMPARE(ThemeExt::surface(plain), dark ? argb(0xFF121212) : argb(0xFFFFFFFF));

        // The point (5, 5) lies outside the card, whose top-left corner is at (174, 24) for a 1000
        // by 700 window.
        const QImage shot = app.grab().toImage();
        const auto at = [&](QPoint p) { return QColor(shot.pixel(p)).name(QColor::HexArgb); };
        const QString outer = dark ? u"#ff000000"_s : u"#fff5f5f5"_s;
        QCOMPARE(at({5, 5}), outer);
        const QRect card = rectIn(plain, &app);
        const QString cardColor = tk::Theme::of(&app).cardBackground().name(QColor::HexArgb);
        QCOMPARE(at(card.center()), cardColor);
        if (dark)
            QCOMPARE(cardColor, u"#ff242424"_s);
        // Rounded: the very corner of the card shows the outer colour.
        QCOMPARE(at(card.topLeft()), outer);
        // Twenty pixels in from the corner is already card colour, so the rounding there is
        // smaller than that offset.
        QCOMPARE(at(card.topLeft() + QPoint(20, 20)), cardColor);

        // The defaults are put back, so later tests start again from the light system theme and no
        // stored mode.
        storeThemeMode(-1);
        qputenv("ZUNO_SYSTEM_THEME", "light");
        tk::ThemeController::instance().refresh();
    }

    void rootViewScreenshots()
    {
        for (const bool dark : {false, true}) {
            // Stored modes 2 and 1 force dark and light, so both screenshots are taken whatever
            // the system theme is.
            storeThemeMode(dark ? 2 : 1);
            const QString mode = dark ? u"dark"_s : u"light"_s;
            {
                VantryApp app(true);
                app.resize(1280, 720);
                app.show();
                auto *home = qobject_cast<ZunoMainContainer *>(app.navigator()->currentPage());
                QVERIFY(home);
                // Waiting for the home to be ready keeps the loading spinner out of the
                // screenshot.
                QTRY_VERIFY(home->isReady());
                showAppSnack(home, u"Saved"_s);
                shoot(&app, u"root-view-home-"_s + mode);
                // 800 pixels is within the narrow layout, so the second shot shows the page
                // without its card.
                app.resize(800, 600);
                shoot(&app, u"root-view-home-narrow-"_s + mode);
            }
            {
                VantryApp app(false);
                app.resize(1280, 720);
                app.show();
                shoot(&app, u"root-view-welcome-"_s + mode);
            }
        }
        storeThemeMode(-1);
    }

    void dragScrolling()
    {
        VantryApp app(false);
        auto *page = new QWidget;
        auto *list = new QListWidget(page);
        auto *editor = new QPlainTextEdit(page);
        app.navigator()->push(page);
        app.resize(900, 600);
        app.show();
        settle();
        // The pushed list gets a scroller on its viewport, idle until it is dragged.
        QVERIFY(QScroller::hasScroller(list->viewport()));
        QCOMPARE(QScroller::scroller(list->viewport())->state(), QScroller::Inactive);
        // Text keeps its drag for selection.
        QVERIFY(!QScroller::hasScroller(editor->viewport()));
    }

    void localeFromTheStore()
    {
        // "it-CH" is expected to come back as the plain "it" locale, for the app and for pages
        // pushed onto it alike.
        PreferencesStore::instance().setString(u"feed_locale"_s, u"it-CH"_s);
        VantryApp app(false);
        auto *page = new QWidget;
        app.navigator()->push(page);
        QCoro::waitFor(LocaleStore::instance().init());

        QCOMPARE(app.locale(), AppLocale(u"it"));
        QCOMPARE(S::of(page).locale(), AppLocale(u"it"));
        // The page's own QLocale follows too, as Italian.
        QCOMPARE(page->locale().language(), QLocale::Italian);
        // Qt's own texts (standard dialog buttons) follow.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Annulla"_s);
    }
};

// QTEST_MAIN creates a full application object, which the widget tests need.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
