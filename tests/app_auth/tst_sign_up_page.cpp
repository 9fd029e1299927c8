/*
 * Exercises the sign-up screen against local API and web servers in the same way as the sign-in
 * tests. Each test starts signed out, opens the screen from the welcome screen's sign-up button,
 * fills the e-mail, user name and password fields and presses the create button. The checks then
 * read the snack bar, the route stack, the form fields the server recorded and whether a session
 * was stored. Each test scripts the register reply by path, so a refusal, a success or a delayed
 * success decides which branch the screen takes.
 */
#include "auth_test_support.h"

#include "screens/auth/sign_up_page.h"

#include "services/preferences_store.h"
#include "services/profile_store.h"

#include <toolkit/button.h>
#include <toolkit/progress.h>

#include <QtTest>

using namespace Qt::StringLiterals;
using AuthTest::find;

namespace {

// A successful register reply carrying uid 42 and the login key LK-SECRET, the values
// sessionStored checks.
const QByteArray okWithSession = R"({"result":"ok","uid":42,"login_key":"LK-SECRET","email":"new@example.com"})";
const QString registerPath = u"/api/user/register/json"_s;

} // namespace

class TestSignUpPage : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;

    // The app with the sign-up screen pushed over the welcome screen.
    std::unique_ptr<VantryApp> openSignUp()
    {
        auto app = AuthTest::showSignedOutApp();
        AuthTest::click(find<QPushButton>(app.get(), u"welcomeSignUp"_s));
        return app;
    }

    static QLineEdit *email(const QWidget *app) { return find<QLineEdit>(app, u"signUpEmail"_s); }
    static QLineEdit *username(const QWidget *app) { return find<QLineEdit>(app, u"signUpUsername"_s); }
    static QLineEdit *password(const QWidget *app) { return find<QLineEdit>(app, u"signUpPassword"_s); }
    static QPushButton *createButton(const QWidget *app) { return find<QPushButton>(app, u"signUpCreateAccount"_s); }

    // Types the three fields in the order they appear on the screen.
    static void fill(const QWidget *app, const QString &e, const QString &u, const QString &p)
    {
        AuthTest::type(email(app), e);
        AuthTest::type(username(app), u);
        AuthTest::type(password(app), p);
    }

    // Counts only requests to the register path.
    int registerRequests() const
    {
        int n = 0;
        for (const RecordedRequest &r : _api.requests())
            n += r.path == registerPath ? 1 : 0;
        return n;
    }

    static bool sessionStored()
    {
        return PreferencesStore::instance().getInt(u"user_id"_s) == 42
               && TestSupport::secureValues().value(u"login_key"_s) == u"LK-SECRET";
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        QVERIFY(_web.start());
        AuthTest::setUpApplication();
    }

    void init()
    {
        AuthTest::startSignedOut(_preferences, _api, _web);
    }

    void layout()
    {
        auto app = openSignUp();
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signUpPage"_s}));
        auto *page = find<SignUpPage>(app.get(), u"signUpPage"_s);
        QWidget *card = find(app.get(), u"signUpCard"_s);
        QVERIFY(card && card->isVisible());
        // The form sits in a card with a fixed width of 420 pixels.
        QCOMPARE(card->width(), 420);
        QVERIFY(find(app.get(), u"signUpBackground"_s)->isVisible());
        QVERIFY(find<QAbstractButton>(app.get(), u"signUpClose"_s)->isVisible());

        // Top to bottom in the card.
        const QStringList order{u"signUpLogo"_s,  u"signUpHeadline"_s, u"signUpTagline"_s,
                                u"signUpTitle"_s, u"signUpFields"_s,   u"signUpCreateAccount"_s};
        // Starting at -1 lets the first widget sit at top 0. Each later widget must begin below
        // the previous one's last row. For example, a 56-pixel logo at top 10 sets lastBottom to
        // 65, so the headline must start at 66 or lower.
        int lastBottom = -1;
        for (const QString &name : order) {
            QWidget *w = find(card, name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
            // Every position is mapped into the page, so widgets in different nested layouts are
            // compared in one coordinate system.
            const int top = w->mapTo(page, QPoint()).y();
            QVERIFY2(top > lastBottom, qPrintable(name));
            lastBottom = top + w->height() - 1;
        }
        QCOMPARE(find(card, u"signUpLogo"_s)->height(), 56);
        QCOMPARE(createButton(app.get())->height(), 55);
        QCOMPARE(createButton(app.get())->text(), u"Create Account"_s);
        QCOMPARE(find<QLabel>(card, u"signUpTitle"_s)->text(), u"Sign Up"_s);
        QCOMPARE(email(app.get())->placeholderText(), u"Email"_s);
        QCOMPARE(username(app.get())->placeholderText(), u"Username"_s);
        QCOMPARE(password(app.get())->placeholderText(), u"Password"_s);
        QCOMPARE(password(app.get())->echoMode(), QLineEdit::Password);
        QCOMPARE(email(app.get())->echoMode(), QLineEdit::Normal);
    }

    // One missing field gives the same message as all three missing, and nothing is sent.
    void validation_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // The rows of spaces show that the e-mail and user name are trimmed before the empty
        // check; a password of spaces passes, as sentForm shows.
        QTest::newRow("all empty") << QString() << QString() << QString();
        QTest::newRow("no e-mail") << QString() << u"newbie"_s << u"pw"_s;
        QTest::newRow("no user name") << u"new@example.com"_s << QString() << u"pw"_s;
        QTest::newRow("no password") << u"new@example.com"_s << u"newbie"_s << QString();
        QTest::newRow("e-mail of spaces") << u"   "_s << u"newbie"_s << u"pw"_s;
        QTest::newRow("user name of spaces") << u"new@example.com"_s << u"  "_s << u"pw"_s;
    }

    void validation()
    {
        QFETCH(QString, mail);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        auto app = openSignUp();
        fill(app.get(), mail, user, pass);
        AuthTest::click(createButton(app.get()));

        // Every kind of missing field gets the same message, checked at once because nothing is
        // sent.
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Please fill all fields"_s});
        QCOMPARE(_api.requests().size(), 0);
        QCOMPARE(email(app.get())->text(), mail);
        QCOMPARE(username(app.get())->text(), user);
        QCOMPARE(password(app.get())->text(), pass);
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signUpPage"_s}));
    }

    // E-mail and user name lose their surrounding spaces; the password is sent as typed.
    void sentForm_data()
    {
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("sentPass");
        QTest::newRow("plain") << u"new@example.com"_s << u"newbie"_s << u"pw"_s << u"pw"_s;
        QTest::newRow("spaces around all") << u"  new@example.com "_s << u" newbie  "_s << u"  p w  "_s
                                           << u"  p w  "_s;
        QTest::newRow("password of spaces") << u"new@example.com"_s << u"newbie"_s << u"   "_s << u"   "_s;
    }

    void sentForm()
    {
        QFETCH(QString, mail);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, sentPass);
        // A refusal with a known message gives the test something to wait for before it reads the
        // recorded form.
        _api.setResponseForPath(registerPath, ScriptedResponse::json(R"({"result":"ko","feedback":"Taken"})"));
        auto app = openSignUp();
        fill(app.get(), mail, user, pass);
        AuthTest::click(createButton(app.get()));

        QTRY_COMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Taken"_s});
        QCOMPARE(registerRequests(), 1);
        // The fields are compared in order: e-mail and user name trimmed, password unchanged. So
        // the spaces row sends "  p w  " but "newbie".
        const QList<std::pair<QString, QString>> expected{
            {u"email"_s, u"new@example.com"_s}, {u"username"_s, u"newbie"_s}, {u"password"_s, sentPass}};
        QCOMPARE(_api.requests().first().formFields(), expected);
    }

    void successLeavesOnlyTheHomeScreen()
    {
        _api.setResponseForPath(registerPath, ScriptedResponse::json(okWithSession));
        auto app = openSignUp();
        fill(app.get(), u"new@example.com"_s, u"newbie"_s, u"pw"_s);
        AuthTest::click(createButton(app.get()));

        QTRY_COMPARE(AuthTest::routeNames(*app), QStringList{AuthTest::homeName});
        // Nothing can be popped, so the sign-up and welcome screens were replaced by home.
        QVERIFY(!app->navigator()->canPop());
        QVERIFY(sessionStored());
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
    }

    // The message shows; unlike the sign-in, it is not written to the log.
    void failureShowsTheMessageWithoutLogging()
    {
        _api.setResponseForPath(registerPath,
                                ScriptedResponse::json(R"({"result":"ko","feedback":"Username already taken"})"));
        auto app = openSignUp();
        fill(app.get(), u"new@example.com"_s, u"newbie"_s, u"PW-SECRET-72"_s);
        // Capture begins just before the press; unlike sign-in, neither the refusal message nor
        // the password may reach the log.
        TestSupport::ConsoleCapture console;
        AuthTest::click(createButton(app.get()));

        QTRY_COMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Username already taken"_s});
        const QString logged = console.text();
        QVERIFY(!logged.contains(u"Username already taken"_s));
        QVERIFY(!logged.contains(u"PW-SECRET-72"_s));
        QCOMPARE(email(app.get())->text(), u"new@example.com"_s);
        QCOMPARE(username(app.get())->text(), u"newbie"_s);
        QCOMPARE(password(app.get())->text(), u"PW-SECRET-72"_s);
        // The button is enabled again after the refusal, ready for another try.
        QVERIFY(createButton(app.get())->isEnabled());
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signUpPage"_s}));
    }

    void loadingDisablesTheButton()
    {
        // The 1500 ms delay keeps the request open while the loading state is checked.
        _api.setResponseForPath(registerPath, ScriptedResponse::delayed(1500, okWithSession));
        auto app = openSignUp();
        fill(app.get(), u"new@example.com"_s, u"newbie"_s, u"pw"_s);
        auto *button = qobject_cast<tk::Button *>(createButton(app.get()));
        QVERIFY(button && !button->isLoading());
        AuthTest::click(button);

        // Waiting until the server has the request puts the checks below inside the window before
        // the delayed reply.
        QTRY_COMPARE(registerRequests(), 1);
        QVERIFY(!button->isEnabled());
        QVERIFY(button->isLoading());
        auto *ring = button->findChild<tk::CircularProgress *>();
        QVERIFY(ring && ring->isVisible());
        // The close button stays enabled so the user can leave while the request runs.
        QVERIFY(find<QAbstractButton>(app.get(), u"signUpClose"_s)->isEnabled());
        // A second press while it runs (on the disabled button) starts nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(registerRequests(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(AuthTest::routeNames(*app), QStringList{AuthTest::homeName}, 10000);
    }

    void closingDuringTheRequestDropsTheOutcome()
    {
        // The 800 ms delay leaves time to close the screen after the request reaches the server;
        // only the success reply is tried here.
        _api.setResponseForPath(registerPath, ScriptedResponse::delayed(800, okWithSession));
        auto app = openSignUp();
        fill(app.get(), u"new@example.com"_s, u"newbie"_s, u"pw"_s);
        AuthTest::click(createButton(app.get()));
        QTRY_COMPARE(registerRequests(), 1);
        AuthTest::click(find<QAbstractButton>(app.get(), u"signUpClose"_s));
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});

        // The account is still stored and the profile refresh still reaches the web server after
        // the screen is gone.
        QTRY_VERIFY_WITH_TIMEOUT(sessionStored(), 10000);
        QTRY_VERIFY(!_web.requests().isEmpty());
        // A short wait after the refresh lets any late outcome reach the app, where it must show
        // nothing and change no route.
        QTest::qWait(300);
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
    }

    void enterStartsNothing()
    {
        _api.setResponseForPath(registerPath, ScriptedResponse::json(okWithSession));
        auto app = openSignUp();
        fill(app.get(), u"new@example.com"_s, u"newbie"_s, u"pw"_s);
        // Neither Return nor Enter in any of the three fields submits the form, so no request is
        // recorded.
        for (QLineEdit *field : {email(app.get()), username(app.get()), password(app.get())}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter);
        }
        QTest::qWait(200);
        QCOMPARE(_api.requests().size(), 0);
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
    }
};

QTEST_MAIN(TestSignUpPage)
#include "tst_sign_up_page.moc"
