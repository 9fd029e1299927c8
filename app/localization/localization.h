#pragma once

#include <QHash>
#include <QLocale>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

class QObject;

namespace l10n {
using Texts = QHash<QString, QString>;
} // namespace l10n

// A locale as the app speaks of it: a language code and, optionally, a country code. Unlike
// QLocale it keeps "no country" apart from the language's default country ("de" is not "de_DE").
struct AppLocale
{
    AppLocale() = default;
    // The language is stored in its canonical form (lower case, deprecated codes replaced), the
    // country upper-cased; an empty country means none.
    explicit AppLocale(QStringView language, QStringView country = {});

    // From a tag such as "de", "de-CH", "pt_BR", "zh-Hant-TW" or "es-419": the language and a
    // two-letter country when one follows (a script part is skipped, a numeric region dropped).
    static AppLocale fromTag(QStringView tag);
    static AppLocale fromQLocale(const QLocale &locale);

    QLocale toQLocale() const;
    QString name() const; // "de_CH", or "de" without a country
    bool hasCountry() const { return !countryCode.isEmpty(); }

    friend bool operator==(const AppLocale &, const AppLocale &) = default;

    QString languageCode;
    QString countryCode;
};
Q_DECLARE_METATYPE(AppLocale)

// The texts of the app's screens in the language of one locale. Immutable and cheap to copy.
class S
{
public:
    explicit S(const AppLocale &locale);
    explicit S(const QLocale &locale);

    const AppLocale &locale() const { return _locale; }

    // The text of key in this language, else in English, else "". Placeholders are left as they are.
    QString get(const QString &key) const;

    // The S of the nearest localisation scope at or above context: the first object in the
    // parent chain that carries the property scopeProperty (a QLocale, an AppLocale or a locale
    // tag); else the application-wide locale set with setCurrent; else English. Never fails.
    static S of(const QObject *context);

    static constexpr const char *scopeProperty = "vantryLocale";

    // The application-wide locale that S::of falls back to; set by the root view.
    static void setCurrent(std::optional<AppLocale> locale);
    static std::optional<AppLocale> current();

    // The languages of the table, in the app's order: en, it, de, fr, es, pt, zh, ja, fi.
    static const QStringList &supportedLanguages();

    // The preferred form of a language code: lower case, deprecated subtags of the IANA
    // registry replaced by their preferred values ("iw" -> "he", "in" -> "id", "mo" -> "ro", ...).
    static QString canonicalLanguageCode(QStringView code);

private:
    AppLocale _locale;
    const l10n::Texts *_texts = nullptr;
};

// Plugs S into the root view: which locales it serves and how a locale is chosen.
class SDelegate
{
public:
    bool isSupported(const AppLocale &locale) const;
    bool isSupported(const QLocale &locale) const { return isSupported(AppLocale::fromQLocale(locale)); }

    // Completes at once: the table is in memory.
    S load(const AppLocale &locale) const { return S(locale); }
    S load(const QLocale &locale) const { return S(locale); }

    // A new delegate never forces a reload; a new S is made only when the locale changes.
    bool shouldReload(const SDelegate &) const { return false; }

    // The locale the app runs in: the requested locale when there is one, otherwise the first of
    // the system's preferred UI languages (QLocale::system().uiLanguages()) that the table has;
    // matched by language alone and given without a country, English when nothing matches.
    static AppLocale resolve(const std::optional<AppLocale> &requested, const QStringList &preferredLanguages);
};
