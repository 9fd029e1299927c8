#pragma once

#include <QHash>
#include <QString>

#include <span>
#include <string_view>

// The constant translation table: one list of entries per language, compiled in, and the lookup
// structure built from them once per process.
namespace l10n {

struct TranslationEntry
{
    std::u16string_view key;
    std::u16string_view text;
};

std::span<const TranslationEntry> entriesEn();
std::span<const TranslationEntry> entriesIt();
std::span<const TranslationEntry> entriesDe();
std::span<const TranslationEntry> entriesFr();
std::span<const TranslationEntry> entriesEs();
std::span<const TranslationEntry> entriesPt();
std::span<const TranslationEntry> entriesZh();
std::span<const TranslationEntry> entriesJa();
std::span<const TranslationEntry> entriesFi();

using Texts = QHash<QString, QString>;

// Language code -> key -> text, with the settings-composed texts filled in. Built at first use
// (so the settings are read then) and constant afterwards.
const QHash<QString, Texts> &table();

// The texts of one language, or nullptr when the table has no such language; each language is
// built at its first use, with the settings read at the first use of any.
const Texts *textsOf(const QString &languageCode);

} // namespace l10n
