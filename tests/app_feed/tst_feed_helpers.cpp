/*
 * Tests how the feed turns languages and countries into API locale strings, picks the user's
 * country from a chain of sources, reads a region from a locale name, and reads a cached location
 * back from preferences. Platform locales are injected through PlatformLocales::setForTesting and
 * reset after each test. Each test starts on a freshly opened temporary preferences store, so keys
 * written by one row never reach the next. readCached is run to its end through runToEnd or
 * exceptionOf, and the tests check whether a snapshot comes back, its locale and country, and the
 * RangeError for fix times outside the date range.
 */
#include "run_task.h"
#include "temporary_preferences.h"

#include "models/errors.h"
#include "services/location_service.h"
#include "services/preferences_store.h"
#include "utils/country_resolver.h"
#include "utils/platform_locales.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using TestSupport::runToEnd;

namespace {

// "~" stands for none in the tables.
std::optional<QString> optionalText(const QString &text)
{
    // Any other text, including an empty one, stays present, so the rows can tell "none" from
    // "empty".
    return text == u"~"_s ? std::nullopt : std::optional(text);
}

} // namespace

class TestFeedHelpers : public QObject
{
    Q_OBJECT

private:
    // A temporary preferences store that replaces the real one for the length of the test run.
    TestSupport::TemporaryPreferences _preferences;

private Q_SLOTS:
    void initTestCase() { QVERIFY(_preferences.isValid()); }
    // QTest calls init before each test function and data row, so a row that leaves a key unset
    // really finds it missing.
    void init() { _preferences.openFresh(); }
    // Clears the injected platform, so that resolveUserCountryOnThisSystem sees the machine's own
    // locales.
    void cleanup() { PlatformLocales::setForTesting(std::nullopt); }

