#include "models/errors.h"
#include "models/json_read.h"
#include "services/cart_store.h"
#include "services/feed_settings_store.h"
#include "services/industry_service.h"
#include "services/page_store.h"
#include "services/preferences_store.h"
#include "services/profile_store.h"
#include "services/session_manager.h"
#include "services/theme_store.h"

#include "in_memory_secure_storage.h"
#include "run_task.h"
#include "temporary_preferences.h"

#include <engine/channel.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using TestSupport::secureValues;

namespace {

// What a task threw: its type and message (nothing when it completed).
struct Failure
{
    QString text;
    QByteArray type;
};

template<typename T>
Failure waitForFailure(QCoro::Task<T> task)
{
    try {
        TestSupport::runToEnd(std::move(task));
    } catch (const FormatError &e) {
        return Failure{QString::fromUtf8(e.what()), "FormatError"};
    } catch (const RangeError &e) {
        return Failure{QString::fromUtf8(e.what()), "RangeError"};
    } catch (const PreferencesException &e) {
        return Failure{QString::fromUtf8(e.what()), "PreferencesException"};
    } catch (const engine::MissingPluginException &e) {
        return Failure{QString::fromUtf8(e.what()), "MissingPluginException"};
    } catch (const std::exception &e) {
        return Failure{QString::fromUtf8(e.what()), "std::exception"};
    }
    return Failure{};
}

PreferencesStore &prefs()
{
    return PreferencesStore::instance();
}

Page pageWithId(const QString &id)
{
    Page p;
    p.id = id;
    p.title = QStringLiteral("Shop ") + id;
    p.domain = QStringLiteral("shop.example");
    return p;
}

} // namespace

