/*
 * Tests the app's localisation layer: the shipped translation table, the calls made on S,
 * language-code and tag handling in AppLocale, scope lookup along QObject parent chains, and
 * locale resolution in SDelegate. The table checks hold every supported language against one
 * hand-kept key list and against English's placeholders. Adding a key therefore means updating
 * appKeys and the size check, and also the placeholder map if the key takes arguments. Most checks
 * are data-driven: each *_data slot fills rows that QtTest feeds one by one to the slot of the
 * same name. One test changes the process-wide current locale and clears it again before
 * returning.
 */
#include "localization/localization.h"
#include "localization/translation_table.h"

#include <QObject>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers std::optional<AppLocale> with the meta-type system so resolve_data can use it as a
// column type; an empty optional there means no locale was requested.
Q_DECLARE_METATYPE(std::optional<AppLocale>)

char *toString(const AppLocale &locale)
{
    // QtTest calls this overload to print an AppLocale when a QCOMPARE fails. The name is wrapped
    // in quotes so an empty name still shows up as a pair of quotes.
    return QTest::toString(u'"' + locale.name() + u'"');
}

namespace {

// Every key the app's code names; the table ships exactly these.
const QStringList appKeys = {
    u"signin"_s, u"signup"_s, u"welcomeDontHaveAccount"_s, u"welcomeVantryBusiness"_s,
    u"welcomeSkip"_s, u"welcomeTaglineBusiness"_s, u"welcomeTaglineConsumer"_s, u"authCreateAccount"_s,
    u"authEmail"_s, u"authEnterUsernamePassword"_s, u"authFillAllFields"_s, u"authLogin"_s,
    u"authPassword"_s, u"authSignUpTitle"_s, u"authUsername"_s, u"zunoPickSite"_s,
    u"zunoLoadSitesFailed"_s, u"zunoRetry"_s, u"zunoNoSites"_s, u"zunoNoSitesBody"_s,
    u"zunoRefresh"_s, u"zunoNoDomainYet"_s, u"zunoMountAsDisk"_s, u"zunoMountedLabel"_s,
    u"zunoMountFailed"_s, u"zunoMountNeedsFuse"_s, u"zunoMountNeedsRclone"_s, u"zunoCopyAgentPrompt"_s,
    u"zunoAgentPromptCopied"_s, u"zunoOpenFolder"_s, u"zunoExploreInApp"_s, u"zunoCopyLocalPath"_s,
    u"zunoLocalPathCopied"_s, u"zunoUnmountAction"_s, u"settingsLogout"_s, u"authLogoutConfirm"_s,
    u"zunoGenerateTokenTitle"_s, u"zunoGenerateTokenBody"_s, u"zunoGenerate"_s, u"zunoCancel"_s,
    u"zunoTabDrive"_s, u"zunoTabConnect"_s, u"zunoTabSettings"_s, u"zunoSwitchSite"_s,
    u"zunoReadDriveFailed"_s, u"zunoDisconnectDrive"_s, u"zunoStoragePlan"_s, u"zunoVisitSite"_s,
    u"zunoCouldNotOpen"_s, u"zunoHomeBreadcrumb"_s, u"zunoItemsCount"_s, u"zunoItemsCountOne"_s,
    u"zunoFolderLabel"_s, u"zunoNoFiles"_s, u"zunoEmptyFolderHint"_s, u"zunoHandToAgent"_s,
    u"zunoSaveChanges"_s, u"zunoOpen"_s, u"zunoDelete"_s, u"zunoDeleteItem"_s,
    u"zunoDeleteConfirm"_s, u"zunoUploadFile"_s, u"zunoUploadError"_s, u"zunoFileChangedOnServer"_s,
    u"zunoFileTooLarge"_s, u"zunoNewFolder"_s,
    u"zunoFolderNameHint"_s, u"zunoCreate"_s, u"zunoConnectTitle"_s, u"zunoConnectSubtitle"_s,
    u"zunoSiteAddress"_s, u"zunoFreeSubdomain"_s, u"zunoCustomDomainNote"_s, u"zunoMoveSiteTitle"_s,
    u"zunoMoveSiteBody"_s, u"zunoMove"_s, u"zunoSiteMoved"_s, u"zunoDriveCredentials"_s,
    u"zunoWebdavEndpoint"_s, u"zunoRemoteFolder"_s, u"zunoUsername"_s, u"zunoSecretToken"_s, u"zunoShow"_s, u"zunoHide"_s,
    u"zunoCopied"_s, u"zunoTokenWarning"_s, u"zunoGenerateNewToken"_s, u"zunoTokenGenerated"_s,
    u"zunoAgentInstructions"_s, u"zunoAgentInstructionsBody"_s, u"zunoCopyInstructions"_s, u"zunoRulesTitle"_s,
    u"zunoRuleStaticTitle"_s, u"zunoRuleStaticBody"_s, u"zunoRuleI18nTitle"_s, u"zunoRuleI18nBody"_s,
    u"zunoRuleDocsTitle"_s, u"zunoRuleDocsBody"_s, u"zunoRuleKeysTitle"_s, u"zunoRuleKeysBody"_s,
    u"zunoStoragePlanIntro"_s, u"zunoCloudDrive"_s, u"zunoNoProducts"_s, u"zunoActive"_s,
    u"zunoCurrentPlan"_s, u"zunoSubscribeTo"_s, u"zunoPlanSummaryFree"_s, u"zunoPlanSummaryStartup"_s,
    u"zunoPlanSummaryRetail"_s, u"zunoPlanSummaryBrand"_s, u"zunoPlanStartupB1"_s, u"zunoPlanStartupB2"_s,
    u"zunoPlanRetailB1"_s, u"zunoPlanRetailB2"_s, u"zunoPlanBrandB1"_s, u"zunoPlanBrandB2"_s,
    u"zunoIncludedTitle"_s, u"zunoIncludedB1"_s, u"zunoIncludedB2"_s, u"zunoIncludedB3"_s,
    u"zunoAlreadySubscribed"_s, u"zunoRestorePurchases"_s,
};

// Collects the argument markers a text holds, both named ones like {name} and numbered ones like
// %1. A percent sign before a non-digit is not a marker: "%_NAME% constants" yields an empty list.
QStringList placeholdersOf(const QString &text)
{
    // Built once and reused by every call, since the function runs for every key in every
    // language.
    static const QRegularExpression placeholder(u"\\{[A-Za-z]+\\}|%[0-9]"_s);
    QStringList found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorting lets two texts match whatever order their wording puts the markers in. It also means
    // expected lists must be written sorted, as with {current} before {name}.
    found.sort();
    return found;
}

} // namespace