    // Language and country are trimmed and case-folded into "ll_CC". Without a country, a known
    // language gets its default country, and any other language falls back to en_US. An empty or
    // blank language gives en_US. An unknown language is kept when a country is given, as "ko" +
    // "kr" gives "ko_KR".
    void toApiLocale_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("locale");
        QTest::newRow("IT, no country") << u"IT"_s << u"~"_s << u"it_IT"_s;
        QTest::newRow("pt with br") << u"pt"_s << u"br"_s << u"pt_BR"_s;
        QTest::newRow("blanks around") << u" De "_s << u" at "_s << u"de_AT"_s;
        QTest::newRow("empty language") << QString() << u"US"_s << u"en_US"_s;
        QTest::newRow("blank language") << u"  "_s << u"~"_s << u"en_US"_s;
        QTest::newRow("unknown language") << u"ko"_s << u"~"_s << u"en_US"_s;
        QTest::newRow("unknown with a country") << u"ko"_s << u"kr"_s << u"ko_KR"_s;
        QTest::newRow("empty country") << u"fr"_s << QString() << u"fr_FR"_s;
        QTest::newRow("de") << u"de"_s << u"~"_s << u"de_DE"_s;
        QTest::newRow("es") << u"es"_s << u"~"_s << u"es_ES"_s;
        QTest::newRow("pt") << u"pt"_s << u"~"_s << u"pt_PT"_s;
        QTest::newRow("zh") << u"zh"_s << u"~"_s << u"zh_CN"_s;
        QTest::newRow("ja") << u"ja"_s << u"~"_s << u"ja_JP"_s;
        QTest::newRow("fi") << u"fi"_s << u"~"_s << u"fi_FI"_s;
        QTest::newRow("en") << u"en"_s << u"~"_s << u"en_US"_s;
    }

    void toApiLocale()
    {
        QFETCH(QString, language);
        QFETCH(QString, country);
        QFETCH(QString, locale);
        QCOMPARE(LocationService::toApiLocale(language, optionalText(country)), locale);
    }

    // After trimming, a value containing '_' is kept as it is, case included. The rows keep five
    // and six characters and reject four. A bare language goes through the language table.
    // Hyphens, none and blanks give en_US.
    void normalizeApiLocale_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("locale");
        QTest::newRow("five characters with _") << u"fr_CA"_s << u"fr_CA"_s;
        QTest::newRow("kept as trimmed") << u" pt_BR "_s << u"pt_BR"_s;
        QTest::newRow("kept as it is, case too") << u"xx_yyy"_s << u"xx_yyy"_s;
        QTest::newRow("too short with _") << u"d_AT"_s << u"en_US"_s;
        QTest::newRow("language alone") << u"de"_s << u"de_DE"_s;
        QTest::newRow("hyphenated") << u"de-AT"_s << u"en_US"_s;
        QTest::newRow("none") << u"~"_s << u"en_US"_s;
        QTest::newRow("blank") << u"   "_s << u"en_US"_s;
    }

    void normalizeApiLocale()
    {
        QFETCH(QString, input);
        QFETCH(QString, locale);
        QCOMPARE(LocationService::normalizeApiLocale(optionalText(input)), locale);
    }

    // Sources in order: settings country, cached country, settings locale, preferred locales,
    // current locale, locale name, "IT".
    void resolveUserCountry_data()
    {
        QTest::addColumn<QString>("settingsCountry");
        QTest::addColumn<QString>("cachedCountry");
        QTest::addColumn<QString>("settingsLocale");
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("country");
        const QStringList none;
        // The settings country is trimmed and upper-cased, and it wins over every later source.
        QTest::newRow("settings, blanks around") << u" it "_s << u"DE"_s << u"fr_FR"_s << QStringList{u"ES"_s} << u"PT"_s
                                                 << u"fi_FI"_s << u"IT"_s;
        // A three-letter code is skipped rather than cut, so the cached "de" gives DE.
        QTest::newRow("three letters: next source") << u"ITA"_s << u"de"_s << u"~"_s << none << QString() << u"~"_s << u"DE"_s;
        QTest::newRow("blank settings: cached") << u"  "_s << u"ch"_s << u"~"_s << none << QString() << u"~"_s << u"CH"_s;
        // The text after the last '_' is taken: "zh_Hans_tw" gives TW. '-' is used only when there
        // is no '_', as the next two rows show.
        QTest::newRow("settings locale, last _") << u"~"_s << u"~"_s << u"zh_Hans_tw"_s << none << QString() << u"~"_s << u"TW"_s;
        QTest::newRow("settings locale, -") << u"~"_s << u"~"_s << u"pt-br"_s << none << QString() << u"~"_s << u"BR"_s;
        QTest::newRow("settings locale, _ wins over -") << u"~"_s << u"~"_s << u"x-y_at"_s << none << QString() << u"~"_s << u"AT"_s;
        // A settings locale with no country part falls through to the preferred locales.
        QTest::newRow("settings locale without country") << u"~"_s << u"~"_s << u"de"_s << QStringList{u"AT"_s} << QString()
                                                         << u"~"_s << u"AT"_s;
        // The preferred codes are scanned in order: the empty one and "419" are skipped, and "nl"
        // is taken before "BE".
        QTest::newRow("preferred in order") << u"~"_s << u"~"_s << u"~"_s << QStringList{QString(), u"419"_s, u"nl"_s, u"BE"_s}
                                            << u"LU"_s << u"~"_s << u"NL"_s;
        // With only an empty preferred code, the current locale "se" is used before the locale
        // name.
        QTest::newRow("current locale") << u"~"_s << u"~"_s << u"~"_s << QStringList{QString()} << u"se"_s << u"en_GB"_s << u"SE"_s;
        QTest::newRow("locale name") << u"~"_s << u"~"_s << u"~"_s << none << QString() << u"nb_NO"_s << u"NO"_s;
        QTest::newRow("locale name with encoding") << u"~"_s << u"~"_s << u"~"_s << none << QString() << u"nb_NO.UTF-8"_s << u"IT"_s;
        QTest::newRow("locale name unreadable") << u"~"_s << u"~"_s << u"~"_s << none << QString() << u"~"_s << u"IT"_s;
        // No source gives two letters, so the last fall-back "IT" is returned.
        QTest::newRow("nothing two letters") << u"ITA"_s << u"X"_s << u"en_USA"_s << QStringList{u"001"_s} << u"C"_s << u"C"_s
                                             << u"IT"_s;
    }

    void resolveUserCountry()
    {
        QFETCH(QString, settingsCountry);
        QFETCH(QString, cachedCountry);
        QFETCH(QString, settingsLocale);
        QFETCH(QStringList, preferred);
        QFETCH(QString, current);
        QFETCH(QString, localeName);
        QFETCH(QString, country);
        // Each row injects its own platform locales; cleanup removes them again.
        PlatformLocales platform;
        platform.preferredCountryCodes = preferred;
        platform.currentCountryCode = current;
        platform.localeName = optionalText(localeName);
        PlatformLocales::setForTesting(platform);
        FeedSettings settings;
        settings.country = optionalText(settingsCountry);
        settings.locale = optionalText(settingsLocale);
        // "::" reaches the free function, which the test slot of the same name would otherwise
        // hide.
        QCOMPARE(::resolveUserCountry(optionalText(cachedCountry), settings), country);
    }

    // Whatever this machine's locale is, the answer is a two-letter code.
    void resolveUserCountryOnThisSystem()
    {
        // No platform is injected here, so the real system locales are read.
        const QString country = ::resolveUserCountry(std::nullopt, FeedSettings{});
        QCOMPARE(country.size(), 2);
        QCOMPARE(country, country.toUpper());
    }

    // Both '-' and '_' separate the parts, and a script part is skipped. The text after '.' or '@'
    // is dropped, and the region is upper-cased. A numeric region is kept. Language-only,
    // script-only and "C" names give an empty region.
    void regionOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("region");
        QTest::newRow("bcp47") << u"en-US"_s << u"US"_s;
        QTest::newRow("posix") << u"pt_br"_s << u"BR"_s;
        QTest::newRow("script") << u"zh-Hans-CN"_s << u"CN"_s;
        QTest::newRow("script only") << u"zh-Hant"_s << QString();
        QTest::newRow("numeric region") << u"es-419"_s << u"419"_s;
        QTest::newRow("language only") << u"de"_s << QString();
        QTest::newRow("encoding") << u"de_DE.UTF-8"_s << u"DE"_s;
        QTest::newRow("modifier") << u"ca_ES@valencia"_s << u"ES"_s;
        QTest::newRow("C") << u"C"_s << QString();
    }

    void regionOf()
    {
        QFETCH(QString, name);
        QFETCH(QString, region);
        QCOMPARE(PlatformLocales::regionOf(name), region);
    }

    // Latitude, longitude and the fix time are each required. Locale and country are written in
    // every row, so only those three keys decide whether a snapshot is found.
    void readCached_data()
    {
        QTest::addColumn<bool>("latitude");
        QTest::addColumn<bool>("longitude");
        QTest::addColumn<bool>("fetchedAt");
        QTest::addColumn<bool>("found");
        QTest::newRow("all three") << true << true << true << true;
        QTest::newRow("no latitude") << false << true << true << false;
        QTest::newRow("no longitude") << true << false << true << false;
        QTest::newRow("no time of the fix") << true << true << false << false;
    }

    void readCached()
    {
        QFETCH(bool, latitude);
        QFETCH(bool, longitude);
        QFETCH(bool, fetchedAt);
        QFETCH(bool, found);
        PreferencesStore &prefs = PreferencesStore::instance();
        if (latitude)
            prefs.setDouble(u"location_latitude"_s, 45.4642);
        if (longitude)
            prefs.setDouble(u"location_longitude"_s, 9.19);
        if (fetchedAt)
            prefs.setInt(u"location_fetched_at_ms"_s, 1700000000000);
        prefs.setString(u"location_locale"_s, u"it"_s);
        prefs.setString(u"location_country"_s, u"it"_s);

        // runToEnd drives the asynchronous read until its result is available.
        const std::optional<LocationSnapshot> snapshot = runToEnd(LocationService::readCached());
        QCOMPARE(snapshot.has_value(), found);
        if (snapshot) {
            QCOMPARE(snapshot->latitude, 45.4642);
            QCOMPARE(snapshot->longitude, 9.19);
            QCOMPARE(snapshot->locale, u"it_IT"_s); // normalised
            QCOMPARE(snapshot->country, std::optional(u"it"_s)); // as stored
        }
    }

    // Zero longitude and a fix time of 0 still count as present values. The missing locale
    // defaults to en_US and the country stays absent.
    void readCachedWithoutLocaleOrCountry()
    {
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setDouble(u"location_latitude"_s, -33.5);
        prefs.setDouble(u"location_longitude"_s, 0.0);
        prefs.setInt(u"location_fetched_at_ms"_s, 0);
        const std::optional<LocationSnapshot> snapshot = runToEnd(LocationService::readCached());
        QVERIFY(snapshot);
        QCOMPARE(snapshot->locale, u"en_US"_s);
        QVERIFY(!snapshot->country);
    }

    // ±8640000000000000 ms is ±100,000,000 days of 86,400,000 ms, the ECMAScript Date range. One
    // millisecond beyond either end must fail.
    void readCachedTimeOutOfRange_data()
    {
        QTest::addColumn<qint64>("fetchedAt");
        QTest::addColumn<bool>("fails");
        QTest::newRow("last date") << qint64(8640000000000000) << false;
        QTest::newRow("first date") << qint64(-8640000000000000) << false;
        QTest::newRow("after the last") << qint64(8640000000000001) << true;
        QTest::newRow("before the first") << qint64(-8640000000000001) << true;
    }

    void readCachedTimeOutOfRange()
    {
        QFETCH(qint64, fetchedAt);
        QFETCH(bool, fails);
        PreferencesStore &prefs = PreferencesStore::instance();
        prefs.setDouble(u"location_latitude"_s, 1.0);
        prefs.setDouble(u"location_longitude"_s, 2.0);
        prefs.setInt(u"location_fetched_at_ms"_s, fetchedAt);
        // exceptionOf captures the task's exception instead of letting it escape. Rethrowing it
        // checks that its type is RangeError.
        const std::exception_ptr error = TestSupport::exceptionOf(LocationService::readCached());
        QCOMPARE(bool(error), fails);
        if (error)
            QVERIFY_THROWS_EXCEPTION(RangeError, std::rethrow_exception(error));
    }
};

// Creates a QCoreApplication without a GUI. The moc include builds the Q_OBJECT class declared in
// this file.
QTEST_GUILESS_MAIN(TestFeedHelpers)
#include "tst_feed_helpers.moc"
