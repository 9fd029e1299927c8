#include "services/agent_prompt.h"

#include "services/agent_prompt_texts.h"
#include "services/app_config.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The lines joined by one line break each, with the default WebDAV address in line 5.
QString templateText(const AgentPromptTexts::Language &texts)
{
    QStringList lines;
    lines.reserve(qsizetype(texts.templateLines.size()));
    for (const std::u16string_view line : texts.templateLines)
        lines << AgentPromptTexts::text(line);
    QString joined = lines.join(u'\n');
    joined.replace(AgentPromptTexts::text(AgentPromptTexts::webdavUrlMarker), AppConfig::defaultWebdavUrl());
    return joined;
}

// Puts section in the place of the first stretch from "## 1." up to (not including) the next "## 2.".
void replaceSectionOne(QString &prompt, const QString &section)
{
    const QString first = u"## 1."_s;
    const qsizetype start = prompt.indexOf(first);
    if (start < 0)
        return;
    const qsizetype end = prompt.indexOf(u"## 2."_s, start + first.size());
    if (end < 0)
        return;
    prompt.replace(start, end - start, section);
}

} // namespace

QString AgentPrompt::build(const QString &site, const QString &lang, const QString &remotePath, const QString &title,
                           const QString &username, const std::optional<QString> &localPath,
                           const std::optional<QString> &token)
{
    const AgentPromptTexts::Language &texts = AgentPromptTexts::of(lang);
    const QString path = remotePath.isEmpty() ? u"sites/"_s + username + u'/' : remotePath;
    const bool hasToken = token && !token->isEmpty();

    QString prompt = templateText(texts);
    // A local folder needs no credentials: its section replaces the whole WebDAV section.
    if (localPath && !localPath->isEmpty()) {
        QString section = AgentPromptTexts::text(texts.localSection);
        section.replace(u"{localPath}"_s, *localPath);
        replaceSectionOne(prompt, section);
    }

    // In this order, each on the result of the one before.
    prompt.replace(u"{title}"_s, title);
    prompt.replace(u"{site}"_s, site.isEmpty() ? username : site);
    prompt.replace(u"{path}"_s, path);
    prompt.replace(u"{username}"_s, username);
    prompt.replace(u"{token}"_s, hasToken ? *token : AgentPromptTexts::text(texts.missingToken));
    prompt.replace(u"{tokenNote}"_s, AgentPromptTexts::text(hasToken ? texts.tokenNoteWithToken : texts.tokenNoteWithoutToken));
    return prompt;
}
