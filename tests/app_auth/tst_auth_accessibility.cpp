// The welcome, sign-in and sign-up screens as a screen reader uses them, through Qt's accessibility
// interface only: every control named, each press doing what a tap does, the fields filled through
// their text interface, and Tab going through the controls in the order they are shown.

#include "accessibility_probe.h"
#include "auth_test_support.h"
#include "recording_url_launcher.h"

#include "services/app_config.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A successful server answer with a user id, a login key, an access token and an email; signIn and
// signUp script it for their paths so a filled-in form goes on to the home screen.
const QByteArray okWithSession = R"({"result":"ok","uid":42,"login_key":"LK-SECRET","access_token":"AT-SECRET",)"
                                 R"("email":"bob@example.com","photo":""})";

} // namespace

// Each row of welcome, signIn and signUp runs on its own new app through runRow, while keyboard
// walks the Tab order of each screen.
class TestAuthAccessibility : public QObject
{
    Q_OBJECT

private:
    // The preferences and the two local servers last for the whole run, and init puts them back to
    // a signed-out state before each test.
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;

    // A fresh signed-out app on the screen given, reached by pressing through the welcome screen.
    static std::unique_ptr<VantryApp> openScreen(const QString &screen)
    {
        auto app = AuthTest::showSignedOutApp();
        // The app starts on the welcome screen, so only the other two screens need a press; any
        // name other than signInPage is reached with "Sign Up".
        if (screen != u"welcomePage")
            TestSupport::step(app.get(), screen == u"signInPage" ? u"Sign In"_s : u"Sign Up"_s);
        // The route can change after the press returns, so the top route is polled for up to 5 s;
        // if it never arrives the result is nullptr, which the caller's QVERIFY turns into a
        // failure.
        const QDeadlineTimer shown(5000);
        while (AuthTest::routeNames(*app).constLast() != screen && !shown.hasExpired())
            QTest::qWait(10);
        return AuthTest::routeNames(*app).constLast() == screen ? std::move(app) : nullptr;
    }

