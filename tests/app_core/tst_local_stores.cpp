/*
 * Tests the app's local stores against a throwaway preferences file and an in-memory secure
 * storage. Covered are the session kept by SessionManager, the profile, page and cart stores, the
 * industry sector, the feed settings and the theme mode. Every test starts from a fresh
 * preferences file and an emptied secure storage that accepts changes. Async calls are awaited
 * with QCoro::waitFor, or with waitForFailure when a failure is expected, which turns the thrown
 * exception into its type name and message. The store singletons keep their in-memory state from
 * one test to the next, so the cart tests and the theme rows depend on their order.
 */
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

using namespace Qt::StringLiterals;

using TestSupport::secureValues;

namespace {

// What a task threw: its type and message (nothing when it completed).
struct Failure
{
    QString text;
    QByteArray type;
};

// Each named exception type is caught before std::exception, so a failure reports its own type
// name rather than the generic one. A task that completes returns an empty Failure whose text is a
// null QString, which is how themeStore matches rows that expect no error.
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

// Title and id go together, so page 7 is titled "Shop 7". Stores compare pages for equality after
// a round trip.
Page pageWithId(const QString &id)
{
    Page p;
    p.id = id;
    p.title = u"Shop "_s + id;
    p.domain = u"shop.example"_s;
    return p;
}

} // namespace

