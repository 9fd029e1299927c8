#include "services/agent_prompt.h"

// Placeholder until the prompt builder lands.
QString AgentPrompt::build(const QString &, const QString &, const QString &, const QString &, const QString &,
                           const std::optional<QString> &, const std::optional<QString> &)
{
    return {};
}
