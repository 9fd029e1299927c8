/*
 * Tests the helpers that show snack messages, build dialog actions and dialog content, and open
 * the store page from AppConfig::posStorePage(). Snack tests build an app window, send messages
 * through showAppSnack with a page or a stray widget, or through showGlobalSnack. They then read
 * the app's messenger to see the current bar, its text, duration and colour. initTestCase opens
 * one fresh preferences file and configures the flavour once for all tests. Launcher tests install
 * a recording or failing URL launcher and remove it afterwards.
 */
#include "common/adaptive_dialog.h"
#include "common/app_launchers.h"
#include "common/app_snack.h"
#include "common/global_keys.h"
#include "flavors.h"
#include "vantry_app.h"

#include "services/app_config.h"
#include "services/preferences_store.h"

#include "recording_url_launcher.h"
#include "run_task.h"
#include "temporary_preferences.h"

#include <engine/channel.h>
#include <toolkit/button.h>
#include <toolkit/navigator.h>
#include <toolkit/snack_bar.h>
#include <toolkit/theme.h>

#include <QCoroTask>
#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts only the visible bars, so a bar that was created and then hidden does not add to the
// total.
int visibleBars(const QWidget *window)
{
    int n = 0;
    for (const tk::SnackBar *bar : window->findChildren<tk::SnackBar *>())
        n += bar->isVisible() ? 1 : 0;
    return n;
}

} // namespace