// Each private slot is one test function run in declaration order; a slot named X_data supplies
// the rows for X.
class TestLocalization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyLanguageHoldsExactlyTheAppKeys();
    void placeholdersAgreeAcrossLanguages();
    void settingsAreComposedIntoTexts();
    void englishTexts_data();
    void englishTexts();
    void lookup_data();
    void lookup();
    void unknownKeyIsEmptyEverywhere();
    void canonicalLanguageCodes_data();
    void canonicalLanguageCodes();
    void qlocaleCanonicalisesToo();
    void tags_data();
    void tags();
    void ofFindsNearestScope();
    void ofFallsBackToCurrentThenEnglish();
    void delegate();
    void resolve_data();
    void resolve();
};

void TestLocalization::everyLanguageHoldsExactlyTheAppKeys()
{
    // Pins the length of the hand-kept list, so a key added to or dropped from it without changing
    // this count fails here first.
    QCOMPARE(appKeys.size(), 122);
    const auto &table = l10n::table();
    // Needs one table entry per supported language. A language in the table but not in the list,
    // or the reverse, changes the size.
    QCOMPARE(table.size(), S::supportedLanguages().size());
    QStringList expected = appKeys;
    expected.sort();
    for (const QString &language : S::supportedLanguages()) {
        // A null result means a listed language has no texts; QVERIFY2 stops the test there,
        // before the pointer is used below.
        const l10n::Texts *texts = l10n::textsOf(language);
        QVERIFY2(texts, qPrintable(language));
        // Both sides are sorted because the test does not rely on the order in which the texts
        // hand out their keys.
        QStringList keys = texts->keys();
        keys.sort();
        QCOMPARE(keys, expected);
        // A text made only of whitespace counts as missing; the failure message names the language
        // and the key.
        for (auto it = texts->cbegin(); it != texts->cend(); ++it)
            QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(language + u' ' + it.key()));
    }
}

