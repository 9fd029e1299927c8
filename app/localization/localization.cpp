/*
 * Turns locale tags and QLocale values into AppLocale, finds translated texts for them, and works
 * out which supported language to use. Each language's texts are built from the translation
 * entries the first time they are needed, with two edition placeholders filled in, and kept for
 * the life of the process. S wraps one locale's table and falls back to English for each missing
 * key. S::of takes the locale from the nearest object that carries the scope property, then from
 * the process-wide current locale, then English.
 */
#include "localization/localization.h"

#include "localization/translation_table.h"
#include "services/app_config.h"

#include <QObject>
#include <QVariant>

#include <array>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Deprecated language subtags of the IANA Language Subtag Registry and their preferred values.
// None of them, old or new, is a language of the table; they matter for falling back correctly.
constexpr std::pair<std::u16string_view, std::u16string_view> deprecatedLanguages[] = {
    {u"in", u"id"},   {u"iw", u"he"},   {u"ji", u"yi"},   {u"jw", u"jv"},   {u"mo", u"ro"},
    {u"aam", u"aas"}, {u"adp", u"dz"},  {u"aue", u"ktz"}, {u"ayx", u"nun"}, {u"bjd", u"drl"},
    {u"ccq", u"rki"}, {u"cjr", u"mom"}, {u"cka", u"cmr"}, {u"cmk", u"xch"}, {u"drh", u"khk"},
    {u"drw", u"prs"}, {u"gav", u"dev"}, {u"hrr", u"jal"}, {u"ibi", u"opa"}, {u"kgh", u"kml"},
    {u"koj", u"kwv"}, {u"krm", u"bmf"}, {u"ktr", u"dtp"}, {u"kvs", u"gdj"}, {u"kwq", u"yam"},
    {u"kxe", u"tvd"}, {u"kzj", u"dtp"}, {u"kzt", u"dtp"}, {u"lii", u"raq"}, {u"lmm", u"rmx"},
    {u"meg", u"cir"}, {u"mst", u"mry"}, {u"mwj", u"vaj"}, {u"myt", u"mry"}, {u"nad", u"xny"},
    {u"nnx", u"ngv"}, {u"nts", u"pij"}, {u"oun", u"vaj"}, {u"pcr", u"adx"}, {u"pmc", u"huw"},
    {u"pmu", u"phr"}, {u"ppa", u"bfy"}, {u"ppr", u"lcq"}, {u"pry", u"prt"}, {u"puz", u"pub"},
    {u"sca", u"hle"}, {u"tdu", u"dtp"}, {u"thc", u"tpo"}, {u"thx", u"oyb"}, {u"tie", u"ras"},
    {u"tkk", u"twm"}, {u"tlw", u"weo"}, {u"tmp", u"tyj"}, {u"tne", u"kak"}, {u"tnf", u"prs"},
    {u"tsf", u"taj"}, {u"uok", u"ema"}, {u"xba", u"cax"}, {u"xia", u"acn"}, {u"xkh", u"waw"},
    {u"xsj", u"suj"}, {u"ybd", u"rki"}, {u"yma", u"lrr"}, {u"ymt", u"mtm"}, {u"yos", u"zom"},
    {u"yuu", u"yug"},
};

// QString copies the UTF-16 data, so the result outlives the view. No terminator is needed.
QString fromView(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

std::optional<AppLocale> &currentLocale()
{
    static std::optional<AppLocale> locale;
    return locale;
}

// Accepts the property as an AppLocale, a QLocale or a tag string. A string with an empty language
// part, or any other type, gives none, so S::of keeps searching the parents.
std::optional<AppLocale> localeFromProperty(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<AppLocale>())
        return value.value<AppLocale>();
    if (value.metaType() == QMetaType::fromType<QLocale>())
        return AppLocale::fromQLocale(value.value<QLocale>());
    if (value.metaType() == QMetaType::fromType<QString>()) {
        const AppLocale locale = AppLocale::fromTag(value.toString());
        if (!locale.languageCode.isEmpty())
            return locale;
    }
    return std::nullopt;
}

} // namespace

namespace l10n {

namespace {

using Entries = std::span<const TranslationEntry> (*)();

constexpr std::pair<std::u16string_view, Entries> languages[] = {
    {u"en", entriesEn}, {u"it", entriesIt}, {u"de", entriesDe}, {u"fr", entriesFr}, {u"es", entriesEs},
    {u"pt", entriesPt}, {u"zh", entriesZh}, {u"ja", entriesJa}, {u"fi", entriesFi},
};

Texts build(Entries entries)
{
    // Two texts name settings of the edition; they are filled in here, in every language, as the
    // settings read when the first language was built.
    static const QString siteBuilderHost = AppConfig::siteBuilderHost();
    static const QString freeSubdomainPattern = AppConfig::freeSubdomainPattern();
    Texts texts;
    const std::span<const TranslationEntry> list = entries();
    texts.reserve(qsizetype(list.size()));
    // insert overwrites, so when two entries share a key the later one wins.
    for (const TranslationEntry &entry : list) {
        QString text = fromView(entry.text);
        text.replace(u"@siteBuilderHost@"_s, siteBuilderHost);
        text.replace(u"@freeSubdomainPattern@"_s, freeSubdomainPattern);
        texts.insert(fromView(entry.key), text);
    }
    return texts;
}

} // namespace

const QHash<QString, Texts> &table()
{
    // Builds every language through textsOf so that both share one cache. It cannot be null here,
    // because each code comes from the same languages array.
    static const QHash<QString, Texts> built = [] {
        QHash<QString, Texts> out;
        for (const auto &language : languages) {
            const QString code = fromView(language.first);
            out.insert(code, *textsOf(code));
        }
        return out;
    }();
    return built;
}

const Texts *textsOf(const QString &languageCode)
{
    // Each language is built when first asked for: a start needs one or two of them.
    static std::array<std::optional<Texts>, std::size(languages)> built;
    for (std::size_t i = 0; i < std::size(languages); ++i) {
        // An exact, case-sensitive match. An unknown or empty code falls through to nullptr.
        if (languageCode != QStringView(languages[i].first))
            continue;
        if (!built[i])
            built[i] = build(languages[i].second);
        return &*built[i];
    }
    return nullptr;
}

} // namespace l10n

