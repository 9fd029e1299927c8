#pragma once

#include <QString>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The agent prompt's constant texts, one set per language. Every template has the same 50 lines as
// the English one: the same empty lines, headings, placeholders, file names and code samples.
namespace AgentPromptTexts {

inline constexpr std::size_t templateLineCount = 50;

// Stands in line 5 of every template for the default WebDAV address, filled from the settings.
inline constexpr std::u16string_view webdavUrlMarker = u"@webdavUrl@";

struct Language
{
    std::u16string_view code;
    std::array<std::u16string_view, templateLineCount> templateLines;
    std::u16string_view localSection; // takes the place of section 1 for a local folder; ends in two line breaks
    std::u16string_view missingToken;
    std::u16string_view tokenNoteWithToken;
    std::u16string_view tokenNoteWithoutToken;
};

const Language &english();
const Language &italian();
const Language &german();
const Language &french();
const Language &spanish();
const Language &portuguese();
const Language &chinese();
const Language &japanese();
const Language &finnish();

// The nine languages: en, it, de, fr, es, pt, zh, ja, fi.
std::span<const Language *const> all();

// The texts of a language code; English for any code other than the nine.
const Language &of(const QString &code);

inline QString text(std::u16string_view view)
{
    return QString(reinterpret_cast<const QChar *>(view.data()), qsizetype(view.size()));
}

} // namespace AgentPromptTexts