void TestLocalization::placeholdersAgreeAcrossLanguages()
{
    // English is checked first with QCOMPARE, so a wrong source text shows up as a list diff
    // before the per-language checks run.
    const l10n::Texts &english = *l10n::textsOf(u"en"_s);
    // The keys whose callers fill something in; any other key must carry no placeholder at all.
    const QHash<QString, QStringList> known = {
        {u"zunoConnectSubtitle"_s, {u"{site}"_s}},
        {u"zunoCopied"_s, {u"{what}"_s}},
        {u"zunoCouldNotOpen"_s, {u"{url}"_s}},
        {u"zunoDeleteConfirm"_s, {u"{name}"_s}},
        {u"zunoFileTooLarge"_s, {u"{name}"_s}},
        {u"zunoItemsCount"_s, {u"%1"_s}},
        {u"zunoMoveSiteBody"_s, {u"{current}"_s, u"{name}"_s}},
        {u"zunoMoveSiteTitle"_s, {u"{ext}"_s}},
        {u"zunoReadDriveFailed"_s, {u"{error}"_s}},
        {u"zunoSiteMoved"_s, {u"{name}"_s}},
        {u"zunoSubscribeTo"_s, {u"{plan}"_s}},
        {u"zunoUploadError"_s, {u"{error}"_s}},
    };
    for (const QString &key : appKeys) {
        // value() gives an empty list for keys absent from the map, so every unlisted key must
        // carry no marker at all.
        const QStringList expected = known.value(key);
        QCOMPARE(placeholdersOf(english.value(key)), expected);
        for (const QString &language : S::supportedLanguages()) {
            const QString text = l10n::textsOf(language)->value(key);
            // Every language must carry exactly the markers English does. A translation that drops
            // {name}, or translates the word inside the braces, fails with the text in the
            // message.
            QVERIFY2(placeholdersOf(text) == expected, qPrintable(language + u' ' + key + u": " + text));
            // No text in any language may contain an at sign.
            QVERIFY2(!text.contains(u'@'), qPrintable(language + u' ' + key));
        }
    }
}

void TestLocalization::settingsAreComposedIntoTexts()
{
    // The English texts for these two keys must contain the host names spelled out in full.
    QCOMPARE(S(AppLocale(u"en")).get(u"zunoNoSitesBody"_s),
             u"Create a touchpoint on builder.example.test from a desktop browser, then come back here: "
             "the Cloud Drive is the folder that site lives in."_s);
    QCOMPARE(S(AppLocale(u"en")).get(u"zunoCustomDomainNote"_s),
             u"Custom domain — the free subdomain switch only applies to *.free.example.test addresses."_s);
    // Every language must keep both host strings verbatim, so a translation cannot change or drop
    // them.
    for (const QString &language : S::supportedLanguages()) {
        const S s{AppLocale(language)};
        QVERIFY2(s.get(u"zunoNoSitesBody"_s).contains(u"builder.example.test"_s), qPrintable(language));
        QVERIFY2(s.get(u"zunoCustomDomainNote"_s).contains(u"*.free.example.test"_s), qPrintable(language));
    }
}

