#pragma once

#include <QString>

#include <optional>

// The instruction text a merchant pastes into an AI agent so that it can work on a site's Cloud
// Drive and keeps to the platform's rules. Pure: no state, no network, no storage.
class AgentPrompt
{
public:
    // localPath given and not empty: the prompt describes that local folder instead of the WebDAV
    // connection. token given and not empty: it is written into the prompt.
    static QString build(const QString &site, const QString &lang, const QString &remotePath, const QString &title,
                         const QString &username, const std::optional<QString> &localPath = std::nullopt,
                         const std::optional<QString> &token = std::nullopt);
};