class TestLocalStores : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    void init()
    {
        QVERIFY(_preferences.isValid());
        // A fresh preferences file and an empty secure storage for every test.
        _preferences.openFresh();
        secureValues().clear();
        TestSupport::installSecureStorage();
        TestSupport::failSecureChanges(false);
    }

    // Session

    void saveAndReadSession()
    {
        QCoro::waitFor(SessionManager::saveSession(42, QStringLiteral("lk-1"), QStringLiteral("tok-1"),
                                                   QStringLiteral("a@b.test"), QStringLiteral("p.png")));
        QCOMPARE(prefs().getInt(QStringLiteral("user_id")), std::optional<qint64>(42));
        QVERIFY(!prefs().containsKey(QStringLiteral("login_key")));
        QVERIFY(!prefs().containsKey(QStringLiteral("access_token")));
        QCOMPARE(secureValues().value(QStringLiteral("login_key")), QStringLiteral("lk-1"));
        QCOMPARE(secureValues().value(QStringLiteral("access_token")), QStringLiteral("tok-1"));

        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(42));
        QCOMPARE(s.loginKey, std::optional(QStringLiteral("lk-1")));
        QCOMPARE(s.accessToken, std::optional(QStringLiteral("tok-1")));
        QCOMPARE(s.email, std::optional(QStringLiteral("a@b.test")));
        QCOMPARE(s.photo, std::optional(QStringLiteral("p.png")));
        QVERIFY(!s.selectedPage && !s.selectedPageId);
    }

    void saveSessionWithoutOptionalsKeepsOldValues()
    {
        QCoro::waitFor(SessionManager::saveSession(1, QStringLiteral("old"), QStringLiteral("tok"),
                                                   QStringLiteral("old@b.test"), QStringLiteral("old.png")));
        QCoro::waitFor(SessionManager::saveSession(2, QStringLiteral("new")));
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(2));
        QCOMPARE(s.loginKey, std::optional(QStringLiteral("new")));
        QCOMPARE(s.accessToken, std::optional(QStringLiteral("tok")));
        QCOMPARE(s.email, std::optional(QStringLiteral("old@b.test")));
        QCOMPARE(s.photo, std::optional(QStringLiteral("old.png")));
    }

    void legacyPlainLoginKeyIsMovedOnFirstRead()
    {
        prefs().setString(QStringLiteral("login_key"), QStringLiteral("legacy"));
        prefs().setInt(QStringLiteral("user_id"), 5);
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.loginKey, std::optional(QStringLiteral("legacy")));
        QVERIFY(!prefs().containsKey(QStringLiteral("login_key")));
        QCOMPARE(secureValues().value(QStringLiteral("login_key")), QStringLiteral("legacy"));
        // And the move is on disk, not only in memory.
        PreferencesStore::reopenAt(prefs().filePath());
        QVERIFY(!prefs().containsKey(QStringLiteral("login_key")));
        QCOMPARE(QCoro::waitFor(SessionManager::getSession()).loginKey, std::optional(QStringLiteral("legacy")));
    }

    // The key goes in before "user_id" and out before it: a keyring that refuses a change never
    // leaves a "user_id" beside the key of another session.
    void failingSecureStorageLeavesTheSessionWhole()
    {
        QCoro::waitFor(SessionManager::saveSession(1, QStringLiteral("lk-A")));
        TestSupport::failSecureChanges(true);
        QVERIFY(waitForFailure(SessionManager::saveSession(2, QStringLiteral("lk-B"))).text.contains(u"keyring locked"));
        Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(1));
        QCOMPARE(s.loginKey, std::optional(QStringLiteral("lk-A")));

        QVERIFY(waitForFailure(SessionManager::clearSession()).text.contains(u"keyring locked"));
        s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(1));
        QCOMPARE(s.loginKey, std::optional(QStringLiteral("lk-A")));

        TestSupport::failSecureChanges(false);
        QCoro::waitFor(SessionManager::clearSession());
        s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.userId && !s.loginKey);
    }

    void selectedPageRoundTrip()
    {
        const Page page = pageWithId(QStringLiteral("7"));
        QCoro::waitFor(SessionManager::setSelectedPage(page));
        QCOMPARE(prefs().getString(QStringLiteral("selected_page_id")), std::optional(QStringLiteral("7")));
        QCOMPARE(prefs().getString(QStringLiteral("selected_page")), std::optional(QString::fromUtf8(page.toJsonText())));
        QCOMPARE(QCoro::waitFor(SessionManager::getSelectedPageId()), std::optional(QStringLiteral("7")));
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.selectedPage, std::optional(page));
        QVERIFY(!s.userId && !s.loginKey && !s.email);
    }

    void damagedSelectedPageIsIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("JSON list") << QStringLiteral("[1,2]");
        QTest::newRow("not JSON") << QStringLiteral("{oops");
        QTest::newRow("bad staff") << QStringLiteral("{\"id\":\"1\",\"staff\":\"x\"}");
        QTest::newRow("bare text") << QStringLiteral("\"page\"");
    }
    void damagedSelectedPageIsIgnored()
    {
        QFETCH(QString, stored);
        prefs().setString(QStringLiteral("selected_page"), stored);
        prefs().setString(QStringLiteral("selected_page_id"), QStringLiteral("3"));
        prefs().setInt(QStringLiteral("user_id"), 9);
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.selectedPage);
        QCOMPARE(s.selectedPageId, std::optional(QStringLiteral("3")));
        QCOMPARE(s.userId, std::optional<qint64>(9));
        QCOMPARE(prefs().getString(QStringLiteral("selected_page")), std::optional(stored));
    }

    void selectedPageOfWrongTypeIsIgnored()
    {
        prefs().setInt(QStringLiteral("selected_page"), 3);
        QVERIFY(!QCoro::waitFor(SessionManager::getSession()).selectedPage);
    }

    void userIdOfWrongTypeFails()
    {
        prefs().setString(QStringLiteral("user_id"), QStringLiteral("42"));
        QCOMPARE(waitForFailure(SessionManager::getSession()).type, QByteArray("PreferencesException"));
    }

    void clearSessionRemovesEverything()
    {
        QCoro::waitFor(SessionManager::saveSession(1, QStringLiteral("k"), QStringLiteral("t"), QStringLiteral("e"),
                                                   QStringLiteral("p")));
        QCoro::waitFor(SessionManager::setSelectedPage(pageWithId(QStringLiteral("1"))));
        prefs().setString(QStringLiteral("stripe_customer_id"), QStringLiteral("cus"));
        prefs().setString(QStringLiteral("access_token"), QStringLiteral("left by an old build"));
        prefs().setString(QStringLiteral("feed_country"), QStringLiteral("IT"));
        QCoro::waitFor(SessionManager::clearSession());
        QCOMPARE(prefs().keys(), QStringList{QStringLiteral("feed_country")});
        QVERIFY(secureValues().isEmpty());
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.userId && !s.loginKey && !s.accessToken && !s.email && !s.photo && !s.selectedPageId);
    }

    void secureStorageFailurePropagates()
    {
        TestSupport::removeSecureStorage();
        QCOMPARE(waitForFailure(SessionManager::saveSession(1, QStringLiteral("k"))).type, QByteArray("MissingPluginException"));
    }

    // Profile store

    void profileStoreSetPersistsBeforeNotifying()
    {
        Profile p;
        p.email = QStringLiteral("x@y.test");
        p.balance = 2.0;
        auto &store = ProfileStore::instance();
        std::optional<QString> storedAtSignal;
        const auto c = connect(&store, &ProfileStore::changed, this, [&] {
            storedAtSignal = prefs().getString(QStringLiteral("user_profile_data"));
        });
        QCoro::waitFor(store.setProfile(p));
        disconnect(c);
        QCOMPARE(storedAtSignal, std::optional(QString::fromUtf8(p.toJsonText())));
        QCOMPARE(store.profile(), std::optional(p));
    }

    void profileStoreInitLoads()
    {
        Profile p;
        p.email = QStringLiteral("stored@y.test");
        prefs().setString(QStringLiteral("user_profile_data"), QString::fromUtf8(p.toJsonText()));
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(ProfileStore::instance().profile(), std::optional(p));
    }

    void profileStoreInitWithoutDataDoesNothing()
    {
        const auto before = ProfileStore::instance().profile();
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ProfileStore::instance().profile(), before);
    }

    void damagedProfileIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << QStringLiteral("{\"email\":");
        QTest::newRow("JSON list") << QStringLiteral("[]");
    }
    void damagedProfileIsReportedAndKept()
    {
        QFETCH(QString, stored);
        const auto before = ProfileStore::instance().profile();
        prefs().setString(QStringLiteral("user_profile_data"), stored);
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error decoding profile: .+")));
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ProfileStore::instance().profile(), before);
        QCOMPARE(prefs().getString(QStringLiteral("user_profile_data")), std::optional(stored));
    }

    void profileStoreClear()
    {
        QCoro::waitFor(ProfileStore::instance().setProfile(Profile()));
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QCoro::waitFor(ProfileStore::instance().clear());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!ProfileStore::instance().profile());
        QVERIFY(!prefs().containsKey(QStringLiteral("user_profile_data")));
    }

    // Page store

    void pageStore()
    {
        auto &store = PageStore::instance();
        QSignalSpy spy(&store, &PageStore::changed);
        QCoro::waitFor(store.init()); // nothing stored
        QCOMPARE(spy.count(), 0);
        const Page page = pageWithId(QStringLiteral("4"));
        QCoro::waitFor(store.setPageDetail(page));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs().getString(QStringLiteral("selected_page_detail_data")), std::optional(QString::fromUtf8(page.toJsonText())));
        QCoro::waitFor(store.init());
        QCOMPARE(spy.count(), 2);

        prefs().setString(QStringLiteral("selected_page_detail_data"), QStringLiteral("{\"staff\":[1]}"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error decoding page detail: .+")));
        QCoro::waitFor(store.init());
        QCOMPARE(spy.count(), 2);
        QVERIFY(prefs().containsKey(QStringLiteral("selected_page_detail_data")));

        QCoro::waitFor(store.clear());
        QCOMPARE(spy.count(), 3);
        QVERIFY(!prefs().containsKey(QStringLiteral("selected_page_detail_data")));
    }

    // Cart store: loaded at most once per process, so the order of these two tests matters.

    void cartDamagedStoredCartFailsAndStaysUnloaded()
    {
        auto &cart = CartStore::instance();
        QVERIFY(!cart.loaded());
        prefs().setString(QStringLiteral("local_cart_items"), QStringLiteral("[{\"id\":"));
        QCOMPARE(waitForFailure(cart.clear()).type, QByteArray("FormatError"));
        QVERIFY(!cart.loaded());
        QCOMPARE(prefs().getString(QStringLiteral("local_cart_items")), std::optional(QStringLiteral("[{\"id\":")));
    }

    void cartClearOnNeverLoadedStore()
    {
        auto &cart = CartStore::instance();
        QVERIFY(!cart.loaded());
        prefs().setString(QStringLiteral("local_cart_items"),
                          QStringLiteral("[{\"id\":\"a\",\"quantity\":1},{\"id\":\"b\",\"quantity\":\"2\"},{\"id\":\"c\",\"quantity\":3}]"));
        QSignalSpy counts(&cart, &CartStore::countChanged);
        QSignalSpy changes(&cart, &CartStore::changed);
        QCoro::waitFor(cart.clear());
        QCOMPARE(counts.count(), 2);
        QCOMPARE(counts.at(0).at(0).toLongLong(), 6);
        QCOMPARE(counts.at(1).at(0).toLongLong(), 0);
        QCOMPARE(changes.count(), 2);
        QVERIFY(cart.loaded());
        QVERIFY(cart.items().isEmpty());
        QCOMPARE(cart.itemCount(), 0);
        QCOMPARE(cart.count(), 0);
        QCOMPARE(prefs().getString(QStringLiteral("local_cart_items")), std::optional(QStringLiteral("[]")));

        // Loaded once: a later init reads nothing.
        prefs().setString(QStringLiteral("local_cart_items"), QStringLiteral("[{\"id\":\"z\",\"quantity\":5}]"));
        QCoro::waitFor(cart.init());
        QCOMPARE(cart.itemCount(), 0);
    }

    // Industry sector

    void industrySector_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("sector"); // -1: none
        QTest::newRow("absent") << QVariant() << -1;
        QTest::newRow("0") << QVariant(qint64(0)) << 0;
        QTest::newRow("5") << QVariant(qint64(5)) << 5;
        QTest::newRow("6") << QVariant(qint64(6)) << -1;
        QTest::newRow("-1") << QVariant(qint64(-1)) << -1;
        QTest::newRow("huge") << QVariant(qint64(1) << 40) << -1;
    }
    void industrySector()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, sector);
        if (stored.isValid())
            prefs().setInt(QStringLiteral("selected_industry_sector"), stored.toLongLong());
        QCoro::waitFor(IndustryService::instance().init());
        const auto selected = IndustryService::instance().selectedSector();
        QCOMPARE(selected.has_value(), sector >= 0);
        if (selected)
            QCOMPARE(*selected, sector);
    }

    void industrySectorOfWrongTypeFails()
    {
        prefs().setString(QStringLiteral("selected_industry_sector"), QStringLiteral("2"));
        QCOMPARE(waitForFailure(IndustryService::instance().init()).type, QByteArray("PreferencesException"));
    }

    // Feed settings

    void feedSettings_data()
    {
        QTest::addColumn<QVariant>("country");
        QTest::addColumn<QVariant>("cityId");
        QTest::addColumn<bool>("cityKept");
        QTest::newRow("blank country drops city") << QVariant(QStringLiteral("   ")) << QVariant(QStringLiteral("c1")) << false;
        QTest::newRow("no country drops city") << QVariant() << QVariant(QStringLiteral("c1")) << false;
        QTest::newRow("country keeps city") << QVariant(QStringLiteral(" IT ")) << QVariant(QStringLiteral("c1")) << true;
        QTest::newRow("empty city id stays") << QVariant() << QVariant(QString()) << true;
        QTest::newRow("nothing") << QVariant() << QVariant() << true;
    }
    void feedSettings()
    {
        QFETCH(QVariant, country);
        QFETCH(QVariant, cityId);
        QFETCH(bool, cityKept);
        if (country.isValid())
            prefs().setString(QStringLiteral("feed_country"), country.toString());
        if (cityId.isValid()) {
            prefs().setString(QStringLiteral("feed_city_id"), cityId.toString());
            prefs().setString(QStringLiteral("feed_city_name"), QStringLiteral("Roma"));
        }
        prefs().setString(QStringLiteral("feed_locale"), QStringLiteral("it"));
        const FeedSettings s = QCoro::waitFor(FeedSettingsStore::read());
        QCOMPARE(s.locale, std::optional(QStringLiteral("it")));
        QCOMPARE(s.country.has_value(), country.isValid());
        if (country.isValid())
            QCOMPARE(*s.country, country.toString()); // untrimmed
        if (cityKept) {
            QCOMPARE(s.cityId.has_value(), cityId.isValid());
            QCOMPARE(prefs().containsKey(QStringLiteral("feed_city_name")), cityId.isValid());
        } else {
            QVERIFY(!s.cityId);
            QVERIFY(!prefs().containsKey(QStringLiteral("feed_city_id")));
            QVERIFY(!prefs().containsKey(QStringLiteral("feed_city_name")));
        }
    }

    // Theme store

    void themeStore_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");   // expected mode after init
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("error"); // expected failure text, empty when none
        QTest::newRow("1 light") << QVariant(qint64(1)) << int(ThemeMode::light) << 1 << QString();
        QTest::newRow("absent keeps light") << QVariant() << int(ThemeMode::light) << 0 << QString();
        QTest::newRow("2 dark") << QVariant(qint64(2)) << int(ThemeMode::dark) << 1 << QString();
        QTest::newRow("5 keeps dark") << QVariant(qint64(5)) << int(ThemeMode::dark) << 0
                                      << QStringLiteral("RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: 5");
        QTest::newRow("-1 keeps dark") << QVariant(qint64(-1)) << int(ThemeMode::dark) << 0
                                       << QStringLiteral("RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: -1");
        QTest::newRow("text x keeps dark") << QVariant(QStringLiteral("x")) << int(ThemeMode::dark) << 0
                                           << QStringLiteral("Preference \"app_theme_mode\" is not of type int");
        QTest::newRow("real 1.0 keeps dark") << QVariant(1.0) << int(ThemeMode::dark) << 0
                                             << QStringLiteral("Preference \"app_theme_mode\" is not of type int");
        QTest::newRow("0 system") << QVariant(qint64(0)) << int(ThemeMode::system) << 1 << QString();
    }
    void themeStore()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        QFETCH(int, notifications);
        QFETCH(QString, error);
        const QString key = QStringLiteral("app_theme_mode");
        if (stored.typeId() == QMetaType::LongLong)
            prefs().setInt(key, stored.toLongLong());
        else if (stored.typeId() == QMetaType::QString)
            prefs().setString(key, stored.toString());
        else if (stored.typeId() == QMetaType::Double)
            prefs().setDouble(key, stored.toDouble());
        auto &store = ThemeStore::instance();
        QSignalSpy spy(&store, &ThemeStore::changed);
        const Failure failure = waitForFailure(store.init());
        QCOMPARE(failure.text, error);
        QCOMPARE(int(store.mode()), mode);
        QCOMPARE(spy.count(), notifications);
    }

    void themeModeText()
    {
        QCOMPARE(toString(ThemeMode::dark), QStringLiteral("ThemeMode.dark"));
    }
};

QTEST_GUILESS_MAIN(TestLocalStores)
#include "tst_local_stores.moc"