// The rows are chosen for characters a lookup could mangle: apostrophes, blank lines, long dashes,
// a percent-wrapped constant and an unfilled %1.
void TestLocalization::englishTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << u"welcomeDontHaveAccount"_s << u"Don't have an account?"_s;
    QTest::newRow("sign in") << u"signin"_s << u"Sign In"_s;
    QTest::newRow("two keys, one text") << u"authSignUpTitle"_s << u"Sign Up"_s;
    QTest::newRow("line breaks") << u"zunoMoveSiteBody"_s
                                 << u"The site becomes {name}.\n\nFiles are copied to the new address and the drive "
                                    "credentials are reissued, so any agent or WebDAV client connected to {current} "
                                    "will have to be reconfigured."_s;
    QTest::newRow("dashes") << u"zunoConnectSubtitle"_s
                            << u"Bring your own agent — Claude Code, Antigravity, ChatGPT — and let it work on the files of {site}."_s;
    // %_NAME% must come back as written; placeholdersOf does not treat it as a marker either.
    QTest::newRow("percent constant") << u"zunoRuleI18nBody"_s
                                      << u"Copy lives in langs/*.lng as %_NAME% constants, one file per language."_s;
    // get returns the count text with %1 still unfilled.
    QTest::newRow("count") << u"zunoItemsCount"_s << u"%1 items"_s;
    // The singular has a key of its own, separate from the plural text.
    QTest::newRow("count one") << u"zunoItemsCountOne"_s << u"1 item"_s;
    QTest::newRow("upper case") << u"zunoFreeSubdomain"_s << u"FREE SUBDOMAIN"_s;
    QTest::newRow("logout") << u"settingsLogout"_s << u"Logout"_s;
    QTest::newRow("free plan") << u"zunoPlanSummaryFree"_s << u"To try it out"_s;
    QTest::newRow("home") << u"zunoHomeBreadcrumb"_s << u"Site root"_s;
    QTest::newRow("static body") << u"zunoRuleStaticBody"_s
                                 << u"HTML, CSS, JS, JSON, images and fonts. Server-side files (.php, .py, .sh) are blocked."_s;
    QTest::newRow("store") << u"zunoNoProducts"_s
                           << u"No products from the store — check App Store Connect and the Sandbox tester."_s;
}

void TestLocalization::englishTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Each row is looked up with a locale built from the bare code en.
    QCOMPARE(S(AppLocale(u"en")).get(key), text);
}

void TestLocalization::lookup_data()
{
    QTest::addColumn<AppLocale>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // A region with no entry of its own falls back to its language's texts, so pt-BR reads the pt
    // text.
    QTest::newRow("pt-BR") << AppLocale(u"pt", u"BR") << u"zunoCouldNotOpen"_s << u"Não foi possível abrir {url}"_s;
    // fromTag drops the script subtag, so this tag reads the plain zh text.
    QTest::newRow("zh-Hant-TW") << AppLocale::fromTag(u"zh-Hant-TW") << u"zunoItemsCount"_s << u"%1 项"_s;
    QTest::newRow("de-CH") << AppLocale(u"de", u"CH") << u"zunoCopied"_s << u"{what} kopiert"_s;
    QTest::newRow("ja") << AppLocale(u"ja") << u"zunoSubscribeTo"_s << u"{plan} を購読"_s;
    QTest::newRow("fi") << AppLocale(u"fi") << u"zunoUploadError"_s << u"Latausvirhe: {error}"_s;
    // An upper-case code is lowered before lookup, so FR reads the French text.
    QTest::newRow("upper-case code") << AppLocale(u"FR") << u"zunoDeleteConfirm"_s
                                     << u"Voulez-vous vraiment supprimer {name} ?"_s;
    // Placeholders come back as they are, not filled in.
    QTest::newRow("placeholder untouched") << AppLocale(u"en") << u"zunoCopied"_s << u"{what} copied"_s;
    // Languages outside the supported list read English, whether given as he, as the old code iw,
    // or as another unsupported code such as ko.
    QTest::newRow("he -> English") << AppLocale(u"he") << u"zunoRetry"_s << u"Retry"_s;
    QTest::newRow("iw -> English") << AppLocale(u"iw", u"IL") << u"zunoRetry"_s << u"Retry"_s;
    QTest::newRow("ko -> English") << AppLocale(u"ko", u"KR") << u"zunoCancel"_s << u"Cancel"_s;
    // A default-built AppLocale, with no language at all, also reads English.
    QTest::newRow("no language") << AppLocale() << u"zunoOpen"_s << u"Open"_s;
}

