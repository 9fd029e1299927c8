/*
 * Gathers what the platform says about locales (the region of each preferred UI language, the
 * current territory code and the locale name), or hands back whatever a test has installed.
 * regionOf splits a name on "-" and "_" and returns the first subtag after the language that looks
 * like a region.
 */
#include "utils/platform_locales.h"

#include <QLocale>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// A function-local static, made on first use and shared by current and setForTesting.
std::optional<PlatformLocales> &testLocales()
{
    static std::optional<PlatformLocales> locales;
    return locales;
}

bool isAsciiLetters(const QString &text)
{
    for (const QChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    // The loop passes on empty text, so emptiness is refused here.
    return !text.isEmpty();
}

bool isAsciiDigits(const QString &text)
{
    for (const QChar c : text)
        if (!(c >= u'0' && c <= u'9'))
            return false;
    return !text.isEmpty();
}

} // namespace

QString PlatformLocales::regionOf(const QString &localeName)
{
    // Encoding and modifier ("de_DE.UTF-8@euro") are no part of the name.
    const QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    static const QRegularExpression separators(u"[-_]"_s);
    const QStringList parts = name.split(separators);
    // Index 0 is the language. For "zh-Hans-CN", "Hans" is skipped at index 1 and "CN" is
    // returned; "es-419" gives "419".
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        if (i == 1 && part.size() == 4 && isAsciiLetters(part))
            continue; // a script such as "Hans"
        if ((part.size() == 2 && isAsciiLetters(part)) || (part.size() == 3 && isAsciiDigits(part)))
            return part.toUpper();
        // Any other subtag ends the search: "de-1996" has four digits, so the result is empty.
        break;
    }
    return QString();
}

PlatformLocales PlatformLocales::system()
{
    const QLocale locale = QLocale::system();
    PlatformLocales locales;
    for (const QString &language : locale.uiLanguages())
        locales.preferredCountryCodes << regionOf(language);
    // AnyTerritory leaves the code empty.
    if (locale.territory() != QLocale::AnyTerritory)
        locales.currentCountryCode = QLocale::territoryToCode(locale.territory());
    // Always set from the system; a none comes only from a test.
    locales.localeName = locale.name();
    return locales;
}

PlatformLocales PlatformLocales::current()
{
    if (const std::optional<PlatformLocales> &set = testLocales())
        return *set;
    return system();
}

void PlatformLocales::setForTesting(std::optional<PlatformLocales> locales)
{
    testLocales() = std::move(locales);
}
