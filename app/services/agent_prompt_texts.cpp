/*
 * Lists the nine language sets and picks one by exact, case-sensitive code match, so a code like
 * "de_DE" or "DE" gets English.
 */
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

std::span<const Language *const> all()
{
    static const std::array<const Language *, 9> languages{
        &english(), &italian(), &german(), &french(), &spanish(), &portuguese(), &chinese(), &japanese(), &finnish(),
    };
    return languages;
}

const Language &of(const QString &code)
{
    for (const Language *language : all())
        if (code == text(language->code))
            return *language;
    return english();
}

} // namespace AgentPromptTexts
