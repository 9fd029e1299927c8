/*
 * Drives the sign-in screen end to end against two local HTTP servers: one for the API and one for
 * the web host that the profile refresh reaches. init resets each test to a signed-out state. The
 * test then opens the screen over the welcome screen, types into fields found by object name and
 * presses the login button. The checks read the snack bar messages, the route stack, the requests
 * the server recorded and whether a session was stored. The tests cover layout, checks made before
 * any request, how credentials are sent, success, failure, the loading state, closing during a
 * request and the Enter key.
 */
#include "auth_test_support.h"

#include "screens/auth/sign_in_page.h"

#include "services/preferences_store.h"
#include "services/profile_store.h"

#include <toolkit/button.h>
#include <toolkit/progress.h>

#include <QtTest>

using namespace Qt::StringLiterals;
using AuthTest::find;

namespace {

// A successful login reply; uid 42 and the login key LK-SECRET are exactly what sessionStored
// looks for.
const QByteArray okWithSession = R"({"result":"ok","uid":42,"login_key":"LK-SECRET","access_token":"AT-SECRET",)"
                                 R"("email":"bob@example.com","photo":""})";

// The value of a header as the request wrote it after "name: " (a parsed header is trimmed).
QByteArray rawHeader(const QByteArray &head, const QByteArray &name)
{
    // The key begins with CRLF, so it only matches at the start of a header line and never inside
    // the request line or a longer header name. The match is case-sensitive. For example,
    // "\r\nUSERNAME:   bob  \r\n" gives "  bob  ", with the spaces as the client wrote them.
    const QByteArray key = "\r\n" + name + ": ";
    const qsizetype at = head.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    // When no CRLF follows the value, indexOf gives -1, the length is negative, and mid returns
    // everything up to the end of the head.
    return head.mid(start, head.indexOf("\r\n", start) - start);
}

} // namespace