// The language is trimmed, lower-cased and has deprecated codes replaced. The country is only
// upper-cased.
AppLocale::AppLocale(QStringView language, QStringView country)
    : languageCode(S::canonicalLanguageCode(language)), countryCode(country.toString().toUpper())
{
}

// Example: " zh-Hant-TW " becomes "zh_Hant_TW", the four-letter "Hant" is skipped, and "TW"
// becomes the country, giving zh_TW. For "en-419" there is no country, because "419" is not two
// letters.
AppLocale AppLocale::fromTag(QStringView tag)
{
    QString normalised = tag.trimmed().toString();
    normalised.replace(u'-', u'_');
    const QStringList parts = normalised.split(u'_');
    qsizetype next = 1;
    if (next < parts.size() && parts[next].size() == 4) // a script such as "Hant"
        ++next;
    const QString country = next < parts.size() && parts[next].size() == 2 ? parts[next] : QString();
    return AppLocale(parts.value(0), country);
}

AppLocale AppLocale::fromQLocale(const QLocale &locale)
{
    // C and AnyLanguage give a default-constructed AppLocale instead of a code.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return AppLocale();
    const QString country = locale.territory() == QLocale::AnyTerritory
                                ? QString()
                                : QLocale::territoryToCode(locale.territory());
    return AppLocale(QLocale::languageToCode(locale.language()), country);
}

QLocale AppLocale::toQLocale() const
{
    return QLocale(name());
}

QString AppLocale::name() const
{
    return hasCountry() ? languageCode + u'_' + countryCode : languageCode;
}

// _texts is null for a language without a table, and get() then answers every key from English.
S::S(const AppLocale &locale) : _locale(locale), _texts(l10n::textsOf(locale.languageCode)) {}

S::S(const QLocale &locale) : S(AppLocale::fromQLocale(locale)) {}

// Lookup order: the locale's own table, then English, then an empty string. For example, a key
// missing from the Finnish table comes back in English.
QString S::get(const QString &key) const
{
    if (_texts) {
        const auto it = _texts->constFind(key);
        if (it != _texts->cend())
            return it.value();
    }
    if (const l10n::Texts *english = l10n::textsOf(u"en"_s))
        return english->value(key);
    return QString();
}

// Walks up from context through its parents. The first property that parses into a locale wins,
// and one that does not parse is skipped instead of ending the search.
S S::of(const QObject *context)
{
    for (const QObject *object = context; object; object = object->parent()) {
        const QVariant value = object->property(scopeProperty);
        if (!value.isValid())
            continue;
        if (const std::optional<AppLocale> locale = localeFromProperty(value))
            return S(*locale);
    }
    if (const std::optional<AppLocale> &locale = currentLocale())
        return S(*locale);
    return S(AppLocale(u"en"));
}

void S::setCurrent(std::optional<AppLocale> locale)
{
    currentLocale() = std::move(locale);
}

std::optional<AppLocale> S::current()
{
    return currentLocale();
}

const QStringList &S::supportedLanguages()
{
    static const QStringList languages = {u"en"_s, u"it"_s, u"de"_s, u"fr"_s, u"es"_s,
                                          u"pt"_s, u"zh"_s, u"ja"_s, u"fi"_s};
    return languages;
}

// Surrounding spaces and case are ignored, so " IN " gives "id". Codes not in the table come back
// lower-cased.
QString S::canonicalLanguageCode(QStringView code)
{
    const QString lower = code.trimmed().toString().toLower();
    for (const auto &[deprecated, preferred] : deprecatedLanguages) {
        if (QStringView(deprecated) == lower)
            return fromView(preferred);
    }
    return lower;
}

bool SDelegate::isSupported(const AppLocale &locale) const
{
    return S::supportedLanguages().contains(S::canonicalLanguageCode(locale.languageCode));
}

// A requested locale decides on its own: if it is unsupported, the result is the first supported
// language and the preferred list is never tried. Otherwise the first preferred tag with a
// supported language wins, without its country. For example, ["ko-KR", "de-AT"] gives de.
AppLocale SDelegate::resolve(const std::optional<AppLocale> &requested, const QStringList &preferredLanguages)
{
    const QStringList &supported = S::supportedLanguages();
    const auto match = [&](const AppLocale &locale) -> std::optional<AppLocale> {
        if (supported.contains(locale.languageCode))
            return AppLocale(locale.languageCode);
        return std::nullopt;
    };
    if (requested)
        return match(*requested).value_or(AppLocale(supported.first()));
    for (const QString &tag : preferredLanguages) {
        if (const std::optional<AppLocale> found = match(AppLocale::fromTag(tag)))
            return *found;
    }
    return AppLocale(supported.first());
}