class TestLocalStores : public QObject
{
    Q_OBJECT

private:
    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    // Failures are switched off here because failingSecureStorageLeavesTheSessionWhole turns them
    // on. The storage is installed again because secureStorageFailurePropagates removes it and
    // never puts it back.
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
        // The user id goes to preferences as an int. The login key and access token go only to
        // secure storage, as the checks below show.
        QCoro::waitFor(SessionManager::saveSession(42, u"lk-1"_s, u"tok-1"_s,
                                                   u"a@b.test"_s, u"p.png"_s));
        QCOMPARE(prefs().getInt(u"user_id"_s), std::optional<qint64>(42));
        QVERIFY(!prefs().containsKey(u"login_key"_s));
        QVERIFY(!prefs().containsKey(u"access_token"_s));
        QCOMPARE(secureValues().value(u"login_key"_s), u"lk-1"_s);
        QCOMPARE(secureValues().value(u"access_token"_s), u"tok-1"_s);

        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(42));
        QCOMPARE(s.loginKey, std::optional(u"lk-1"_s));
        QCOMPARE(s.accessToken, std::optional(u"tok-1"_s));
        QCOMPARE(s.email, std::optional(u"a@b.test"_s));
        QCOMPARE(s.photo, std::optional(u"p.png"_s));
        // No page has been selected, so both page fields are empty.
        QVERIFY(!s.selectedPage && !s.selectedPageId);
    }

    void saveSessionWithoutOptionalsKeepsOldValues()
    {
        QCoro::waitFor(SessionManager::saveSession(1, u"old"_s, u"tok"_s,
                                                   u"old@b.test"_s, u"old.png"_s));
        // Saving only an id and a key leaves the earlier token, email and photo in place, as the
        // checks below show.
        QCoro::waitFor(SessionManager::saveSession(2, u"new"_s));
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(2));
        QCOMPARE(s.loginKey, std::optional(u"new"_s));
        QCOMPARE(s.accessToken, std::optional(u"tok"_s));
        QCOMPARE(s.email, std::optional(u"old@b.test"_s));
        QCOMPARE(s.photo, std::optional(u"old.png"_s));
    }

    // A login key left in plain preferences is moved into secure storage the first time the
    // session is read.
    void legacyPlainLoginKeyIsMovedOnFirstRead()
    {
        prefs().setString(u"login_key"_s, u"legacy"_s);
        prefs().setInt(u"user_id"_s, 5);
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.loginKey, std::optional(u"legacy"_s));
        QVERIFY(!prefs().containsKey(u"login_key"_s));
        QCOMPARE(secureValues().value(u"login_key"_s), u"legacy"_s);
        // And the move is on disk, not only in memory.
        PreferencesStore::reopenAt(prefs().filePath());
        QVERIFY(!prefs().containsKey(u"login_key"_s));
        // After reopening the file, the key now comes from secure storage alone.
        QCOMPARE(QCoro::waitFor(SessionManager::getSession()).loginKey, std::optional(u"legacy"_s));
    }

    // The key goes in before "user_id" and out before it: a keyring that refuses a change never
    // leaves a "user_id" beside the key of another session.
    void failingSecureStorageLeavesTheSessionWhole()
    {
        QCoro::waitFor(SessionManager::saveSession(1, u"lk-A"_s));
        // With changes refused, saving session 2 fails with "keyring locked". The stored id stays
        // 1, next to key lk-A.
        TestSupport::failSecureChanges(true);
        QVERIFY(waitForFailure(SessionManager::saveSession(2, u"lk-B"_s)).text.contains(u"keyring locked"));
        Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(1));
        QCOMPARE(s.loginKey, std::optional(u"lk-A"_s));

        // Clearing fails the same way and leaves both the id and the key.
        QVERIFY(waitForFailure(SessionManager::clearSession()).text.contains(u"keyring locked"));
        s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.userId, std::optional<qint64>(1));
        QCOMPARE(s.loginKey, std::optional(u"lk-A"_s));

        // Once changes are accepted again, clearing removes both.
        TestSupport::failSecureChanges(false);
        QCoro::waitFor(SessionManager::clearSession());
        s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.userId && !s.loginKey);
    }

    // The page is stored twice: its id under selected_page_id and its JSON text under
    // selected_page. The session reads back an equal page. No session was saved, so the other
    // fields stay empty.
    void selectedPageRoundTrip()
    {
        const Page page = pageWithId(u"7"_s);
        QCoro::waitFor(SessionManager::setSelectedPage(page));
        QCOMPARE(prefs().getString(u"selected_page_id"_s), std::optional(u"7"_s));
        QCOMPARE(prefs().getString(u"selected_page"_s), std::optional(QString::fromUtf8(page.toJsonText())));
        QCOMPARE(QCoro::waitFor(SessionManager::getSelectedPageId()), std::optional(u"7"_s));
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QCOMPARE(s.selectedPage, std::optional(page));
        QVERIFY(!s.userId && !s.loginKey && !s.email);
    }

    // Damaged values: a list, broken JSON, a "staff" of the wrong type, and a bare string.
    void damagedSelectedPageIsIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("JSON list") << u"[1,2]"_s;
        QTest::newRow("not JSON") << u"{oops"_s;
        QTest::newRow("bad staff") << u"{\"id\":\"1\",\"staff\":\"x\"}"_s;
        QTest::newRow("bare text") << u"\"page\""_s;
    }
    // Each damaged page is left out of the session, but the page id and user id are still read.
    // The stored text is neither rewritten nor removed.
    void damagedSelectedPageIsIgnored()
    {
        QFETCH(QString, stored);
        prefs().setString(u"selected_page"_s, stored);
        prefs().setString(u"selected_page_id"_s, u"3"_s);
        prefs().setInt(u"user_id"_s, 9);
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.selectedPage);
        QCOMPARE(s.selectedPageId, std::optional(u"3"_s));
        QCOMPARE(s.userId, std::optional<qint64>(9));
        QCOMPARE(prefs().getString(u"selected_page"_s), std::optional(stored));
    }

    // An int under selected_page also just drops the page. Compare userIdOfWrongTypeFails, where a
    // wrong type fails the whole read.
    void selectedPageOfWrongTypeIsIgnored()
    {
        prefs().setInt(u"selected_page"_s, 3);
        QVERIFY(!QCoro::waitFor(SessionManager::getSession()).selectedPage);
    }

    void userIdOfWrongTypeFails()
    {
        prefs().setString(u"user_id"_s, u"42"_s);
        // Text under user_id fails getSession with PreferencesException instead of giving no id.
        QCOMPARE(waitForFailure(SessionManager::getSession()).type, QByteArray("PreferencesException"));
    }

    void clearSessionRemovesEverything()
    {
        QCoro::waitFor(SessionManager::saveSession(1, u"k"_s, u"t"_s, u"e"_s,
                                                   u"p"_s));
        QCoro::waitFor(SessionManager::setSelectedPage(pageWithId(u"1"_s)));
        prefs().setString(u"stripe_customer_id"_s, u"cus"_s);
        prefs().setString(u"access_token"_s, u"left by an old build"_s);
        prefs().setString(u"feed_country"_s, u"IT"_s);
        QCoro::waitFor(SessionManager::clearSession());
        // Of the keys written here, only feed_country is left. Stripe_customer_id and the plain
        // access_token are removed too, and secure storage is emptied.
        QCOMPARE(prefs().keys(), QStringList{u"feed_country"_s});
        QVERIFY(secureValues().isEmpty());
        const Session s = QCoro::waitFor(SessionManager::getSession());
        QVERIFY(!s.userId && !s.loginKey && !s.accessToken && !s.email && !s.photo && !s.selectedPageId);
    }

    void secureStorageFailurePropagates()
    {
        TestSupport::removeSecureStorage();
        // Without a secure storage, saving the session fails with MissingPluginException.
        QCOMPARE(waitForFailure(SessionManager::saveSession(1, u"k"_s)).type, QByteArray("MissingPluginException"));
    }

    // Profile store

    void profileStoreSetPersistsBeforeNotifying()
    {
        // changed is emitted only after the profile is written. The slot reads preferences during
        // the signal and already finds the new JSON.
        Profile p;
        p.email = u"x@y.test"_s;
        p.balance = 2.0;
        auto &store = ProfileStore::instance();
        std::optional<QString> storedAtSignal;
        const auto c = connect(&store, &ProfileStore::changed, this, [&] {
            storedAtSignal = prefs().getString(u"user_profile_data"_s);
        });
        QCoro::waitFor(store.setProfile(p));
        disconnect(c);
        QCOMPARE(storedAtSignal, std::optional(QString::fromUtf8(p.toJsonText())));
        QCOMPARE(store.profile(), std::optional(p));
    }

    void profileStoreInitLoads()
    {
        Profile p;
        p.email = u"stored@y.test"_s;
        prefs().setString(u"user_profile_data"_s, QString::fromUtf8(p.toJsonText()));
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        // Stored data loads the profile and emits changed exactly once.
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(ProfileStore::instance().profile(), std::optional(p));
    }

    void profileStoreInitWithoutDataDoesNothing()
    {
        // The singleton keeps whatever profile earlier tests left, so the check is that init
        // leaves it unchanged and emits nothing.
        const auto before = ProfileStore::instance().profile();
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ProfileStore::instance().profile(), before);
    }

    void damagedProfileIsReportedAndKept_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not JSON") << u"{\"email\":"_s;
        QTest::newRow("JSON list") << u"[]"_s;
    }
    // A damaged profile logs a debug line starting "Error decoding profile:", and ignoreMessage
    // makes that line required. Nothing is emitted, the in-memory profile is kept, and the stored
    // text stays.
    void damagedProfileIsReportedAndKept()
    {
        QFETCH(QString, stored);
        const auto before = ProfileStore::instance().profile();
        prefs().setString(u"user_profile_data"_s, stored);
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error decoding profile: .+"_s));
        QCoro::waitFor(ProfileStore::instance().init());
        QCOMPARE(spy.count(), 0);
        QCOMPARE(ProfileStore::instance().profile(), before);
        QCOMPARE(prefs().getString(u"user_profile_data"_s), std::optional(stored));
    }

    void profileStoreClear()
    {
        // A profile is set first so that clear has something to remove. Clear emits once, empties
        // the profile and deletes the key.
        QCoro::waitFor(ProfileStore::instance().setProfile(Profile()));
        QSignalSpy spy(&ProfileStore::instance(), &ProfileStore::changed);
        QCoro::waitFor(ProfileStore::instance().clear());
        QCOMPARE(spy.count(), 1);
        QVERIFY(!ProfileStore::instance().profile());
        QVERIFY(!prefs().containsKey(u"user_profile_data"_s));
    }

    // Page store

    void pageStore()
    {
        // One sequence on the page store. Init with nothing stored emits nothing. setPageDetail
        // stores JSON and emits (count 1). Init with stored data emits again (2). Damaged data
        // logs, emits nothing and keeps the key (still 2). Clear emits (3) and removes the key.
        auto &store = PageStore::instance();
        QSignalSpy spy(&store, &PageStore::changed);
        QCoro::waitFor(store.init()); // nothing stored
        QCOMPARE(spy.count(), 0);
        const Page page = pageWithId(u"4"_s);
        QCoro::waitFor(store.setPageDetail(page));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(prefs().getString(u"selected_page_detail_data"_s), std::optional(QString::fromUtf8(page.toJsonText())));
        QCoro::waitFor(store.init());
        QCOMPARE(spy.count(), 2);

        prefs().setString(u"selected_page_detail_data"_s, u"{\"staff\":[1]}"_s);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^Error decoding page detail: .+"_s));
        QCoro::waitFor(store.init());
        QCOMPARE(spy.count(), 2);
        QVERIFY(prefs().containsKey(u"selected_page_detail_data"_s));

        QCoro::waitFor(store.clear());
        QCOMPARE(spy.count(), 3);
        QVERIFY(!prefs().containsKey(u"selected_page_detail_data"_s));
    }

    // Cart store: loaded at most once per process, so the order of these two tests matters.

    void cartDamagedStoredCartFailsAndStaysUnloaded()
    {
        // This must run first while the cart is still unloaded. Clear tries to load the broken
        // text, throws FormatError, stays unloaded and leaves the stored text, so the next test
        // can still load the cart.
        auto &cart = CartStore::instance();
        QVERIFY(!cart.loaded());
        prefs().setString(u"local_cart_items"_s, u"[{\"id\":"_s);
        QCOMPARE(waitForFailure(cart.clear()).type, QByteArray("FormatError"));
        QVERIFY(!cart.loaded());
        QCOMPARE(prefs().getString(u"local_cart_items"_s), std::optional(u"[{\"id\":"_s));
    }

    void cartClearOnNeverLoadedStore()
    {
        auto &cart = CartStore::instance();
        QVERIFY(!cart.loaded());
        // Quantities 1, "2" and 3 total 6, so the quantity given as text counts as 2.
        prefs().setString(u"local_cart_items"_s,
                          u"[{\"id\":\"a\",\"quantity\":1},{\"id\":\"b\",\"quantity\":\"2\"},{\"id\":\"c\",\"quantity\":3}]"_s);
        QSignalSpy counts(&cart, &CartStore::countChanged);
        QSignalSpy changes(&cart, &CartStore::changed);
        QCoro::waitFor(cart.clear());
        // Clear on an unloaded cart loads it first, so countChanged reports 6, then 0, and changed
        // fires twice. The stored list becomes "[]".
        QCOMPARE(counts.count(), 2);
        QCOMPARE(counts.at(0).at(0).toLongLong(), 6);
        QCOMPARE(counts.at(1).at(0).toLongLong(), 0);
        QCOMPARE(changes.count(), 2);
        QVERIFY(cart.loaded());
        QVERIFY(cart.items().isEmpty());
        QCOMPARE(cart.itemCount(), 0);
        QCOMPARE(cart.count(), 0);
        QCOMPARE(prefs().getString(u"local_cart_items"_s), std::optional(u"[]"_s));

        // Loaded once: a later init reads nothing.
        prefs().setString(u"local_cart_items"_s, u"[{\"id\":\"z\",\"quantity\":5}]"_s);
        // Even with new text stored, init now reads nothing and the count stays 0.
        QCoro::waitFor(cart.init());
        QCOMPARE(cart.itemCount(), 0);
    }

    // Industry sector

    void industrySector_data()
    {
        // Only 0 to 5 are sectors. 6, -1, 2^40 and an absent value all give none.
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
        // The "absent" row writes nothing, so the fresh file has no sector key.
        if (stored.isValid())
            prefs().setInt(u"selected_industry_sector"_s, stored.toLongLong());
        QCoro::waitFor(IndustryService::instance().init());
        const auto selected = IndustryService::instance().selectedSector();
        QCOMPARE(selected.has_value(), sector >= 0);
        if (selected)
            QCOMPARE(*selected, sector);
    }

    void industrySectorOfWrongTypeFails()
    {
        // Text under the sector key fails init with PreferencesException instead of giving none.
        prefs().setString(u"selected_industry_sector"_s, u"2"_s);
        QCOMPARE(waitForFailure(IndustryService::instance().init()).type, QByteArray("PreferencesException"));
    }

    // Feed settings

    void feedSettings_data()
    {
        // A blank or missing country removes the city id and city name from preferences. A country
        // is returned as stored, untrimmed. An empty city id is kept.
        QTest::addColumn<QVariant>("country");
        QTest::addColumn<QVariant>("cityId");
        QTest::addColumn<bool>("cityKept");
        QTest::newRow("blank country drops city") << QVariant(u"   "_s) << QVariant(u"c1"_s) << false;
        QTest::newRow("no country drops city") << QVariant() << QVariant(u"c1"_s) << false;
        QTest::newRow("country keeps city") << QVariant(u" IT "_s) << QVariant(u"c1"_s) << true;
        QTest::newRow("empty city id stays") << QVariant() << QVariant(QString()) << true;
        QTest::newRow("nothing") << QVariant() << QVariant() << true;
    }
    void feedSettings()
    {
        QFETCH(QVariant, country);
        QFETCH(QVariant, cityId);
        QFETCH(bool, cityKept);
        if (country.isValid())
            prefs().setString(u"feed_country"_s, country.toString());
        if (cityId.isValid()) {
            prefs().setString(u"feed_city_id"_s, cityId.toString());
            // A city name is stored beside the id so that removing both can be checked.
            prefs().setString(u"feed_city_name"_s, u"Roma"_s);
        }
        prefs().setString(u"feed_locale"_s, u"it"_s);
        const FeedSettings s = QCoro::waitFor(FeedSettingsStore::read());
        QCOMPARE(s.locale, std::optional(u"it"_s));
        QCOMPARE(s.country.has_value(), country.isValid());
        if (country.isValid())
            QCOMPARE(*s.country, country.toString()); // untrimmed
        // When the city is kept, the city name is still present exactly when a city id was stored.
        if (cityKept) {
            QCOMPARE(s.cityId.has_value(), cityId.isValid());
            QCOMPARE(prefs().containsKey(u"feed_city_name"_s), cityId.isValid());
        } else {
            QVERIFY(!s.cityId);
            QVERIFY(!prefs().containsKey(u"feed_city_id"_s));
            QVERIFY(!prefs().containsKey(u"feed_city_name"_s));
        }
    }

    // Theme store

    void themeStore_data()
    {
        // Stored 0, 1 and 2 map to system, light and dark. A value outside 0..2 throws RangeError
        // with the range in its text, and a value that is not an int throws a type error. A failed
        // or absent read keeps the mode already held and emits nothing. Because the store
        // singleton persists, each "keeps" row relies on the mode set by the rows before it:
        // "absent keeps light" follows "1 light", and the failing rows follow "2 dark".
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("mode");   // expected mode after init
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("error"); // expected failure text, empty when none
        QTest::newRow("1 light") << QVariant(qint64(1)) << int(ThemeMode::light) << 1 << QString();
        QTest::newRow("absent keeps light") << QVariant() << int(ThemeMode::light) << 0 << QString();
        QTest::newRow("2 dark") << QVariant(qint64(2)) << int(ThemeMode::dark) << 1 << QString();
        QTest::newRow("5 keeps dark") << QVariant(qint64(5)) << int(ThemeMode::dark) << 0
                                      << u"RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: 5"_s;
        QTest::newRow("-1 keeps dark") << QVariant(qint64(-1)) << int(ThemeMode::dark) << 0
                                       << u"RangeError (app_theme_mode): Invalid value: Not in inclusive range 0..2: -1"_s;
        QTest::newRow("text x keeps dark") << QVariant(u"x"_s) << int(ThemeMode::dark) << 0
                                           << u"Preference \"app_theme_mode\" is not of type int"_s;
        QTest::newRow("real 1.0 keeps dark") << QVariant(1.0) << int(ThemeMode::dark) << 0
                                             << u"Preference \"app_theme_mode\" is not of type int"_s;
        QTest::newRow("0 system") << QVariant(qint64(0)) << int(ThemeMode::system) << 1 << QString();
    }
    void themeStore()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, mode);
        QFETCH(int, notifications);
        QFETCH(QString, error);
        const QString key = u"app_theme_mode"_s;
        // The row's variant type picks the setter, so 1.0 is stored as a double rather than an
        // int. An absent value writes nothing.
        if (stored.typeId() == QMetaType::LongLong)
            prefs().setInt(key, stored.toLongLong());
        else if (stored.typeId() == QMetaType::QString)
            prefs().setString(key, stored.toString());
        else if (stored.typeId() == QMetaType::Double)
            prefs().setDouble(key, stored.toDouble());
        auto &store = ThemeStore::instance();
        QSignalSpy spy(&store, &ThemeStore::changed);
        // A read that succeeds gives empty failure text, which matches rows that expect QString().
        const Failure failure = waitForFailure(store.init());
        QCOMPARE(failure.text, error);
        QCOMPARE(int(store.mode()), mode);
        QCOMPARE(spy.count(), notifications);
    }

    void themeModeText()
    {
        // The text form prefixes the enum name, as in "ThemeMode.dark".
        QCOMPARE(toString(ThemeMode::dark), u"ThemeMode.dark"_s);
    }
};

QTEST_GUILESS_MAIN(TestLocalStores)
#include "tst_local_stores.moc"
