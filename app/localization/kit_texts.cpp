/*
 * Answers only "Show" and "Hide" in the tk::TextField context. Every other lookup returns empty,
 * so Qt goes on to its other installed translators.
 */
#include "localization/kit_texts.h"

#include <cstring>

QString KitTexts::translate(const char *context, const char *sourceText, const char *, int) const
{
    if (!context || !sourceText || std::strcmp(context, "tk::TextField") != 0)
        return {};
    if (std::strcmp(sourceText, "Show") == 0)
        return _s.get(QStringLiteral("zunoShow"));
    if (std::strcmp(sourceText, "Hide") == 0)
        return _s.get(QStringLiteral("zunoHide"));
    return {};
}
