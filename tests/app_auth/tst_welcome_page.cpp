/*
 * Checks the welcome screen shown to a signed-out user: its card layout on the desktop, its Skip,
 * Sign In, sign-up and business controls, and provider sign-ins. Provider sign-ins go through a
 * held Apple kit that holdApple installs, and the test releases it by emitting the gate's opened
 * signal. A test can therefore inspect the screen while the sign-in is pending, then let the
 * chosen answer through. cleanup removes the kit after every test, and init installs a recording
 * URL launcher so opened addresses can be read back.
 */
#include "auth_test_support.h"
#include "held_apple_sign_in.h"
#include "recording_url_launcher.h"

#include "screens/auth/welcome_page.h"

#include "services/app_config.h"
#include "services/identity_platform.h"
#include "services/preferences_store.h"
#include "services/profile_store.h"

#include <engine/binding.h>
#include <toolkit/progress.h>

#include <QGraphicsOpacityEffect>
#include <QtTest>

using namespace Qt::StringLiterals;
using AuthTest::find;

// Lets LoginProvider values be stored in a test data column.
Q_DECLARE_METATYPE(LoginProvider)

namespace {

// The four controls that a running provider sign-in disables and that must be enabled again once
// it ends.
const QStringList mainControls{u"welcomeSkip"_s, u"welcomeSignIn"_s, u"welcomeVantryBusiness"_s,
                               u"welcomeSignUp"_s};

// An answer that always throws a failure with a message; the credential return type only matches
// the answer callback.
AppleIdCredential refused()
{
    throw AppleAuthorizationException(AppleAuthorizationErrorCode::failed, u"Apple said no"_s);
}

} // namespace