    // Runs the steps of the current row on a fresh signed-out app, from the screen given, and checks
    // what must follow: a route stack ("routes:a,b"), a launched address ("launched:url") or an
    // outcome of TestSupport::outcome.
    void runRow(const QString &screen)
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, follows);
        auto app = openScreen(screen);
        QVERIFY(app);
        // Before any step, every control on the opened screen must carry an accessible name, and
        // the failure message lists the ones that do not.
        const QStringList unnamed = TestSupport::unnamedControls(app.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        for (const QString &s : steps) {
            const QString failure = TestSupport::step(app.get(), s);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        // For "routes:welcomePage,signInPage", mid(7) leaves "welcomePage,signInPage", which is
        // compared with the route names joined by commas; it is retried for up to 10 s because
        // sign-in goes through the local server.
        if (follows.startsWith(u"routes:")) {
            QTRY_COMPARE_WITH_TIMEOUT(AuthTest::routeNames(*app).join(u','), follows.mid(7), 10000);
        } else if (follows.startsWith(u"launched:")) {
            // "launched:" is nine characters long, and exactly one address must have been
            // recorded.
            QTRY_COMPARE(TestSupport::launchedUrls(), QStringList{follows.mid(9)});
        } else {
            // Any other value, such as "snack:Please enter username and password", goes to
            // TestSupport::outcome, which returns an empty string when the outcome holds; it is
            // called a second time only to print the message.
            QTRY_VERIFY2(TestSupport::outcome(app.get(), follows).isEmpty(),
                         qPrintable(TestSupport::outcome(app.get(), follows)));
        }
    }

    static void columns()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("follows");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        QVERIFY(_web.start());
        // The home screen is the marked widget, so reaching home shows as a route stack of
        // homeName alone.
        AuthTest::setUpApplication();
    }

    void init()
    {
        AuthTest::startSignedOut(_preferences, _api, _web);
        // The recording launcher keeps addresses rather than opening them, so the Vantry Business
        // row can compare them.
        TestSupport::installRecordingUrlLauncher();
    }

    void welcome_data()
    {
        columns();
        QTest::newRow("Sign In opens the sign-in screen") << QStringList{u"Sign In"_s} << u"routes:welcomePage,signInPage"_s;
        QTest::newRow("Sign Up opens the sign-up screen") << QStringList{u"Sign Up"_s} << u"routes:welcomePage,signUpPage"_s;
        // Skip replaces the whole stack, so homeName is the only route left.
        QTest::newRow("Skip leaves for the home screen") << QStringList{u"Skip"_s} << u"routes:"_s + AuthTest::homeName;
        QTest::newRow("Vantry Business opens the store page")
            << QStringList{u"Vantry Business"_s} << u"launched:"_s + AppConfig::posStorePage();
    }
    void welcome()
    {
        runRow(u"welcomePage"_s);
    }

    void signIn_data()
    {
        columns();
        QTest::newRow("Login with empty fields asks for them")
            << QStringList{u"Login"_s} << u"snack:Please enter username and password"_s;
        QTest::newRow("the fields named by their hints sign in")
            << QStringList{u"type:Username=bob"_s, u"type:Password=secret"_s, u"Login"_s} << u"routes:"_s + AuthTest::homeName;
        QTest::newRow("Close goes back") << QStringList{u"Close"_s} << u"routes:welcomePage"_s;
    }
    void signIn()
    {
        // This is scripted before runRow, so the Login step's request gets the session answer; the
        // other rows never send a request.
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::json(okWithSession));
        runRow(u"signInPage"_s);
    }

    void signUp_data()
    {
        columns();
        // Only the email is filled, so the other two fields are still empty when Create Account is
        // pressed.
        QTest::newRow("Create Account with a field empty asks for it")
            << QStringList{u"type:Email=bob@example.com"_s, u"Create Account"_s} << u"snack:Please fill all fields"_s;
        QTest::newRow("the three fields named by their hints create the account")
            << QStringList{u"type:Email=bob@example.com"_s, u"type:Username=bob"_s, u"type:Password=secret"_s,
                           u"Create Account"_s}
            << u"routes:"_s + AuthTest::homeName;
        QTest::newRow("Close goes back") << QStringList{u"Close"_s} << u"routes:welcomePage"_s;
    }
    void signUp()
    {
        _api.setResponseForPath(u"/api/user/register/json"_s, ScriptedResponse::json(okWithSession));
        runRow(u"signUpPage"_s);
    }

    // Tab from the first control goes through the rest in the order they are shown, and around.
    void keyboard_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QStringList>("order");
        // Each list ends with its first control again, to show that Tab wraps around.
        QTest::newRow("welcome") << u"welcomePage"_s
                                 << QStringList{u"welcomeSkip"_s, u"welcomeSignIn"_s, u"welcomeVantryBusiness"_s,
                                                u"welcomeSignUp"_s, u"welcomeSkip"_s};
        QTest::newRow("sign-in") << u"signInPage"_s
                                 << QStringList{u"signInClose"_s, u"signInUsername"_s, u"signInPassword"_s,
                                                u"signInLogin"_s, u"signInClose"_s};
        QTest::newRow("sign-up") << u"signUpPage"_s
                                 << QStringList{u"signUpClose"_s, u"signUpEmail"_s, u"signUpUsername"_s,
                                                u"signUpPassword"_s, u"signUpCreateAccount"_s, u"signUpClose"_s};
    }
    void keyboard()
    {
        QFETCH(QString, screen);
        QFETCH(QStringList, order);
        auto app = openScreen(screen);
        QVERIFY(app);
        // Focus is put on the first control directly, so the test checks the order from there and
        // not which control takes focus first.
        auto *first = AuthTest::find(app.get(), order.first());
        QVERIFY(first);
        first->setFocus(Qt::OtherFocusReason);
        // The expected list is the order without its first name; for the welcome row that is
        // welcomeSignIn through welcomeSkip, and the last item is the wrap back to the start.
        QCOMPARE(TestSupport::tabOrder(int(order.size()) - 1), order.mid(1));
        // Dropping the repeated last name and reversing gives, for the welcome row, welcomeSignUp,
        // welcomeVantryBusiness, welcomeSignIn, welcomeSkip: going backwards from welcomeSkip,
        // where the forward pass ended.
        QStringList back = order.mid(0, order.size() - 1);
        std::reverse(back.begin(), back.end());
        QCOMPARE(TestSupport::tabOrder(int(back.size()), true), back);
    }
};

QTEST_MAIN(TestAuthAccessibility)
#include "tst_auth_accessibility.moc"
