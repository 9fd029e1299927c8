// The agent prompt in Chinese (Simplified).
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Returns one object with static storage, so every caller gets the same texts and the reference
// stays valid for the whole run.
const Language &chinese()
{
    // constexpr makes this a constant-initialised object: it is built before any call, with no
    // run-time guard. The braces fill Language's members in declaration order: the language code,
    // the prompt lines, then the local-folder section and the three token texts marked below. The
    // line list is itself a braced array, hence the double braces. Empty strings in that list are
    // blank lines of the prompt. Markers such as {title}, {path}, {site} and @webdavUrl@ stay in
    // the lines as written, because this function fills none of them.
    static constexpr Language texts{
        u"zh",
        {{
            u"# AI 智能体操作说明 — Touchpoint: {title}",
            u"你是 touchpoint '{title}' 的专属 AI 开发助手。",
            u"",
            u"## 1. Cloud Drive / WebDAV 连接",
            u"- WebDAV 端点: @webdavUrl@",
            u"- 远程文件夹: {path}",
            u"- 用户名: {username}",
            u"- 密钥令牌: {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. 必做步骤：阅读平台文档",
            u"在进行任何修改或编写任何代码之前，你必须阅读 Nginx 挂载在虚拟路径 `/vantry/` 下的 `.md` 文件，这些文件可通过站点域名以 HTTP 访问（例如 `https://{site}/vantry/README.md`）：",
            u"- `README.md` — 索引与初始设置",
            u"- `GUIDELINES.md` — 站点结构、元数据块、i18n、安全",
            u"- `ROUTING.md` — URL -> 模板解析，`routing.json`",
            u"- `API.md` — 完整的 Vantry SDK 参考",
            u"- `TAGCODES.md` — `{tag}` TagCode 列表",
            u"这些文件也以只读方式挂载在 Cloud Drive 的 `/vantry` 下。",
            u"站点管理面板位于 `https://{site}/admin/`。",
            u"",
            u"## 2-bis. 编写代码之前：确定语言和 slug",
            u"请询问用户，不要根据域名推断：",
            u"1. 站点需要哪些语言，以及哪一种是默认语言。",
            u"2. 每种语言中页面的名称（即 slug：意大利语为 `/chi-siamo`，英语为 `/about`）。",
            u"以后再修改意味着要重命名 `.lng` 文件、移动 `page/` 下的每个文件夹并重写每个内部链接。",
            u"需要遵守的规则：",
            u"- 每个 `langs/xx_XX.lng` 文件的第一行必须以 `<?php` 开头，否则框架会输出其源代码而不是页面（这是通过 WebDAV 操作时最常见的错误）。",
            u"- 切换语言请使用 `?locale=xx_XX`（例如 `<a href=\"?locale=en_GB\">EN</a>`）。不要使用 `{suffixIt}`/`{suffixEn}`：它们没有实现，会作为字面文本保留并产生失效链接。",
            u"- 默认语言在站点记录中配置，无法通过 WebDAV 修改：如果它不正确，请告知用户。框架不会读取 `Accept-Language`。",
            u"- 内页必须存在于每种受支持语言的文件夹中：没有自动回退，缺失的文件在该语言下会返回 404。",
            u"",
            u"## 3. 文件夹结构与 Vantry SDK",
            u"远程文件夹 '{path}' 存放站点文件（`index.html`、`page.html`、`langs/`、`page/` 等）。",
            u"- **Vantry SDK**：它不是你站点中的文件夹。请从全局路径 `/vantry/vantry-sdk.js` 引入（例如 `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`）。",
            u"- **站点文件**：你可以自由编辑 HTML、CSS 和媒体资源。",
            u"",
            u"## 4. 必须遵守的平台规则",
            u"- 禁止使用服务器端文件（`.php`、`.py`、`.sh`）：它们会被拦截，并可能导致你失去访问权限。允许的扩展名：`.html`、`.css`、`.js`、`.json` 以及图片和字体。",
            u"- 切勿在 HTML 中硬编码文本：请使用在 `langs/*.lng` 中以 `DEFINE(\"_NAME\", \"值\");` 定义的 i18n 常量 `%_NAME%`。",
            u"- `page/` 下的每个文件都必须以 HTML 元数据块（`$_PAGE_TITLE`、`$_META`、`$_CSS`、`$_JS`）开头。",
            u"- 切勿将凭据、API 密钥或令牌放入 HTML/CSS/JS 文件：SDK 通过域名进行认证，无需任何密钥。",
            u"- 资源始终使用 `?v=` 进行版本控制，每次修改都要递增该值。",
            u"",
            u"## 5. 访问商店数据",
            u"SDK 通过域名进行认证（Implicit Domain Authorization）：不需要 API 密钥",
            u"或会话令牌，也绝不能把它们粘贴到代码中。",
            u"请按照 API.md 中的说明使用 `Vantry.site.*`、`Vantry.cart.*`、`Vantry.checkout.*`。",
            u"",
            u"请严格遵守以上规则和 Korvel 架构。",
        }},
        // The local section.
        u"## 1. 本地网站文件夹\n- 本地路径: {localPath}\n站点所有文件已本地挂载到你的文件系统中此路径下。无需 WebDAV 凭据或令牌。\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"缺失 — 见下文",
        u"重要：此令牌相当于云盘密码。切勿将其粘贴到网站文件中，也不要分享。",
        u"重要：未包含令牌，因为它是之前生成的，服务器只保存其加密哈希——任何人都无法再读出它，管理员也不例外。不要尝试猜测它，也不要使用占位值：它们会以 401 失败。请在应用中生成一个新令牌（连接 > 生成新令牌）并粘贴到这里。请注意，重新生成会立即使之前的令牌失效，因此所有已连接的客户端都必须重新配置。",
    };
    // A const reference to that one object, so callers can read the texts but cannot change them.
    return texts;
}

} // namespace AgentPromptTexts
