/*
 * Checks how ZunoPlan::fromJson reads a plan code and a byte count out of decoded JSON, and the
 * fixed facts ZunoStoragePlans gives for each plan. Also checks how fromCode maps text back to a
 * plan, and which purchase actions report messages through IAPService's onError handler. The store
 * tests need each task to be finished as soon as it is created, and runNow checks that. cleanup
 * clears onError after every test function, so a handler that captured a local list never outlives
 * that list.
 */
#include "models/json_read.h"
#include "services/iap_service.h"
#include "services/zuno_service.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Registered so ZunoStoragePlan can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ZunoStoragePlan)

namespace {

// JSON is decoded with JsonRead and the tree is taken as a map. A top level that is not an object
// would give an empty map.
QVariantMap object(const QByteArray &json)
{
    return JsonRead::decodeTree(json).toMap();
}

// Runs a task that never suspends (the store answers at once in this edition).
void runNow(QCoro::Task<void> task)
{
    // A failure here marks the test failed but only returns from this helper, so the caller's
    // later checks still run.
    QVERIFY(task.isReady());
}

} // namespace

class TestZunoPlans : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function, so a handler from one test never reaches the next.
    void cleanup() { IAPService::instance().onError = nullptr; }

    void planFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("bytes as text") << QByteArray(R"({"plan":"retail","storage_bytes":"2048"})") << u"retail"_s << qint64(2048);
        QTest::newRow("bytes as number") << QByteArray(R"({"plan":"retail","storage_bytes":2048})") << u"retail"_s << qint64(2048);
        // 107374182400 needs more than 32 bits, so the value must be kept as a 64-bit integer.
        QTest::newRow("beyond 32 bits") << QByteArray(R"({"plan":"brand","storage_bytes":107374182400})") << u"brand"_s << qint64(107374182400);
        // A negative value in text is kept as it is, with no range check.
        QTest::newRow("negative text") << QByteArray(R"({"plan":"free","storage_bytes":"-5"})") << u"free"_s << qint64(-5);
        // Reals, even a whole one like 2048.0, and text that is not a number fall back to
        // 104857600. That is the same byte count the catalogue gives the free plan.
        QTest::newRow("real") << QByteArray(R"({"plan":"startup","storage_bytes":1.5})") << u"startup"_s << qint64(104857600);
        QTest::newRow("whole real") << QByteArray(R"({"plan":"startup","storage_bytes":2048.0})") << u"startup"_s << qint64(104857600);
        QTest::newRow("not a number") << QByteArray(R"({"plan":"startup","storage_bytes":"2 GB"})") << u"startup"_s << qint64(104857600);
        // Text with a leading blank is not read as a number. With no "plan" key the code becomes
        // "free".
        QTest::newRow("blank text") << QByteArray(R"({"storage_bytes":" 2048"})") << u"free"_s << qint64(104857600);
        QTest::newRow("boolean") << QByteArray(R"({"storage_bytes":true})") << u"free"_s << qint64(104857600);
        // Twenty digits overflow qint64, so the value falls back too.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"storage_bytes":"99999999999999999999"})") << u"free"_s << qint64(104857600);
        QTest::newRow("null values") << QByteArray(R"({"plan":null,"storage_bytes":null})") << u"free"_s << qint64(104857600);
        QTest::newRow("empty object") << QByteArray("{}") << u"free"_s << qint64(104857600);
        // A numeric plan code is kept as its text, "7", with no check against the known plans.
        QTest::newRow("plan as number") << QByteArray(R"({"plan":7})") << u"7"_s << qint64(104857600);
        QTest::newRow("pack and limit ignored")
            << QByteArray(R"({"plan":"retail","storage_bytes":"10","pack":"x","ai_daily_limit":"3"})") << u"retail"_s << qint64(10);
    }

    void planFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, plan);
        QFETCH(qint64, bytes);
        // The plan and byte fields must match each row exactly.
        const ZunoPlan read = ZunoPlan::fromJson(object(json));
        QCOMPARE(read.plan, plan);
        QCOMPARE(read.storageBytes, bytes);
    }

    void catalogue_data()
    {
        QTest::addColumn<ZunoStoragePlan>("plan");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("summaryKey");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("productId"); // "" for none
        QTest::addColumn<QString>("text");
        QTest::newRow("free") << ZunoStoragePlan::free << u"free"_s << u"Free"_s << u"100 MB"_s << u"zunoPlanSummaryFree"_s
                              << qint64(104857600) << QString() << u"ZunoStoragePlan.free"_s;
        QTest::newRow("startup") << ZunoStoragePlan::startup << u"startup"_s << u"Startup"_s << u"1 GB"_s
                                 << u"zunoPlanSummaryStartup"_s << qint64(1073741824)
                                 << u"vantry_zuno_startup"_s << u"ZunoStoragePlan.startup"_s;
        QTest::newRow("retail") << ZunoStoragePlan::retail << u"retail"_s << u"Retail"_s << u"10 GB"_s
                                << u"zunoPlanSummaryRetail"_s << qint64(10737418240)
                                << u"vantry_zuno_retail"_s << u"ZunoStoragePlan.retail"_s;
        QTest::newRow("brand") << ZunoStoragePlan::brand << u"brand"_s << u"Brand"_s << u"100 GB"_s
                               << u"zunoPlanSummaryBrand"_s << qint64(107374182400)
                               << u"vantry_zuno_brand"_s << u"ZunoStoragePlan.brand"_s;
    }

    void catalogue()
    {
        QFETCH(ZunoStoragePlan, plan);
        QFETCH(QString, code);
        QFETCH(QString, title);
        QFETCH(QString, storage);
        QFETCH(QString, summaryKey);
        QFETCH(qint64, bytes);
        QFETCH(QString, productId);
        QFETCH(QString, text);
        QCOMPARE(ZunoStoragePlans::code(plan), code);
        QCOMPARE(ZunoStoragePlans::title(plan), title);
        QCOMPARE(ZunoStoragePlans::storageLabel(plan), storage);
        QCOMPARE(ZunoStoragePlans::summaryKey(plan), summaryKey);
        QCOMPARE(ZunoStoragePlans::storageBytes(plan), bytes);
        // With no store products loaded, the fallback price and the service's price are the same
        // dash.
        QCOMPARE(ZunoStoragePlans::fallbackPrice(plan), u"—"_s);
        QCOMPARE(ZunoStoragePlans::productId(plan).value_or(QString()), productId);
        // Checks separately that no product id exists, so an empty id cannot pass for none.
        QCOMPARE(ZunoStoragePlans::productId(plan).has_value(), !productId.isEmpty());
        QCOMPARE(toString(plan), text);
        // The round trip from code through fromCode is compared by its text form.
        QCOMPARE(toString(ZunoStoragePlans::fromCode(code)), toString(plan));
        QCOMPARE(IAPService::instance().priceFor(plan), u"—"_s);
    }

    void purchasableInOrder()
    {
        QStringList codes;
        // Free is not in the purchasable list, and the order is by plan size.
        for (const ZunoStoragePlan plan : ZunoStoragePlans::purchasable())
            codes << ZunoStoragePlans::code(plan);
        QCOMPARE(codes, QStringList({u"startup"_s, u"retail"_s, u"brand"_s}));
    }

    void fromCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<ZunoStoragePlan>("plan");
        QTest::newRow("brand") << u"brand"_s << ZunoStoragePlan::brand;
        // Matching is exact: a different case, surrounding blanks, empty text or an unknown code
        // all give free.
        QTest::newRow("case-sensitive") << u"Retail"_s << ZunoStoragePlan::free;
        QTest::newRow("blanks around") << u" startup"_s << ZunoStoragePlan::free;
        QTest::newRow("empty") << QString() << ZunoStoragePlan::free;
        QTest::newRow("unknown") << u"enterprise"_s << ZunoStoragePlan::free;
    }

    void fromCode()
    {
        QFETCH(QString, code);
        QFETCH(ZunoStoragePlan, plan);
        QCOMPARE(toString(ZunoStoragePlans::fromCode(code)), toString(plan));
    }

    // Each store action with the number of messages it gives.
    void storeMessages_data()
    {
        QTest::addColumn<int>("action"); // 0 buy, 1 restore
        QTest::addColumn<ZunoStoragePlan>("plan");
        QTest::addColumn<int>("messages");
        // Buying free reports nothing. Each paid plan and a restore report one message.
        QTest::newRow("buy free") << 0 << ZunoStoragePlan::free << 0;
        QTest::newRow("buy startup") << 0 << ZunoStoragePlan::startup << 1;
        QTest::newRow("buy retail") << 0 << ZunoStoragePlan::retail << 1;
        QTest::newRow("buy brand") << 0 << ZunoStoragePlan::brand << 1;
        QTest::newRow("restore") << 1 << ZunoStoragePlan::free << 1;
    }

    void storeMessages()
    {
        QFETCH(int, action);
        QFETCH(ZunoStoragePlan, plan);
        QFETCH(int, messages);
        IAPService &store = IAPService::instance();
        QStringList received;
        // The handler collects every message by reference. cleanup removes it before the list goes
        // out of scope.
        store.onError = [&received](const QString &message) { received << message; };

        // After init the product list stays empty, which is why buying and restoring report the
        // unavailable message.
        runNow(store.init());
        QVERIFY(store.products().isEmpty());
        runNow(action == 0 ? store.buyPlan(plan) : store.restorePurchases());
        QCOMPARE(received.size(), messages);
        for (const QString &message : received)
            QCOMPARE(message, u"In-app purchases are not available on this device."_s);
    }

    void withoutHandlerNothingHappens()
    {
        IAPService &store = IAPService::instance();
        // Proves cleanup cleared the handler left by the previous test. The calls below must then
        // run without one.
        QVERIFY(!store.onError);
        runNow(store.buyPlan(ZunoStoragePlan::brand));
        runNow(store.restorePurchases());
    }

    // The handler installed last stays, also through dispose.
    void lastHandlerStays()
    {
        IAPService &store = IAPService::instance();
        QStringList first;
        QStringList second;
        store.onError = [&first](const QString &message) { first << message; };
        store.onError = [&second](const QString &message) { second << message; };
        // dispose does not clear onError, so restore still reaches the second handler. The first,
        // replaced by assignment, gets nothing.
        store.dispose();
        runNow(store.restorePurchases());
        QVERIFY(first.isEmpty());
        QCOMPARE(second.size(), 1);
    }
};

// No GUI is needed, so the test runs under a plain core application.
QTEST_GUILESS_MAIN(TestZunoPlans)
#include "tst_zuno_plans.moc"
