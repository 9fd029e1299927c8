// The storage plans screen pushed on the real root view: the rows, the current plan's badge, the
// selection and the buy button, the store's start-up, and both store actions with the store
// service of this edition (no products; every purchase and restore answered with one message).

#include "connect_test_support.h"

#include "screens/zuno/zuno_subscription_page.h"
#include "services/iap_service.h"

#include <toolkit/button.h>
#include <toolkit/card.h>
#include <toolkit/progress.h>

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace ConnectTest;

namespace {

const QString storeMessage = u"In-app purchases are not available on this device."_s;
const QStringList plans{u"startup"_s, u"retail"_s, u"brand"_s};

} // namespace

class TestSubscriptionPage : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;
    std::unique_ptr<VantryApp> _app;
    QPointer<ZunoSubscriptionPage> _page;

    ZunoSubscriptionPage *open(const QString &code)
    {
        auto *page = new ZunoSubscriptionPage(code);
        _app->navigator()->push(page);
        _page = page;
        settle();
        return page;
    }

    void close()
    {
        _app->navigator()->popUntil([](QWidget *w) { return w->objectName() == hostName; });
        settle();
    }

    tk::Card *row(const QString &plan) const { return find<tk::Card>(_page, u"zunoPlanRow:"_s + plan); }
    void tap(const QString &plan)
    {
        tk::Card *card = row(plan);
        QVERIFY2(card, qPrintable(plan));
        QTest::mouseClick(card, Qt::LeftButton);
        settle();
    }
    tk::Button *buy() const { return find<tk::Button>(_page, u"zunoBuyPlan"_s); }
    tk::Button *restore() const { return find<tk::Button>(_page, u"zunoRestorePurchases"_s); }
    bool shown(const QString &name) const
    {
        QWidget *w = find(_page, name);
        return w && w->isVisibleTo(_page);
    }
    QString selectedPlan() const
    {
        QString selected;
        for (const QString &plan : plans) {
            if (shown(u"zunoPlanBullets:"_s + plan))
                selected += plan;
        }
        return selected;
    }
    QString badgedPlan() const
    {
        QString badged;
        for (const QString &plan : plans) {
            if (shown(u"zunoPlanBadge:"_s + plan))
                badged += plan;
        }
        return badged;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_preferences.isValid());
        _preferences.openFresh();
        TestSupport::installSecureStorage();
        setUpApplication();
        _app = showApp();
    }

    void init() { messenger(*_app)->clear(); }

    void cleanup() { close(); }

    void cleanupTestCase() { _app.reset(); }

    void opening_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("button");
        QTest::newRow("free") << u"free"_s << u"startup"_s << QString() << u"Subscribe to Startup"_s;
        QTest::newRow("startup") << u"startup"_s << u"retail"_s << u"startup"_s << u"Subscribe to Retail"_s;
        QTest::newRow("retail") << u"retail"_s << u"brand"_s << u"retail"_s << u"Subscribe to Brand"_s;
        QTest::newRow("brand") << u"brand"_s << u"brand"_s << u"brand"_s << u"Current plan"_s;
        QTest::newRow("other case") << u"Retail"_s << u"startup"_s << QString() << u"Subscribe to Startup"_s;
        QTest::newRow("empty") << QString() << u"startup"_s << QString() << u"Subscribe to Startup"_s;
        QTest::newRow("unknown") << u"gold"_s << u"startup"_s << QString() << u"Subscribe to Startup"_s;
    }

    void opening()
    {
        QFETCH(QString, code);
        QFETCH(QString, selected);
        QFETCH(QString, badge);
        QFETCH(QString, button);
        open(code);
        QCOMPARE(selectedPlan(), selected);
        QCOMPARE(badgedPlan(), badge);
        QCOMPARE(buy()->text(), button);
        QCOMPARE(buy()->isEnabled(), button != u"Current plan");
        auto *radio = find<tk::IconView>(_page, u"zunoPlanRadio:"_s + selected);
        QVERIFY(radio);
        QCOMPARE(radio->name(), u"radio_button_checked"_s);
        QVERIFY(!find(_page, u"zunoPlanRow:free"_s));
        QCOMPARE(find<tk::AppBar>(_page, u"zunoSubscriptionAppBar"_s)->titleLabel()->fullText(), u"Storage plan"_s);
    }

    void rows_data()
    {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("bullets");
        QTest::newRow("startup") << u"startup"_s << u"Startup"_s << u"1 GB · Room for a full site"_s
                                 << QStringList{u"A complete site with its images"_s, u"Room for a photo gallery"_s};
        QTest::newRow("retail") << u"retail"_s << u"Retail"_s << u"10 GB · Room for photos and media"_s
                                << QStringList{u"Videos and large media libraries"_s, u"A full product catalogue"_s};
        QTest::newRow("brand") << u"brand"_s << u"Brand"_s << u"100 GB · Room for catalogues and media libraries"_s
                               << QStringList{u"Archives, catalogues and long videos"_s,
                                              u"Years of content without pruning"_s};
    }

    // Each row's texts, its price without a store product, and its bullets once it is selected.
    void rows()
    {
        QFETCH(QString, plan);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, bullets);
        open(u"free"_s);
        QCOMPARE(labelText(_page, u"zunoPlanTitle:"_s + plan), title);
        QCOMPARE(labelText(_page, u"zunoPlanSubtitle:"_s + plan), subtitle);
        QCOMPARE(labelText(_page, u"zunoPlanPrice:"_s + plan), u"—/mo"_s);
        tap(plan);
        QCOMPARE(selectedPlan(), plan);
        QStringList shownBullets;
        QVERIFY(find(_page, u"zunoPlanBullets:"_s + plan));
        for (const tk::Label *label : find(_page, u"zunoPlanBullets:"_s + plan)->findChildren<tk::Label *>())
            shownBullets << label->fullText();
        QCOMPARE(shownBullets, bullets);
    }

    // From the current plan the button reads "Current plan" and stays disabled until another row
    // is chosen; choosing the selected row again changes nothing.
    void selection()
    {
        open(u"brand"_s);
        QVERIFY(!buy()->isEnabled());
        tap(u"brand"_s);
        QCOMPARE(selectedPlan(), u"brand"_s);
        QVERIFY(!buy()->isEnabled());
        tap(u"retail"_s);
        QCOMPARE(selectedPlan(), u"retail"_s);
        QCOMPARE(buy()->text(), u"Subscribe to Retail"_s);
        QVERIFY(buy()->isEnabled());
        QCOMPARE(badgedPlan(), u"brand"_s);
        QVERIFY(row(u"brand"_s));
        QTest::keyClick(row(u"brand"_s), Qt::Key_Space);
        settle();
        QCOMPARE(buy()->text(), u"Current plan"_s);
    }

    void storeStartUp()
    {
        auto *page = new ZunoSubscriptionPage(u"free"_s);
        _app->navigator()->push(page);
        _page = page;
        // Before the event loop turns the store has not started: the ring shows, the rows too.
        QVERIFY(findAny(page, u"zunoProductsProgress"_s)->isVisibleTo(page));
        QVERIFY(!findAny(page, u"zunoNoProducts"_s)->isVisibleTo(page));
        QVERIFY(row(u"startup"_s) && row(u"startup"_s)->isVisibleTo(page));
        QTRY_VERIFY(findAny(page, u"zunoNoProducts"_s)->isVisibleTo(page));
        QVERIFY(!findAny(page, u"zunoProductsProgress"_s)->isVisibleTo(page));
        QCOMPARE(labelText(page, u"zunoNoProducts"_s),
                 u"No products from the store — check App Store Connect and the Sandbox tester."_s);
    }

    void storeActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("subscribe") << u"zunoBuyPlan"_s;
        QTest::newRow("restore") << u"zunoRestorePurchases"_s;
    }

    // Either action ends in one red snack bar with the store's message, and the screen is idle
    // again at once.
    void storeActions()
    {
        QFETCH(QString, action);
        open(u"startup"_s);
        int shownBars = 0;
        connect(messenger(*_app), &tk::SnackBarMessenger::snackBarShown, this, [&shownBars] { ++shownBars; });
        click(find<QAbstractButton>(_page, action));
        QCOMPARE(shownBars, 1);
        QVERIFY(currentSnack(*_app));
        QCOMPARE(currentSnack(*_app)->text(), storeMessage);
        QCOMPARE(currentSnack(*_app)->background(), QColor(0xFFDC2626));
        QCOMPARE(messenger(*_app)->queuedCount(), 0);
        QVERIFY(buy()->isEnabled());
        QVERIFY(!buy()->isLoading());
        QVERIFY(restore()->isEnabled());
        QCOMPARE(selectedPlan(), u"retail"_s);
        disconnect(messenger(*_app), nullptr, this, nullptr);
    }

    // A store that never answers leaves the screen busy: the rows ignore taps, both actions are
    // off, and a restore ends its busy state itself after its 3 second wait.
    void busyWithoutAnAnswer()
    {
        open(u"free"_s);
        IAPService::instance().onError = nullptr;
        click(buy());
        QVERIFY(buy()->isLoading());
        // The ring is white on the button that is off while busy.
        auto *ring = buy()->findChild<tk::CircularProgress *>(u"tkButtonProgress"_s);
        QVERIFY(ring);
        QCOMPARE(tk::Theme::of(ring).resolve(ring->color()), QColor(Qt::white));
        QVERIFY(!restore()->isEnabled());
        tap(u"brand"_s);
        QCOMPARE(selectedPlan(), u"startup"_s);
        close();

        open(u"free"_s);
        IAPService::instance().onError = nullptr;
        QElapsedTimer clock;
        clock.start();
        click(restore());
        QVERIFY(!restore()->isEnabled());
        QVERIFY(buy()->isLoading());
        // The wait is a coarse timer: it may end up to 5 % early.
        QTRY_VERIFY_WITH_TIMEOUT(restore()->isEnabled(), 15000);
        QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(buy()->isEnabled());
        QVERIFY(!currentSnack(*_app));
    }

    // While shown the screen's handler takes the store's messages; after it closes the handler it
    // left behind shows nothing, and the dashboard can put its own back.
    void errorHandlerSlot()
    {
        QStringList dashboard;
        IAPService::instance().onError = [&dashboard](const QString &m) { dashboard << m; };
        open(u"free"_s);
        IAPService::instance().onError(u"Store says no"_s);
        QVERIFY(dashboard.isEmpty());
        QCOMPARE(currentSnack(*_app)->text(), u"Store says no"_s);
        close();
        messenger(*_app)->clear();

        QVERIFY(IAPService::instance().onError);
        IAPService::instance().onError(u"Too late"_s);
        settle();
        QVERIFY(!currentSnack(*_app));
        QVERIFY(dashboard.isEmpty());

        IAPService::instance().onError = [&dashboard](const QString &m) { dashboard << m; };
        TestSupport::runToEnd(IAPService::instance().restorePurchases());
        QCOMPARE(dashboard, QStringList{storeMessage});
        IAPService::instance().onError = nullptr;
    }

    // Closing the screen during a restore's wait is harmless.
    void closedDuringRestore()
    {
        open(u"free"_s);
        IAPService::instance().onError = nullptr;
        click(restore());
        close();
        QTRY_VERIFY(!_page);
        QTest::qWait(3300);
        QVERIFY(!currentSnack(*_app));
    }
};

QTEST_MAIN(TestSubscriptionPage)
#include "tst_subscription_page.moc"
