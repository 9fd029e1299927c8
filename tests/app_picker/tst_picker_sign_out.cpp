// The site picker's sign-out: the confirmation, the order of its steps, what it leaves stored, a
// step that fails, and the welcome screen as the only screen afterwards.

#include "picker_test_support.h"

#include "models/cart_item.h"
#include "services/cart_store.h"
#include "services/page_store.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using PickerTest::find;

class TestPickerSignOut : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;

    // A signed-in app on its picker, with a page detail, a cart and a WebDAV connection stored.
    std::unique_ptr<VantryApp> signedInApp()
    {
        // Sign-in comes first. The handler then answers every request with one site.
        PickerTest::startSignedIn(_preferences, _api);
        _api.setHandler([](const RecordedRequest &) {
            return ScriptedResponse::json(PickerTest::sitesAnswer({{u"1"_s, u"Bakery"_s, u"bakery.example.test"_s}}));
        });
        Page detail;
        detail.id = u"1"_s;
        detail.title = u"Bakery"_s;
        // The stored detail is what "selected_page_detail_data" holds until sign-out clears it.
        TestSupport::runToEnd(PageStore::instance().setPageDetail(detail));
        CartItem item;
        item.id = u"p1"_s;
        item.quantity = 2;
        PreferencesStore &prefs = PreferencesStore::instance();
        // One item with quantity 2, so the cart counts as full until sign-out writes an empty
        // list.
        prefs.setString(u"local_cart_items"_s, CartItem::encodeList({item}));
        // These four preferences and the two secure tokens below are the values sign-out must
        // leave in place.
        prefs.setString(u"webdav_url"_s, u"https://dav.example.test/"_s);
        prefs.setString(u"webdav_user"_s, u"bakery.example.test"_s);
        prefs.setString(u"webdav_page_id"_s, u"1"_s);
        prefs.setString(u"webdav_label"_s, u"Bakery"_s);
        TestSupport::secureValues().insert(u"webdav_pass"_s, u"DRIVE-TOKEN"_s);
        TestSupport::secureValues().insert(u"zuno_drive_token_1"_s, u"DRIVE-TOKEN"_s);

        auto app = PickerTest::showSignedInApp();
        // Waits until the loading view is gone, so the logout button is on screen.
        [&] { QTRY_VERIFY(PickerTest::picker(app.get()) && !find(app.get(), u"zunoPickerLoading"_s)); }();
        return app;
    }

    static tk::Dialog *openLogoutDialog(const QWidget *app)
    {
        PickerTest::click(find(app, u"zunoPickerLogout"_s));
        // Returns the dialog by its name, or null when none is open.
        return PickerTest::openDialog(app, u"zunoLogoutDialog"_s);
    }

    static bool signedIn()
    {
        // Signed in means all three at once: user_id stored, login_key in secure storage, and a
        // profile loaded.
        return PreferencesStore::instance().containsKey(u"user_id"_s)
               && TestSupport::secureValues().contains(u"login_key"_s) && ProfileStore::instance().profile().has_value();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        PickerTest::setUpApplication();
    }

    void theConfirmation()
    {
        auto app = signedInApp();
        tk::Dialog *dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->fullText(), u"Logout"_s);
        QCOMPARE(dialog->titleLabel()->font().weight(), QFont::Bold);
        QCOMPARE(PickerTest::labelText(dialog, u"tkDialogText"_s), u"Are you sure you want to log out?"_s);
        auto *cancel = find<tk::Button>(dialog, u"zunoDialogCancel"_s);
        auto *confirm = find<tk::Button>(dialog, u"zunoDialogConfirm"_s);
        QCOMPARE(cancel->text(), u"Cancel"_s);
        QCOMPARE(cancel->variant(), tk::ButtonVariant::text);
        QCOMPARE(confirm->text(), u"Logout"_s);
        QCOMPARE(confirm->variant(), tk::ButtonVariant::filled);
        // Samples the pixel at the middle of the confirm button, 3 px from its top, and compares
        // it to a fixed colour.
        const QImage face = confirm->grab().toImage();
        QCOMPARE(face.pixelColor(face.width() / 2, 3), QColor::fromRgba(0xFFDC2626));
        PickerTest::click(cancel);
    }

    // Cancel, a tap outside and Escape all answer no: nothing changes.
    void noChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << u"cancel"_s;
        QTest::newRow("tap outside") << u"outside"_s;
        QTest::newRow("escape") << u"escape"_s;
    }

    void noChangesNothing()
    {
        QFETCH(QString, how);
        auto app = signedInApp();
        tk::Dialog *dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        // The outside tap lands at (4, 4) in the dialog widget's own coordinates.
        if (how == u"cancel")
            PickerTest::click(find(dialog, u"zunoDialogCancel"_s));
        else if (how == u"outside")
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::keyClick(dialog, Qt::Key_Escape);
        PickerTest::settle();
        QTRY_VERIFY(!PickerTest::openDialog(app.get(), u"zunoLogoutDialog"_s));
        // After the dialog is gone, a further 100 ms gives any stray sign-out step time to show
        // before the checks.
        QTest::qWait(100);
        QVERIFY(signedIn());
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoMainContainer"_s});
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
    }

    // Each step finds the one before it done and the next not yet begun; the welcome screen comes last.
    void stepsInOrder()
    {
        auto app = signedInApp();
        QStringList seen;
        // Three predicates read the stores directly, so each observer can tell which steps are
        // done at the moment it is notified.
        const auto detailStored = [] { return PreferencesStore::instance().containsKey(u"selected_page_detail_data"_s); };
        const auto cartFull = [] {
            return PreferencesStore::instance().getString(u"local_cart_items"_s).value_or(QString()) != u"[]";
        };
        const auto welcomeShown = [&app] { return PickerTest::routeNames(*app).contains(u"welcomePage"_s); };
        QObject observer; // the observations end with this test, whatever its outcome
        // "profile" counts only if the session keys and profile are gone while the detail, the
        // cart and the welcome screen are still untouched.
        connect(&ProfileStore::instance(), &ProfileStore::changed, &observer, [&] {
            const bool sessionGone = !PreferencesStore::instance().containsKey(u"user_id"_s)
                                     && !TestSupport::secureValues().contains(u"login_key"_s);
            if (sessionGone && !ProfileStore::instance().profile() && detailStored() && cartFull() && !welcomeShown())
                seen << u"profile"_s;
        });
        // "page" counts only with the profile gone, the detail gone, the cart still full and no
        // welcome screen yet.
        connect(&PageStore::instance(), &PageStore::changed, &observer, [&] {
            if (!ProfileStore::instance().profile() && !detailStored() && cartFull() && !welcomeShown())
                seen << u"page"_s;
        });
        // "cart" counts only once the detail is gone and the cart is empty, before the welcome
        // screen.
        connect(&CartStore::instance(), &CartStore::changed, &observer, [&] {
            if (!detailStored() && !cartFull() && !welcomeShown())
                seen << u"cart"_s;
        });

        tk::Dialog *dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
        // The route list must be exactly the welcome page, so the picker's route is gone too.
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s});
        // The cart loads first when it never did, so it may notify twice: the last one counts.
        seen.removeDuplicates();
        // Any other order, or a missing step, gives a different list.
        QCOMPARE(seen, (QStringList{u"profile"_s, u"page"_s, u"cart"_s}));

        // The picker widget itself must be destroyed, not only hidden.
        QTRY_VERIFY(!app->findChild<ZunoDriveConnectPage *>());
        QVERIFY(PickerTest::snackTexts(app.get()).isEmpty());
        // What the sign-out leaves: the WebDAV connection and the sites' drive tokens.
        PreferencesStore &prefs = PreferencesStore::instance();
        for (const char *key : {"webdav_url", "webdav_user", "webdav_page_id", "webdav_label"})
            QVERIFY2(prefs.containsKey(QString::fromLatin1(key)), key);
        QCOMPARE(TestSupport::secureValues().value(u"webdav_pass"_s), u"DRIVE-TOKEN"_s);
        QCOMPARE(TestSupport::secureValues().value(u"zuno_drive_token_1"_s), u"DRIVE-TOKEN"_s);
        // Session values such as the access token and email must not survive.
        QVERIFY(!TestSupport::secureValues().contains(u"access_token"_s));
        QVERIFY(!prefs.containsKey(u"email"_s));
    }

    // A step that fails ends the sign-out there: what came before stays done, the picker stays,
    // and a later attempt can run. Without the secure storage no mount is known to have ended, so
    // the first step fails and says why.
    void aFailingStepStopsThere()
    {
        auto app = signedInApp();
        tk::Dialog *dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        // Secure storage is removed only after the dialog is open, so the failure hits the
        // confirmed sign-out itself.
        TestSupport::removeSecureStorage();
        PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
        QTRY_COMPARE(PickerTest::snackTexts(app.get()).size(), 1);
        const QString shown = PickerTest::snackTexts(app.get()).first();
        // The start of the message must match this text exactly.
        QVERIFY2(shown.startsWith(u"red:Bad state: L'archivio sicuro non risponde, quindi non si sa quali dischi sono "
                                  "ancora montati: "_s),
                 qPrintable(shown));
        PickerTest::settle();
        // Restored before the retry. The checks below show that nothing after the failed first
        // step ran.
        TestSupport::installSecureStorage();
        QVERIFY(ProfileStore::instance().profile().has_value());
        QVERIFY(PreferencesStore::instance().containsKey(u"selected_page_detail_data"_s));
        QCOMPARE(PickerTest::routeNames(*app), QStringList{u"zunoMainContainer"_s});
        QVERIFY(PickerTest::picker(app.get()));

        // The second attempt, with secure storage back, goes through to the welcome page.
        dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QVERIFY(!ProfileStore::instance().profile());
    }

    // Opened over another screen (the dashboard's switch), the sign-out still leaves the welcome
    // screen alone.
    void fromAPickerOverAnotherScreen()
    {
        auto app = signedInApp();
        auto *below = new QWidget;
        below->setObjectName(u"zunoDashboardPage"_s);
        app->navigator()->pushReplacement(below);
        PickerTest::settle();
        app->navigator()->push(new ZunoDriveConnectPage);
        PickerTest::settle();
        QTRY_VERIFY(PickerTest::picker(app.get()) && !find(app.get(), u"zunoPickerLoading"_s));
        QCOMPARE(PickerTest::routeNames(*app), (QStringList{u"zunoDashboardPage"_s, u"zunoDriveConnectPage"_s}));

        tk::Dialog *dialog = openLogoutDialog(app.get());
        QVERIFY(dialog);
        PickerTest::click(find(dialog, u"zunoDialogConfirm"_s));
        // Both the dashboard and the picker are gone afterwards, leaving the welcome page as the
        // only route.
        QTRY_COMPARE(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s});
        QVERIFY(!signedIn());
    }
};

QTEST_MAIN(TestPickerSignOut)
#include "tst_picker_sign_out.moc"