class TestUiHelpers : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        tk::setAnimationsEnabled(false);
        FlavorValues values;
        values.appName = u"Vantry Zuno"_s;
        // The home factory returns a bare widget; no test here checks the home page.
        values.home = [] { return new QWidget; };
        FlavorConfig::initialize(AppFlavor::zuno, std::move(values));
    }

    // Runs while no app window exists, so the messenger key has no state. Both entry points drop
    // the message and create no bar on the given widget.
    void withoutAnyMessengerTheMessageIsDropped()
    {
        QVERIFY(!scaffoldMessengerKey.currentState());
        QWidget lonely;
        showAppSnack(&lonely, u"lost"_s);
        showGlobalSnack(u"lost"_s);
        QVERIFY(lonely.findChildren<tk::SnackBar *>().isEmpty());
    }

    // The second call replaces the first: the current bar ends with "second", one bar is visible
    // and nothing is left in the queue. The QTRY forms wait because the bar may appear only after
    // events are processed.
    void twoQuickCallsShowOneBar()
    {
        VantryApp app(false);
        app.resize(900, 600);
        app.show();
        QWidget *page = app.navigator()->currentPage();
        showAppSnack(page, u"first"_s);
        showAppSnack(page, u"second"_s);
        QTRY_VERIFY(app.messenger()->current());
        QTRY_COMPARE(app.messenger()->current()->text(), u"second"_s);
        QTRY_COMPARE(visibleBars(&app), 1);
        QCOMPARE(app.messenger()->queuedCount(), 0);
    }

    // A widget outside the app's window gets no bar of its own; its message goes to the app's
    // messenger.
    void outsideTheMessengerGoesThroughTheApplicationOne()
    {
        VantryApp app(false);
        app.resize(900, 600);
        app.show();
        QWidget lonely; // in no window of the root view, like a page between two routes
        showAppSnack(&lonely, u"from outside"_s);
        QTRY_VERIFY(app.messenger()->current());
        QCOMPARE(app.messenger()->current()->text(), u"from outside"_s);
        QVERIFY(lonely.findChildren<tk::SnackBar *>().isEmpty());
    }

    // Without a given duration a plain message lasts 3000 ms and an error 4000 ms. A given
    // duration of 10000 ms wins in both cases.
    void durationAndColour_data()
    {
        QTest::addColumn<bool>("isError");
        QTest::addColumn<int>("givenMs"); // 0: none
        QTest::addColumn<int>("expectedMs");

        QTest::newRow("plain") << false << 0 << 3000;
        QTest::newRow("error") << true << 0 << 4000;
        QTest::newRow("error, 10 s") << true << 10000 << 10000;
        QTest::newRow("plain, 10 s") << false << 10000 << 10000;
    }

    void durationAndColour()
    {
        QFETCH(bool, isError);
        QFETCH(int, givenMs);
        QFETCH(int, expectedMs);

        VantryApp app(false);
        app.resize(900, 600);
        app.show();
        AppSnackOptions options;
        options.isError = isError;
        if (givenMs)
            options.duration = std::chrono::milliseconds(givenMs);
        // An explicit background must reach the bar unchanged, whatever isError says.
        options.background = QColor::fromRgba(0xFFDC2626);
        showAppSnack(app.navigator()->currentPage(), u"text"_s, options);
        QTRY_VERIFY(app.messenger()->current());
        QCOMPARE(app.messenger()->current()->duration(), std::chrono::milliseconds(expectedMs));
        QCOMPARE(app.messenger()->current()->background(), QColor::fromRgba(0xFFDC2626));

        // The same rules through the global entry point, with the theme's colour.
        app.messenger()->clear();
        AppSnackOptions plain;
        plain.isError = isError;
        if (givenMs)
            plain.duration = std::chrono::milliseconds(givenMs);
        showGlobalSnack(u"global"_s, plain);
        QTRY_VERIFY(app.messenger()->current());
        QCOMPARE(app.messenger()->current()->duration(), std::chrono::milliseconds(expectedMs));
        // With no background given, the global path uses the theme's snack bar colour.
        QCOMPARE(app.messenger()->current()->background(), tk::Theme::of(&app).snackBarColor());
    }

    void dialogAction_data()
    {
        QTest::addColumn<bool>("destructive");
        QTest::addColumn<bool>("withHandler");
        QTest::newRow("plain") << false << true;
        QTest::newRow("destructive") << true << true;
        QTest::newRow("no handler") << false << false;
        QTest::newRow("destructive, no handler") << true << false;
    }

    // The reference is a plain text-variant button, enabled only when there is a handler. It gives
    // the colour a non-destructive action must share. A destructive action with a handler must use
    // the fixed error colour. The colour of a disabled destructive action is not checked.
    void dialogAction()
    {
        QFETCH(bool, destructive);
        QFETCH(bool, withHandler);

        QWidget host;
        int pressed = 0;
        AdaptiveDialogActionOptions options;
        options.isDestructiveAction = destructive;
        options.isDefaultAction = true; // no effect
        // A null std::function means no handler, and the button comes out disabled.
        tk::Button *button = adaptiveDialogAction(u"Delete"_s, withHandler ? std::function<void()>([&] { ++pressed; }) : nullptr,
                                                  options);
        button->setParent(&host);
        auto *reference = new tk::Button(u"Delete"_s, tk::ButtonVariant::text, &host);
        reference->setEnabled(withHandler);
        host.show();
        button->ensurePolished();
        reference->ensurePolished();

        QCOMPARE(button->variant(), tk::ButtonVariant::text);
        QCOMPARE(button->text(), u"Delete"_s);
        QCOMPARE(button->isEnabled(), withHandler);
        if (destructive && withHandler)
            QCOMPARE(button->palette().color(QPalette::Active, QPalette::ButtonText), QColor::fromRgba(0xFFF44336));
        else if (!destructive)
            QCOMPARE(button->palette().color(QPalette::ButtonText), reference->palette().color(QPalette::ButtonText));

        // A click on a disabled button is not delivered, so pressed stays at 0 in the rows without
        // a handler.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(pressed, withHandler ? 1 : 0);
    }

    // The content helper reparents the field into a new surface that neither fills its background
    // nor paints one of its own. The unique_ptr owns the surface, which deletes the field as its
    // child.
    void dialogContentIsTransparent()
    {
        auto *field = new QLineEdit;
        std::unique_ptr<QWidget> surface(adaptiveDialogContent(field));
        QCOMPARE(field->parentWidget(), surface.get());
        QVERIFY(!surface->autoFillBackground());
        QVERIFY(surface->testAttribute(Qt::WA_TranslucentBackground));
    }

    void launcherOpensTheStorePage()
    {
        TestSupport::installRecordingUrlLauncher();
        // runToEnd drives the launch task to completion, so the recording launcher holds exactly
        // the one URL opened.
        TestSupport::runToEnd(AppLaunchers::launchVantryPos());
        QCOMPARE(TestSupport::launchedUrls(), QStringList{AppConfig::posStorePage()});
        TestSupport::removeUrlLauncher();
    }

    void launcherFailureReachesTheCaller()
    {
        TestSupport::installFailingUrlLauncher();
        // A failing launcher's PlatformException reaches the caller. Once it is removed, with no
        // launcher at all, the call fails with MissingPluginException instead.
        QVERIFY_THROWS_EXCEPTION(engine::PlatformException, TestSupport::runToEnd(AppLaunchers::launchVantryPos()));
        TestSupport::removeUrlLauncher();
        QVERIFY_THROWS_EXCEPTION(engine::MissingPluginException, TestSupport::runToEnd(AppLaunchers::launchVantryPos()));
    }
};

// QTEST_MAIN provides the application object that VantryApp and the dialog widgets need.
QTEST_MAIN(TestUiHelpers)
#include "tst_ui_helpers.moc"
