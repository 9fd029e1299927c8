// The site picker as a screen reader uses it, through Qt's accessibility interface only: every
// control named, the header's sign-out and the site cards pressed as a tap would, and Tab going
// from the header's sign-out to the cards in the order they are shown.

#include "accessibility_probe.h"
#include "picker_test_support.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using PickerTest::find;

class TestPickerAccessibility : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    TestHttpServer _api;

    std::unique_ptr<VantryApp> showPicker()
    {
        auto app = PickerTest::showSignedInApp();
        [&] { QTRY_COMPARE(PickerTest::cards(app.get()).size(), 2); }();
        return app;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        QVERIFY(_api.start());
        PickerTest::setUpApplication();
    }

    void init()
    {
        PickerTest::startSignedIn(_preferences, _api);
        _api.setHandler([](const RecordedRequest &r) {
            if (PickerTest::methodOf(r) == u"mypages")
                return ScriptedResponse::json(PickerTest::sitesAnswer(
                    {{u"1"_s, u"Bakery"_s, u"bakery.vantry.site"_s}, {u"2"_s, u"Florist"_s, std::nullopt}}));
            return ScriptedResponse::json(PickerTest::koAnswer(u"needs_domain"_s));
        });
    }

    // What must follow: an outcome of TestSupport::outcome, "red" (a red snack bar, whatever its
    // text: the mount flow's first refusal depends on what the machine has), or "signedOut".
    void controls_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("follows");
        QTest::newRow("Logout asks first") << QStringList{u"Logout"_s} << u"dialog:zunoLogoutDialog"_s;
        QTest::newRow("Cancel keeps the session") << QStringList{u"Logout"_s, u"Cancel"_s} << u"nodialog"_s;
        QTest::newRow("the dialog's Logout signs out") << QStringList{u"Logout"_s, u"Logout"_s} << u"signedOut"_s;
        QTest::newRow("a card starts the mount flow, as a tap does") << QStringList{u"Florist"_s} << u"red"_s;
    }
    void controls()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, follows);
        auto app = showPicker();
        const QStringList unnamed = TestSupport::unnamedControls(app.get());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", ")));
        for (const QString &s : steps) {
            const QString failure = TestSupport::step(app.get(), s);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }
        if (follows == u"signedOut") {
            QTRY_COMPARE_WITH_TIMEOUT(PickerTest::routeNames(*app), QStringList{u"welcomePage"_s}, 15000);
        } else if (follows == u"nodialog") {
            QTRY_VERIFY(!PickerTest::openDialog(app.get(), u"zunoLogoutDialog"_s));
            QVERIFY(PickerTest::picker(app.get()));
        } else if (follows == u"red") {
            QTRY_VERIFY_WITH_TIMEOUT(PickerTest::snackTexts(app.get()).value(0).startsWith(u"red:"_s), 15000);
        } else {
            QTRY_VERIFY2(TestSupport::outcome(app.get(), follows).isEmpty(),
                         qPrintable(TestSupport::outcome(app.get(), follows)));
        }
    }

    // The header's sign-out comes before the cards, each card before its own button (a disabled
    // one is passed over), and Tab goes around.
    void keyboard()
    {
        auto app = showPicker();
        find(app.get(), u"zunoPickerLogout"_s)->setFocus(Qt::OtherFocusReason);
        const QStringList forward{u"zunoSiteCard"_s, u"zunoMountButton"_s, u"zunoSiteCard"_s, u"zunoPickerLogout"_s};
        QCOMPARE(TestSupport::tabOrder(4), forward);
        QCOMPARE(TestSupport::tabOrder(1, true), QStringList{u"zunoSiteCard"_s});
        QCOMPARE(QApplication::focusWidget(), PickerTest::cards(app.get()).value(1));
        // Enter on a focused card does what its press does.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(PickerTest::snackTexts(app.get()).value(0).startsWith(u"red:"_s), 15000);
    }
};

QTEST_MAIN(TestPickerAccessibility)
#include "tst_picker_accessibility.moc"