void TestLocalization::lookup()
{
    QFETCH(AppLocale, locale);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(S(locale).get(key), text);
}

void TestLocalization::unknownKeyIsEmptyEverywhere()
{
    // Two unsupported codes and an empty one are added to the supported languages, so the fallback
    // path is checked as well.
    QStringList languages = S::supportedLanguages();
    languages << u"ko"_s << u"he"_s << QString();
    for (const QString &language : languages) {
        const S s{AppLocale(language)};
        // An unknown key gives an empty string in every language, never English text or the key
        // itself.
        QCOMPARE(s.get(u"noSuchKey"_s), QString());
        QCOMPARE(s.get(QString()), QString());
        // Keys are case-sensitive.
        QCOMPARE(s.get(u"ZUNORETRY"_s), QString());
    }
}

void TestLocalization::canonicalLanguageCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("canonical");
    // Old codes map to current ones, for example iw to he and in to id.
    QTest::newRow("iw") << u"iw"_s << u"he"_s;
    QTest::newRow("in") << u"in"_s << u"id"_s;
    QTest::newRow("ji") << u"ji"_s << u"yi"_s;
    QTest::newRow("jw") << u"jw"_s << u"jv"_s;
    QTest::newRow("mo") << u"mo"_s << u"ro"_s;
    // Case is folded before the mapping, so IW also gives he.
    QTest::newRow("IW upper") << u"IW"_s << u"he"_s;
    // The mapping covers a three-letter code too.
    QTest::newRow("three letters") << u"drw"_s << u"prs"_s;
    QTest::newRow("current he") << u"he"_s << u"he"_s;
    QTest::newRow("supported de") << u"DE"_s << u"de"_s;
    // An empty code stays empty rather than turning into English.
    QTest::newRow("empty") << QString() << QString();
}

void TestLocalization::canonicalLanguageCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, canonical);
    // The static function and the AppLocale constructor must agree, so a code stored in an
    // AppLocale is already canonical.
    QCOMPARE(S::canonicalLanguageCode(code), canonical);
    QCOMPARE(AppLocale(code).languageCode, canonical);
}

void TestLocalization::qlocaleCanonicalisesToo()
{
    // QLocale knows four of the old codes (and not "jw", which AppLocale handles itself).
    QCOMPARE(AppLocale::fromQLocale(QLocale(u"iw"_s)).languageCode, u"he"_s);
    QCOMPARE(AppLocale::fromQLocale(QLocale(u"in"_s)).languageCode, u"id"_s);
    QCOMPARE(AppLocale::fromQLocale(QLocale(u"ji"_s)).languageCode, u"yi"_s);
    QCOMPARE(AppLocale::fromQLocale(QLocale(u"mo"_s)).languageCode, u"ro"_s);
    // fromQLocale splits out the language and the region, and the result must equal the
    // two-argument constructor.
    QCOMPARE(AppLocale::fromQLocale(QLocale(u"pt_BR"_s)), AppLocale(u"pt", u"BR"));
    // S also accepts a QLocale directly; an Austrian German locale reads the German texts.
    QCOMPARE(S(QLocale(u"de_AT"_s)).get(u"zunoCancel"_s), u"Abbrechen"_s);
    // The C locale names no supported language and reads English.
    QCOMPARE(S(QLocale::c()).get(u"zunoCancel"_s), u"Cancel"_s);
}

