/*
 * Tests how LocaleStore parses stored locale text into an AppLocale, and how its init reads the
 * feed_locale preference. Parsing trims the text, splits it on a hyphen or underscore, lower-cases
 * the language and upper-cases the country. The country is kept only when the second part has two
 * letters, as in de-ch, and an unsupported or malformed language gives none. init must emit
 * changed exactly once when it finds a locale and never otherwise. A read failure must surface as
 * a PreferencesException and leave the locale unchanged.
 */
#include "services/locale_store.h"
#include "services/preferences_store.h"

#include "run_task.h"
#include "temporary_preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<AppLocale>)
Q_DECLARE_METATYPE(std::optional<QString>)

char *toString(const std::optional<AppLocale> &locale)
{
    // Lets QCOMPARE print an optional locale by its quoted name, or as none.
    return QTest::toString(locale ? u'"' + locale->name() + u'"' : u"none"_s);
}

namespace {

// The message of the PreferencesException that init throws ("" when it throws none).
QString initFailure()
{
    try {
        // A read failure inside init reaches this catch through runToEnd, so its message is
        // returned to the caller.
        TestSupport::runToEnd(LocaleStore::instance().init());
    } catch (const PreferencesException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestLocaleStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void parse_data();
    void parse();
    void initNotifiesOnlyWithLocale_data();
    void initNotifiesOnlyWithLocale();
    void initPropagatesReadFailure();

private:
    TestSupport::TemporaryPreferences _preferences;
};

void TestLocaleStore::initTestCase()
{
    // The store starts with no locale before any init.
    QVERIFY(_preferences.isValid());
    QVERIFY(!LocaleStore::instance().locale());
}

void TestLocaleStore::parse_data()
{
    // In "blanks around", "  de-at  " trims to de with AT. "pt_BR_x" ignores the third part.
    // "en-USA", "es-419" and "zh_Hans_CN" keep only the language. "iw", "ko_KR", "fin" and an
    // empty first part all give none.
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<std::optional<AppLocale>>("locale");
    const std::optional<AppLocale> none;
    QTest::newRow("none") << std::optional<QString>() << none;
    QTest::newRow("empty") << std::optional(QString()) << none;
    QTest::newRow("blanks") << std::optional(u" \t\n "_s) << none;
    QTest::newRow("language") << std::optional(u"it"_s) << std::optional(AppLocale(u"it"));
    QTest::newRow("upper case") << std::optional(u"EN"_s) << std::optional(AppLocale(u"en"));
    QTest::newRow("hyphen, lower-case country") << std::optional(u"de-ch"_s) << std::optional(AppLocale(u"de", u"CH"));
    QTest::newRow("blanks around") << std::optional(u"  de-at  "_s) << std::optional(AppLocale(u"de", u"AT"));
    QTest::newRow("underscore") << std::optional(u"en_us"_s) << std::optional(AppLocale(u"en", u"US"));
    QTest::newRow("parts after the second ignored") << std::optional(u"pt_BR_x"_s) << std::optional(AppLocale(u"pt", u"BR"));
    QTest::newRow("three-letter country") << std::optional(u"en-USA"_s) << std::optional(AppLocale(u"en"));
    QTest::newRow("numeric region") << std::optional(u"es-419"_s) << std::optional(AppLocale(u"es"));
    QTest::newRow("script second") << std::optional(u"zh_Hans_CN"_s) << std::optional(AppLocale(u"zh"));
    QTest::newRow("empty second part") << std::optional(u"fr__FR"_s) << std::optional(AppLocale(u"fr"));
    QTest::newRow("trailing separator") << std::optional(u"ja-"_s) << std::optional(AppLocale(u"ja"));
    QTest::newRow("unsupported") << std::optional(u"xx"_s) << none;
    QTest::newRow("unsupported with country") << std::optional(u"ko_KR"_s) << none;
    QTest::newRow("old Hebrew code") << std::optional(u"iw"_s) << none;
    QTest::newRow("empty first part") << std::optional(u"_US"_s) << none;
    QTest::newRow("three-letter language") << std::optional(u"fin"_s) << none;
}

void TestLocaleStore::parse()
{
    QFETCH(std::optional<QString>, text);
    QFETCH(std::optional<AppLocale>, locale);
    QCOMPARE(LocaleStore::_parse(text), locale);
}

void TestLocaleStore::initNotifiesOnlyWithLocale_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<AppLocale>>("locale");
    const std::optional<AppLocale> none;
    QTest::newRow("absent") << std::optional<QString>() << none;
    QTest::newRow("blank") << std::optional(u"   "_s) << none;
    QTest::newRow("unsupported") << std::optional(u"ko_KR"_s) << none;
    QTest::newRow("with country") << std::optional(u"de-at "_s) << std::optional(AppLocale(u"de", u"AT"));
    QTest::newRow("language") << std::optional(u"FI"_s) << std::optional(AppLocale(u"fi"));
}

void TestLocaleStore::initNotifiesOnlyWithLocale()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<AppLocale>, locale);

    // Each row starts from fresh preferences, so a feed_locale stored by an earlier row cannot
    // leak in.
    _preferences.openFresh();
    if (stored)
        PreferencesStore::instance().setString(u"feed_locale"_s, *stored);

    LocaleStore &store = LocaleStore::instance();
    QSignalSpy changed(&store, &LocaleStore::changed);
    QCoro::waitFor(store.init());
    QCOMPARE(store.locale(), locale);
    // Exactly one changed signal is expected after init when a supported locale is stored, and
    // none otherwise.
    QCOMPARE(changed.count(), locale ? 1 : 0);
}

void TestLocaleStore::initPropagatesReadFailure()
{
    _preferences.openFresh();
    // Storing an int under feed_locale makes the text read fail inside init.
    PreferencesStore::instance().setInt(u"feed_locale"_s, 7);

    LocaleStore &store = LocaleStore::instance();
    // The locale from before init is kept to show that a failed init neither changes it nor emits
    // changed.
    const std::optional<AppLocale> before = store.locale();
    QSignalSpy changed(&store, &LocaleStore::changed);
    QVERIFY(!initFailure().isEmpty());
    QCOMPARE(store.locale(), before);
    QCOMPARE(changed.count(), 0);
}

QTEST_GUILESS_MAIN(TestLocaleStore)
#include "tst_locale_store.moc"