class TestSignInPage : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;

    // The app with the sign-in screen pushed over the welcome screen.
    std::unique_ptr<VantryApp> openSignIn()
    {
        auto app = AuthTest::showSignedOutApp();
        AuthTest::click(find<QPushButton>(app.get(), u"welcomeSignIn"_s));
        return app;
    }

    static QLineEdit *username(const QWidget *app) { return find<QLineEdit>(app, u"signInUsername"_s); }
    static QLineEdit *password(const QWidget *app) { return find<QLineEdit>(app, u"signInPassword"_s); }
    static QPushButton *loginButton(const QWidget *app) { return find<QPushButton>(app, u"signInLogin"_s); }

    // Counts only requests to the login path, so other traffic to the API server does not change
    // the result.
    int loginRequests() const
    {
        int n = 0;
        for (const RecordedRequest &r : _api.requests())
            n += r.path == u"/api/login/auth/json" ? 1 : 0;
        return n;
    }

    // Both the user id in preferences and the login key in secure storage must match the
    // okWithSession reply; either one alone is not enough.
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
        // Runs before every test, so each test starts signed out with both servers and sees
        // nothing left over from the test before.
        AuthTest::startSignedOut(_preferences, _api, _web);
    }

    void layout()
    {
        auto app = openSignIn();
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signInPage"_s}));
        auto *page = find<SignInPage>(app.get(), u"signInPage"_s);
        QVERIFY(page && page->isVisible());
        // Samples a pixel two rows down in the middle of the grabbed page and compares it with the
        // page's declared background colour.
        QCOMPARE(page->grab().toImage().pixelColor(page->width() / 2, 2), QColor::fromRgba(SignInPage::backgroundColor));
        QCOMPARE(username(app.get())->placeholderText(), u"Username"_s);
        QCOMPARE(password(app.get())->placeholderText(), u"Password"_s);
        QCOMPARE(username(app.get())->echoMode(), QLineEdit::Normal);
        QCOMPARE(password(app.get())->echoMode(), QLineEdit::Password);
        QCOMPARE(loginButton(app.get())->text(), u"Login"_s);
        QCOMPARE(loginButton(app.get())->height(), 55);
        QCOMPARE(find<QWidget>(app.get(), u"signInLogo"_s)->height(), 60);

        // Fields, then the button, one under the other.
        const int userY = username(app.get())->mapTo(page, QPoint()).y();
        const int passY = password(app.get())->mapTo(page, QPoint()).y();
        QVERIFY(userY < passY);
        QVERIFY(passY < loginButton(app.get())->mapTo(page, QPoint()).y());
    }

    // Whatever is missing, one message and no request.
    void validation_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        // Every row lacks a value once the user name is trimmed; the tab row shows that trimming
        // covers any white space, not only spaces.
        QTest::newRow("both empty") << QString() << QString();
        QTest::newRow("no user name") << QString() << u"pw"_s;
        QTest::newRow("user name of spaces") << u"    "_s << u"pw"_s;
        QTest::newRow("user name of tabs and spaces") << u" \t "_s << u"pw"_s;
        QTest::newRow("no password") << u"bob"_s << QString();
    }

    void validation()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        auto app = openSignIn();
        AuthTest::type(username(app.get()), user);
        AuthTest::type(password(app.get()), pass);
        // The check is synchronous: the snack text is compared at once, with no waiting.
        AuthTest::click(loginButton(app.get()));

        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Please enter username and password"_s});
        // Zero recorded requests proves the check runs before any network call.
        QCOMPARE(_api.requests().size(), 0);
        QVERIFY(loginButton(app.get())->isEnabled());
        QCOMPARE(username(app.get())->text(), user);
        QCOMPARE(password(app.get())->text(), pass);
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signInPage"_s}));
    }

    // The user name loses its surrounding white space; the password goes out exactly as typed.
    void sentCredentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QByteArray>("sentUser");
        QTest::addColumn<QByteArray>("sentPass");
        QTest::newRow("plain") << u"bob"_s << u"pw"_s << QByteArray("bob") << QByteArray("pw");
        QTest::newRow("spaces around both") << u"  bob  "_s << u"  pa ss  "_s << QByteArray("bob")
                                            << QByteArray("  pa ss  ");
        QTest::newRow("password of spaces") << u"bob"_s << u"   "_s << QByteArray("bob") << QByteArray("   ");
    }

    void sentCredentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QByteArray, sentUser);
        QFETCH(QByteArray, sentPass);
        // A default refusal gives every request a known message, so the test can wait for it
        // before it reads the recorded request.
        _api.setDefaultResponse(ScriptedResponse::json(R"({"result":"ko","feedback":"Nope"})"));

        auto app = openSignIn();
        AuthTest::type(username(app.get()), user);
        AuthTest::type(password(app.get()), pass);
        AuthTest::click(loginButton(app.get()));
        // Waiting for the snack makes sure the request has completed and been recorded.
        QTRY_COMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Nope"_s});
        QCOMPARE(_api.requests().size(), 1);
        const QByteArray head = _api.lastRequest().head;
        // The space after the path keeps a longer path with the same prefix from matching.
        QVERIFY(head.startsWith("POST /api/login/auth/json "));
        // The credentials travel as raw headers, so rawHeader reads them untrimmed; this proves
        // the password keeps its spaces while the user name loses them.
        QCOMPARE(rawHeader(head, "USERNAME"), sentUser);
        QCOMPARE(rawHeader(head, "PASSWORD"), sentPass);
    }

    void successLeavesOnlyTheHomeScreen()
    {
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::json(okWithSession));
        auto app = openSignIn();
        AuthTest::type(username(app.get()), u"bob"_s);
        AuthTest::type(password(app.get()), u"pw"_s);
        AuthTest::click(loginButton(app.get()));

        QTRY_COMPARE(AuthTest::routeNames(*app), QStringList{AuthTest::homeName});
        // canPop being false means the welcome and sign-in screens were replaced rather than left
        // under the home screen.
        QVERIFY(!app->navigator()->canPop());
        QVERIFY(sessionStored());
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        // The screens below are gone, not merely hidden.
        QTRY_VERIFY(!app->findChild<SignInPage *>());
        QTRY_VERIFY(!app->findChild<QWidget *>(u"welcomePage"_s));
    }

    void failureShowsTheMessageAndKeepsTheFields()
    {
        _api.setResponseForPath(u"/api/login/auth/json"_s,
                                ScriptedResponse::json(R"({"result":"ko","feedback":"Wrong password"})"));
        auto app = openSignIn();
        AuthTest::type(username(app.get()), u"bob"_s);
        AuthTest::type(password(app.get()), u"PW-SECRET-71"_s);
        // Capture starts just before the press, so only lines from this attempt are seen. The
        // refusal message must be logged, but the typed password never may be.
        TestSupport::ConsoleCapture console;
        AuthTest::click(loginButton(app.get()));

        QTRY_COMPARE(AuthTest::snackTexts(app.get()), QStringList{u"Wrong password"_s});
        QVERIFY(console.messages().contains(u"Wrong password"_s));
        QVERIFY(!console.text().contains(u"PW-SECRET-71"_s));
        QCOMPARE(username(app.get())->text(), u"bob"_s);
        QCOMPARE(password(app.get())->text(), u"PW-SECRET-71"_s);
        QVERIFY(loginButton(app.get())->isEnabled());
        QCOMPARE(loginButton(app.get())->text(), u"Login"_s);
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signInPage"_s}));
        QVERIFY(!sessionStored());

        // The user can try again at once.
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::json(okWithSession));
        // The same press now succeeds, using the field values kept from the failed attempt.
        AuthTest::click(loginButton(app.get()));
        QTRY_COMPARE(AuthTest::routeNames(*app), QStringList{AuthTest::homeName});
    }

    void loadingDisablesTheButton()
    {
        // The 1500 ms delay keeps the request open while the loading state is checked.
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::delayed(1500, okWithSession));
        auto app = openSignIn();
        AuthTest::type(username(app.get()), u"bob"_s);
        AuthTest::type(password(app.get()), u"pw"_s);
        auto *button = qobject_cast<tk::Button *>(loginButton(app.get()));
        QVERIFY(button && !button->isLoading());
        AuthTest::click(button);

        // Waiting until the server has recorded the request puts the checks below inside the
        // window before the delayed reply.
        QTRY_COMPARE(loginRequests(), 1);
        QVERIFY(!button->isEnabled());
        QVERIFY(button->isLoading()); // the label gives way to the kit's ring
        auto *ring = button->findChild<tk::CircularProgress *>();
        QVERIFY(ring && ring->isVisible());
        // The close button stays usable during the request, which the closing tests below rely on.
        QVERIFY(find<QAbstractButton>(app.get(), u"signInClose"_s)->isEnabled());
        // A second press while it runs (on the disabled button) starts nothing.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(loginRequests(), 1);

        // The longer timeout allows for the 1500 ms delayed reply.
        QTRY_COMPARE_WITH_TIMEOUT(AuthTest::routeNames(*app), QStringList{AuthTest::homeName}, 10000);
    }

    // Closing the screen while its request runs drops the outcome; what the service stored stays.
    void closingDuringTheRequestDropsTheOutcome_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("success") << okWithSession << true;
        QTest::newRow("refusal") << QByteArray(R"({"result":"ko","feedback":"Wrong password"})") << false;
    }

    void closingDuringTheRequestDropsTheOutcome()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, stored);
        // The 800 ms delay leaves time to close the screen after the request has reached the
        // server.
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::delayed(800, answer));
        auto app = openSignIn();
        AuthTest::type(username(app.get()), u"bob"_s);
        AuthTest::type(password(app.get()), u"pw"_s);
        TestSupport::ConsoleCapture console;
        AuthTest::click(loginButton(app.get()));
        QTRY_COMPARE(loginRequests(), 1);
        AuthTest::click(find<QAbstractButton>(app.get(), u"signInClose"_s));
        // Closing takes effect at once: the welcome screen is back before the reply arrives.
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});

        // After a success the session is still saved and the profile refresh still reaches the web
        // server, so the test waits on those rather than on the screen.
        if (stored) {
            QTRY_VERIFY_WITH_TIMEOUT(sessionStored(), 10000);
            // The profile refresh follows a success before the outcome would reach the screen.
            QTRY_VERIFY(!_web.requests().isEmpty());
        }
        // After a success that has already been observed, a short wait is enough. A refusal gives
        // nothing to observe, so the test waits past the 800 ms reply before checking that nothing
        // appeared.
        QTest::qWait(stored ? 300 : 1500);
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QCOMPARE(sessionStored(), stored);
        // The refusal message is neither shown nor logged once the screen is gone.
        QVERIFY(!console.messages().contains(u"Wrong password"_s));
    }

    void enterStartsNothing()
    {
        _api.setResponseForPath(u"/api/login/auth/json"_s, ScriptedResponse::json(okWithSession));
        auto app = openSignIn();
        AuthTest::type(username(app.get()), u"bob"_s);
        AuthTest::type(password(app.get()), u"pw"_s);
        // Return and Enter are both pressed in each field; neither one submits the form.
        for (QLineEdit *field : {username(app.get()), password(app.get())}) {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Enter);
        }
        // A short wait gives any wrongly started request time to reach the server.
        QTest::qWait(200);
        QCOMPARE(_api.requests().size(), 0);
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, u"signInPage"_s}));
    }
};

QTEST_MAIN(TestSignInPage)
#include "tst_sign_in_page.moc"