void TestLocalization::tags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<AppLocale>("locale");
    QTest::newRow("language") << u"de"_s << AppLocale(u"de");
    QTest::newRow("hyphen") << u"de-CH"_s << AppLocale(u"de", u"CH");
    // Either a hyphen or an underscore may separate the parts, and a lower-case region is
    // upper-cased: pt_br gives pt with BR.
    QTest::newRow("underscore") << u"pt_br"_s << AppLocale(u"pt", u"BR");
    QTest::newRow("script") << u"zh-Hant-TW"_s << AppLocale(u"zh", u"TW");
    // A numeric region such as 419 is dropped, and only the language is kept.
    QTest::newRow("numeric region") << u"es-419"_s << AppLocale(u"es");
    // The old language code is canonicalised while the region is kept.
    QTest::newRow("old code") << u"iw-IL"_s << AppLocale(u"he", u"IL");
    // An empty tag gives a default AppLocale.
    QTest::newRow("empty") << QString() << AppLocale();
}

void TestLocalization::tags()
{
    QFETCH(QString, tag);
    QFETCH(AppLocale, locale);
    QCOMPARE(AppLocale::fromTag(tag), locale);
}

void TestLocalization::ofFindsNearestScope()
{
    QObject root;
    // Only the root gets a scope; the two children have none, so a lookup from the leaf has to
    // climb two parents.
    root.setProperty(S::scopeProperty, QVariant::fromValue(QLocale(u"de_CH"_s)));
    QObject middle(&root);
    QObject leaf(&middle);
    QCOMPARE(S::of(&leaf).locale(), AppLocale(u"de", u"CH"));
    QCOMPARE(S::of(&leaf).get(u"zunoCancel"_s), u"Abbrechen"_s);
    // The object carrying the property counts as its own scope.
    QCOMPARE(S::of(&root).locale().languageCode, u"de"_s);

    // A scope on the middle object now hides the root's scope from the leaf, while the root still
    // reads its own German. A plain string is accepted as the scope value.
    middle.setProperty(S::scopeProperty, u"fr"_s);
    QCOMPARE(S::of(&leaf).get(u"zunoCancel"_s), u"Annuler"_s);
    QCOMPARE(S::of(&root).get(u"zunoCancel"_s), u"Abbrechen"_s);

    // An AppLocale wrapped in a QVariant is accepted as well.
    middle.setProperty(S::scopeProperty, QVariant::fromValue(AppLocale(u"ja")));
    QCOMPARE(S::of(&leaf).get(u"zunoCancel"_s), u"キャンセル"_s);

    // A value that names no locale is no scope: the search goes on upwards.
    middle.setProperty(S::scopeProperty, 42);
    // With an integer on the middle object, the search reaches the root again and finds de.
    QCOMPARE(S::of(&leaf).locale().languageCode, u"de"_s);
}

void TestLocalization::ofFallsBackToCurrentThenEnglish()
{
    QObject lone;
    // With no object and no current locale set, English is used.
    QCOMPARE(S::of(nullptr).locale(), AppLocale(u"en"));
    QCOMPARE(S::of(&lone).get(u"zunoRetry"_s), u"Retry"_s);

    // setCurrent changes state shared by every later call; from here on, an object without a scope
    // reads Italian.
    S::setCurrent(AppLocale(u"it"));
    QCOMPARE(S::of(&lone).get(u"zunoRetry"_s), u"Riprova"_s);
    QCOMPARE(S::of(nullptr).get(u"zunoRetry"_s), u"Riprova"_s);
    QObject scoped;
    scoped.setProperty(S::scopeProperty, u"es"_s);
    // A scope on the object still beats the current locale.
    QCOMPARE(S::of(&scoped).get(u"zunoRetry"_s), u"Reintentar"_s);

    // Clearing the current locale brings back the English fallback. It also keeps the Italian
    // setting from carrying into the test functions that run after this one.
    S::setCurrent(std::nullopt);
    QCOMPARE(S::of(&lone).get(u"zunoRetry"_s), u"Retry"_s);
}

