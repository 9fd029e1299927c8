/*
 * Holds the singleton's requested locale, which init fills from the feed settings through _parse;
 * the signal fires only when a locale results.
 */
#include "services/locale_store.h"

#include "services/feed_settings_store.h"

using namespace Qt::StringLiterals;

LocaleStore &LocaleStore::instance()
{
    static LocaleStore store;
    return store;
}

QCoro::Task<void> LocaleStore::init()
{
    const FeedSettings settings = co_await FeedSettingsStore::read();
    _locale = _parse(settings.locale);
    if (_locale)
        Q_EMIT changed();
}

std::optional<AppLocale> LocaleStore::_parse(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Both separators become '_', so "de-at" splits into "de" and "at".
    trimmed.replace(u'-', u'_');
    const QStringList parts = trimmed.split(u'_');
    const QString language = parts.first().toLower();
    if (!S::supportedLanguages().contains(language))
        return std::nullopt;
    if (parts.size() > 1) {
        const QString country = parts[1].trimmed();
        // A region code of another length, such as "419", leaves only the language.
        if (country.size() == 2)
            return AppLocale(language, country.toUpper());
    }
    return AppLocale(language);
}
