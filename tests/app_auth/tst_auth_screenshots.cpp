/*
 * Saves PNG pictures of the welcome, sign-in and sign-up screens in each theme for people to look
 * at; nothing is compared. initTestCase prepares fresh preferences, secure storage, the
 * application and a local server whose login path answers with a refusal after 600 ms. It also
 * takes the output folder from the environment. The one data-driven test, screens, walks a single
 * app through its loading, filled, focused, failed and narrow states. It calls shoot after each
 * step, so pending layout and painting have finished before each grab.
 */
#include "auth_test_support.h"
#include "held_apple_sign_in.h"

#include "screens/auth/welcome_page.h"

#include "services/identity_platform.h"
#include "services/preferences_store.h"

#include <engine/binding.h>

#include <QtTest>

using namespace Qt::StringLiterals;

// Pictures of the three screens in both system themes at the host's window size, for people to
// look at (nothing here compares pixels), the keyboard's focus on the sign-in button among them.
class TestAuthScreenshots : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    QString _out;
    TestHttpServer _api;
    Gate _gate;

    // Lets pending events and layout finish before the grab, so the picture shows the state just
    // set; a failed save fails the test.
    void shoot(QWidget *w, const QString &name)
    {
        AuthTest::settle();
        QVERIFY(w->grab().save(_out + u'/' + name + u".png"_s));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        AuthTest::setUpApplication();
        QVERIFY(_api.start());
        ApiTest::pointHostsAt(_api, _api);
        // The 600 ms delay keeps the login button in its loading state long enough for the
        // signin-loading picture, and the refusal then gives the signin-failed picture its
        // message.
        _api.setResponseForPath(u"/api/login/auth/json"_s,
                                ScriptedResponse::delayed(600, R"({"result":"ko","feedback":"Wrong password"})"));
        // The folder is /tmp/auth-shots when the variable is unset; mkpath also succeeds when the
        // folder already exists.
        _out = qEnvironmentVariable("ZUNO_AUTH_SHOTS", u"/tmp/auth-shots"_s);
        QVERIFY(QDir().mkpath(_out));
    }

    void screens_data()
    {
        QTest::addColumn<QByteArray>("theme");
        QTest::newRow("light") << QByteArray("light");
        QTest::newRow("dark") << QByteArray("dark");
    }

    void screens()
    {
        QFETCH(QByteArray, theme);
        // The theme is read from the environment, so the controller must refresh before the app is
        // built; the comparison below confirms the theme took effect.
        qputenv("ZUNO_SYSTEM_THEME", theme);
        tk::ThemeController::instance().refresh();
        const QString suffix = u'-' + QString::fromLatin1(theme);

        auto app = AuthTest::showSignedOutApp();
        QCOMPARE(tk::Theme::application().isDark(), theme == "dark");
        shoot(app.get(), u"welcome"_s + suffix);

        // A provider sign-in running (reached directly: the desktop shows no provider row).
        IdentityPlatform::setAppleForTesting(std::make_unique<HeldAppleKit>(&_gate, &cancelled));
        auto *welcome = app->findChild<WelcomePage *>();
        // The sign-in is detached so the test can go on while the held provider waits on the gate;
        // opening the gate then lets it finish as cancelled.
        engine::detach(WelcomePageTestAccess::loginSocial(welcome, LoginProvider::apple));
        shoot(app.get(), u"welcome-loading"_s + suffix);
        Q_EMIT _gate.opened();
        QTRY_VERIFY(!WelcomePageTestAccess::isLoading(welcome));
        // Clearing the test provider keeps the rest of the run from reaching the held one.
        IdentityPlatform::setAppleForTesting(nullptr);

        AuthTest::click(AuthTest::find<QPushButton>(app.get(), u"welcomeSignIn"_s));
        QCOMPARE(AuthTest::pageName(*app, 1), u"signInPage"_s);
        shoot(app.get(), u"signin"_s + suffix);
        AuthTest::type(AuthTest::find<QLineEdit>(app.get(), u"signInUsername"_s), u"merchant"_s);
        AuthTest::type(AuthTest::find<QLineEdit>(app.get(), u"signInPassword"_s), u"secret"_s);
        shoot(app.get(), u"signin-filled"_s + suffix);
        // The keyboard's focus ring on the filled button.
        AuthTest::find(app.get(), u"signInPassword"_s)->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), AuthTest::find(app.get(), u"signInLogin"_s));
        shoot(app.get(), u"signin-focused"_s + suffix);
        AuthTest::click(AuthTest::find<QPushButton>(app.get(), u"signInLogin"_s));
        shoot(app.get(), u"signin-loading"_s + suffix);
        QTRY_COMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Wrong password"_s});
        shoot(app.get(), u"signin-failed"_s + suffix);
        // Popping the sign-in screen returns to the welcome screen, whose sign-up button is
        // pressed next.
        app->navigator()->pop();

        AuthTest::click(AuthTest::find<QPushButton>(app.get(), u"welcomeSignUp"_s));
        QCOMPARE(AuthTest::pageName(*app, 1), u"signUpPage"_s);
        shoot(app.get(), u"signup"_s + suffix);

        // The narrow layout fills the window without the shell's card.
        app->resize(420, 760);
        shoot(app.get(), u"signup-narrow"_s + suffix);
        // Popping the sign-up screen at the narrow size gives the welcome screen's narrow picture.
        app->navigator()->pop();
        shoot(app.get(), u"welcome-narrow"_s + suffix);
    }
};

QTEST_MAIN(TestAuthScreenshots)
#include "tst_auth_screenshots.moc"