void TestLocalization::delegate()
{
    const SDelegate delegate;
    for (const QString &language : S::supportedLanguages()) {
        QVERIFY(delegate.isSupported(AppLocale(language)));
        // With an arbitrary region added, each language stays supported, and load keeps that
        // region in the locale it returns.
        QCOMPARE(delegate.load(AppLocale(language, u"XX")).locale(), AppLocale(language, u"XX"));
    }
    QVERIFY(delegate.isSupported(AppLocale(u"pt", u"BR")));
    // A QLocale that carries a script is accepted as well.
    QVERIFY(delegate.isSupported(QLocale(u"zh_Hant_TW"_s)));
    // he is unsupported under both its codes, as are ko, an empty locale and the C locale.
    QVERIFY(!delegate.isSupported(AppLocale(u"he")));
    QVERIFY(!delegate.isSupported(AppLocale(u"iw")));
    QVERIFY(!delegate.isSupported(AppLocale(u"ko")));
    QVERIFY(!delegate.isSupported(AppLocale()));
    QVERIFY(!delegate.isSupported(QLocale::c()));
    // Two freshly built delegates need no reload.
    QVERIFY(!delegate.shouldReload(SDelegate()));
    // The supported list has a fixed order, with en first.
    QCOMPARE(S::supportedLanguages(),
             QStringList({u"en"_s, u"it"_s, u"de"_s, u"fr"_s, u"es"_s, u"pt"_s, u"zh"_s, u"ja"_s, u"fi"_s}));
}

void TestLocalization::resolve_data()
{
    QTest::addColumn<std::optional<AppLocale>>("requested");
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<AppLocale>("resolved");
    const QStringList korean = {u"ko-KR"_s, u"ko"_s};
    // A supported requested locale wins over the system list, and only its language is kept: de-AT
    // resolves to de.
    QTest::newRow("requested wins over system") << std::optional(AppLocale(u"de", u"AT")) << QStringList{u"fr-FR"_s}
                                                << AppLocale(u"de");
    // An unsupported request goes straight to English. The system list is not consulted, even
    // though it holds a supported French.
    QTest::newRow("requested unsupported") << std::optional(AppLocale(u"ko")) << QStringList{u"fr-FR"_s}
                                           << AppLocale(u"en");
    // With nothing requested, the system list is walked in order: ko-KR is skipped, and fr-CA
    // resolves to fr before the later it entry is reached.
    QTest::newRow("system first supported") << std::optional<AppLocale>() << QStringList{u"ko-KR"_s, u"fr-CA"_s, u"it"_s}
                                            << AppLocale(u"fr");
    QTest::newRow("system Brazilian") << std::optional<AppLocale>() << QStringList{u"pt-BR"_s, u"pt"_s} << AppLocale(u"pt");
    QTest::newRow("system Traditional Chinese") << std::optional<AppLocale>() << QStringList{u"zh-Hant-TW"_s}
                                                << AppLocale(u"zh");
    // iw-IL is canonicalised to he, which is unsupported, so the result is English.
    QTest::newRow("system Hebrew, old code") << std::optional<AppLocale>() << QStringList{u"iw-IL"_s} << AppLocale(u"en");
    QTest::newRow("system none supported") << std::optional<AppLocale>() << korean << AppLocale(u"en");
    // An empty system list also gives English.
    QTest::newRow("system empty") << std::optional<AppLocale>() << QStringList() << AppLocale(u"en");
}

void TestLocalization::resolve()
{
    QFETCH(std::optional<AppLocale>, requested);
    QFETCH(QStringList, system);
    QFETCH(AppLocale, resolved);
    // resolve is static and is called without any delegate instance.
    QCOMPARE(SDelegate::resolve(requested, system), resolved);
}

// Runs with no GUI application object, since nothing in these tests creates widgets.
QTEST_GUILESS_MAIN(TestLocalization)
#include "tst_localization.moc"