class TestWelcomePage : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;
    TestHttpServer _web;
    Gate _gate;

    static WelcomePage *welcome(const QWidget *app) { return find<WelcomePage>(app, u"welcomePage"_s); }

    // Unlike the sign-in tests, any trace counts here: either a user id key or a login key,
    // whatever its value.
    static bool sessionStored()
    {
        return PreferencesStore::instance().containsKey(u"user_id"_s)
               || TestSupport::secureValues().contains(u"login_key"_s);
    }

    // Installs the held kit with the given answer; tests emit the gate's opened signal to let the
    // answer through.
    static void holdApple(std::function<AppleIdCredential()> answer, Gate *gate)
    {
        IdentityPlatform::setAppleForTesting(std::make_unique<HeldAppleKit>(gate, std::move(answer)));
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
        TestSupport::installRecordingUrlLauncher();
    }

    // Removes the held kit after each test so no later test reaches it.
    void cleanup() { IdentityPlatform::setAppleForTesting(nullptr); }

    // On the desktop: Skip, logo, headline, tagline, Sign In, the business button and the sign-up
    // line, with no provider row and no gap for one.
    void cardOrderOnThisPlatform()
    {
        auto app = AuthTest::showSignedOutApp();
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QWidget *card = find(app.get(), u"welcomeCard"_s);
        QVERIFY(card && card->isVisible());
        // On this platform the card has a fixed width of 440 pixels.
        QCOMPARE(card->width(), 440);
        QVERIFY(find(app.get(), u"welcomeBackground"_s)->isVisible());

        const QStringList order{u"welcomeSkip"_s,    u"welcomeLogoBadge"_s, u"welcomeHeadline"_s,
                                u"welcomeTagline"_s, u"welcomeSignIn"_s,    u"welcomeVantryBusiness"_s,
                                u"welcomeSignUpLine"_s};
        // Starting at -1 lets the first widget sit at top 0. Each later widget must begin below
        // the previous one's last row, so any overlap or reordering fails.
        int lastBottom = -1;
        for (const QString &name : order) {
            QWidget *w = find(card, name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
            const int top = w->mapTo(card, QPoint()).y();
            QVERIFY2(top > lastBottom, qPrintable(name));
            lastBottom = top + w->height() - 1;
        }
        // findChild must return null for each provider widget, not merely a hidden one, so no
        // space can be kept for them.
        for (const QString &name : {u"welcomeProviderRow"_s, u"welcomeGoogle"_s, u"welcomeFacebook"_s, u"welcomeApple"_s})
            QVERIFY2(!card->findChild<QWidget *>(name), qPrintable(name));

        QWidget *signIn = find(card, u"welcomeSignIn"_s);
        QWidget *business = find(card, u"welcomeVantryBusiness"_s);
        // The gap is measured from the buttons' own positions. For example, Sign In at y 200 with
        // height 56 ends at 256, so the business button must sit at 272.
        QCOMPARE(business->y() - (signIn->y() + signIn->height()), 16);
        QCOMPARE(signIn->height(), 56);
        QCOMPARE(business->height(), 56);
        QCOMPARE(signIn->width(), business->width());
        QCOMPARE(find(card, u"welcomeLogo"_s)->height(), 72);
        QWidget *skip = find(card, u"welcomeSkip"_s);
        // Skip sits in the right half of the card.
        QVERIFY(skip->x() > card->width() / 2);

        QCOMPARE(find<QPushButton>(card, u"welcomeSkip"_s)->text(), u"Skip"_s);
        QCOMPARE(find<QLabel>(card, u"welcomeHeadline"_s)->text(), u"Business"_s);
        QCOMPARE(find<QLabel>(card, u"welcomeTagline"_s)->text(), u"Empowering local commerce."_s);
        QCOMPARE(find<QPushButton>(card, u"welcomeSignIn"_s)->text(), u"Sign In"_s);
        QCOMPARE(find<QPushButton>(card, u"welcomeVantryBusiness"_s)->text(), u"Vantry Business"_s);
        QCOMPARE(find<QLabel>(card, u"welcomeDontHaveAccount"_s)->text(), u"Don't have an account?"_s);
        QCOMPARE(find<QPushButton>(card, u"welcomeSignUp"_s)->text(), u"Sign Up"_s);
        // While nothing is loading, the spinner is hidden and the card carries no fade effect.
        QVERIFY(!AuthTest::findAny(app.get(), u"welcomeProgress"_s)->isVisible());
        QVERIFY(!card->graphicsEffect());
    }

    void skipLeadsHomeWithoutASession()
    {
        auto app = AuthTest::showSignedOutApp();
        AuthTest::click(find<QPushButton>(app.get(), u"welcomeSkip"_s));
        // Skip puts home in place of the welcome screen at once, with no request and no stored
        // session.
        QCOMPARE(AuthTest::routeNames(*app), QStringList{AuthTest::homeName});
        QVERIFY(!app->navigator()->canPop());
        QTRY_VERIFY(!app->findChild<WelcomePage *>());
        QVERIFY(!sessionStored());
        QCOMPARE(_api.requests().size(), 0);
    }

    // Sign In and the sign-up link open their screen over the welcome screen, which comes back
    // unchanged when that screen closes.
    void screensOpenOnTop_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("close");
        QTest::newRow("sign in") << u"welcomeSignIn"_s << u"signInPage"_s << u"signInClose"_s;
        QTest::newRow("sign up") << u"welcomeSignUp"_s << u"signUpPage"_s << u"signUpClose"_s;
    }

    void screensOpenOnTop()
    {
        QFETCH(QString, control);
        QFETCH(QString, page);
        QFETCH(QString, close);
        auto app = AuthTest::showSignedOutApp();
        // A QPointer is kept so the test can tell whether the same welcome screen returns after
        // the pushed one closes.
        QPointer<WelcomePage> first = welcome(app.get());

        AuthTest::click(find<QPushButton>(app.get(), control));
        QCOMPARE(AuthTest::routeNames(*app), (QStringList{u"welcomePage"_s, page}));
        // The welcome screen stays at the bottom of the stack, beneath the opened screen.
        QCOMPARE(app->navigator()->pageAt(0), first.data());

        AuthTest::click(find<QAbstractButton>(app.get(), close));
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QCOMPARE(app->navigator()->currentPage(), first.data());
        QVERIFY(first->isVisible());
        QVERIFY(!WelcomePageTestAccess::isLoading(first));
        for (const QString &name : mainControls)
            QVERIFY2(find(first, name)->isEnabled(), qPrintable(name));

        // Each press opens a new screen.
        AuthTest::click(find<QPushButton>(app.get(), control));
        // A second press after closing gives two routes again; once the closed screen has been
        // deleted, only one such page exists.
        QCOMPARE(app->navigator()->routeCount(), 2);
        QTRY_COMPARE(app->findChildren<QWidget *>(page).size(), 1);
    }

    void businessButtonOpensTheStorePageAndShowsNothing()
    {
        auto app = AuthTest::showSignedOutApp();
        AuthTest::click(find<QPushButton>(app.get(), u"welcomeVantryBusiness"_s));
        // The launcher records each address, so the test waits for exactly the store page address,
        // with no snack and no new route.
        QTRY_COMPARE(TestSupport::launchedUrls(), QStringList{AppConfig::posStorePage()});
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
    }

    // A launcher that fails is not caught by the screen: nothing shows, the engine reports it.
    void failingStorePageLaunchShowsNothing()
    {
        // Installed before the app is shown, so the business button's launch fails.
        TestSupport::installFailingUrlLauncher();
        auto app = AuthTest::showSignedOutApp();
        TestSupport::ConsoleCapture console;
        AuthTest::click(find<QPushButton>(app.get(), u"welcomeVantryBusiness"_s));
        QTest::qWait(100);
        // The failure reaches only the console, through the engine; the screen shows nothing.
        QVERIFY(console.text().contains(u"Nothing can open the address"_s));
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
    }

    // A failed provider sign-in shows its message and logs it; a cancelled one does neither.
    void providerSignInFailures_data()
    {
        QTest::addColumn<LoginProvider>("provider");
        QTest::addColumn<QString>("message"); // empty: nothing shown
        QTest::newRow("google on the desktop")
            << LoginProvider::google
            << u"Google Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s;
        QTest::newRow("facebook on the desktop")
            << LoginProvider::facebook
            << u"Facebook Sign-In non è supportato su Desktop. Usa l'accesso classico o Apple ID."_s;
        QTest::newRow("apple refused") << LoginProvider::apple << u"Apple said no"_s;
        QTest::newRow("apple cancelled") << LoginProvider::apple << QString();
    }

    void providerSignInFailures()
    {
        QFETCH(LoginProvider, provider);
        QFETCH(QString, message);
        // An empty expected message selects the cancelling answer; any other row gets the refusing
        // one.
        holdApple(message.isEmpty() ? &cancelled : &refused, &_gate);
        auto app = AuthTest::showSignedOutApp();
        WelcomePage *page = welcome(app.get());
        TestSupport::ConsoleCapture console;
        // Detaching lets the sign-in run while the test opens the gate and waits for loading to
        // end; settle then lets any resulting snack appear.
        engine::detach(WelcomePageTestAccess::loginSocial(page, provider));
        Q_EMIT _gate.opened();
        QTRY_VERIFY(!WelcomePageTestAccess::isLoading(page));
        AuthTest::settle();

        const QStringList lines = console.messages();
        if (message.isEmpty()) {
            QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
            // The whole log is searched for the prefix, because a cancel must log nothing about
            // the sign-in.
            QVERIFY(!lines.join(u'\n').contains(u"Social login failed"_s));
        } else {
            QCOMPARE(AuthTest::snackTexts(app.get()), QStringList{message});
            // A failure is logged as the message after a fixed prefix.
            QVERIFY(lines.contains(u"Social login failed: "_s + message));
        }
        QCOMPARE(AuthTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QVERIFY(!sessionStored());
    }

    // While a provider sign-in runs: the spinner behind the card, the card faded to 40 % and the
    // four main controls disabled. A success then leaves only the home screen.
    void providerSignInLoadingAndSuccess()
    {
        // Only the register path answers; anything else gets a 404, so this success has to come
        // from the register reply.
        _api.setHandler([](const RecordedRequest &r) {
            if (r.path == u"/api/user/register/json")
                return ScriptedResponse::json(R"({"result":"ok","uid":7,"login_key":"LK-APPLE"})");
            return ScriptedResponse::json("{}", 404);
        });
        // The credential carries a three-part token, a code and an e-mail, and it is handed over
        // only after the gate opens.
        holdApple([] {
            AppleIdCredential credential;
            credential.identityToken = u"header.payload.signature"_s;
            credential.authorizationCode = u"code"_s;
            credential.email = u"apple@example.com"_s;
            return credential;
        }, &_gate);
        auto app = AuthTest::showSignedOutApp();
        WelcomePage *page = welcome(app.get());
        engine::detach(WelcomePageTestAccess::loginSocial(page, LoginProvider::apple));
        // The gate is still closed, so the sign-in is pending and its loading state can be
        // inspected.
        AuthTest::settle();

        QVERIFY(WelcomePageTestAccess::isLoading(page));
        auto *progress = find<tk::CircularProgress>(page, u"welcomeProgress"_s);
        QVERIFY(progress->isVisible());
        QWidget *card = find(page, u"welcomeCard"_s);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), 0.4);
        // The spinner sits behind the card, in the middle of the window.
        QVERIFY(page->children().indexOf(progress) < page->children().indexOf(find(page, u"welcomeScroll"_s)));
        // The spinner's centre, mapped into the page, must equal the page's centre.
        QCOMPARE(progress->mapTo(page, progress->rect().center()), page->rect().center());
        for (const QString &name : mainControls)
            QVERIFY2(!find(page, name)->isEnabled(), qPrintable(name));

        Q_EMIT _gate.opened();
        QTRY_COMPARE(AuthTest::routeNames(*app), QStringList{AuthTest::homeName});
        // The value LK-APPLE proves that the stored key came from the register reply.
        QVERIFY(TestSupport::secureValues().value(u"login_key"_s) == u"LK-APPLE");
    }

    void providerOutcomeIsDroppedOnceTheScreenIsGone()
    {
        holdApple(&refused, &_gate);
        auto app = AuthTest::showSignedOutApp();
        engine::detach(WelcomePageTestAccess::loginSocial(welcome(app.get()), LoginProvider::apple));
        AuthTest::settle();
        // Putting a bare widget in place of the welcome screen takes it off the stack while the
        // refusal is still held.
        app->navigator()->pushReplacement(new QWidget);
        TestSupport::ConsoleCapture console;
        // The refusal arrives after the screen has gone, so no snack and no log line may appear,
        // and the stack keeps its single route.
        Q_EMIT _gate.opened();
        QTest::qWait(100);
        QCOMPARE(AuthTest::snackTexts(app.get()), QStringList());
        QVERIFY(!console.text().contains(u"Social login failed"_s));
        QCOMPARE(app->navigator()->routeCount(), 1);
    }
};

QTEST_MAIN(TestWelcomePage)
#include "tst_welcome_page.moc"
