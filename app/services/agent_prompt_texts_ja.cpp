// The agent prompt in Japanese.
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Returns the Japanese prompt table as a reference to a constant that is built at compile time.
// Every call yields the same object and does no work. The tag "ja" is stored inside the table
// rather than passed in by the caller.
const Language &japanese()
{
    // static constexpr gives constant initialization, so there is no first-call setup or guard,
    // and every field must be a constant expression. Field order follows the aggregate: the tag,
    // the prompt lines, the local section, then the three token strings. The Japanese lines use
    // full-width parentheses and punctuation around examples, while placeholders such as {title},
    // {path}, {token} and {tokenNote}, and the code spans, stay ASCII. The u"" literals store
    // UTF-16, and every character here lies in the Basic Multilingual Plane, so each takes one
    // char16_t unit.
    static constexpr Language texts{
        u"ja",
        {{
            u"# AI エージェント作業指示 — Touchpoint: {title}",
            u"あなたは touchpoint '{title}' 専任の AI 開発アシスタントです。",
            u"",
            u"## 1. Cloud Drive / WebDAV 接続",
            u"- WebDAV エンドポイント: @webdavUrl@",
            u"- リモートフォルダ: {path}",
            u"- ユーザー名: {username}",
            u"- シークレットトークン: {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. 必須手順: プラットフォームのドキュメントを読む",
            u"変更を加えたりコードを書いたりする前に、Nginx が仮想パス `/vantry/` にマウントしている `.md` ファイルを必ず読んでください。これらはサイトのドメイン上で HTTP でアクセスできます（例: `https://{site}/vantry/README.md`）:",
            u"- `README.md` — 目次と初期設定",
            u"- `GUIDELINES.md` — サイト構成、メタデータブロック、i18n、セキュリティ",
            u"- `ROUTING.md` — URL -> テンプレートの解決、`routing.json`",
            u"- `API.md` — Vantry SDK の完全なリファレンス",
            u"- `TAGCODES.md` — `{tag}` TagCode の一覧",
            u"同じファイルは Cloud Drive 内の `/vantry` にも（読み取り専用で）マウントされています。",
            u"サイトの管理パネルは `https://{site}/admin/` にあります。",
            u"",
            u"## 2-bis. コードを書く前に: 言語とスラッグを決める",
            u"ドメインから推測せず、ユーザーに確認してください:",
            u"1. サイトに必要な言語と、そのうちどれをデフォルトにするか。",
            u"2. 各言語でのページ名（スラッグ: イタリア語では `/chi-siamo`、英語では `/about`）。",
            u"後から変更すると、`.lng` ファイルの名前変更、`page/` 配下のすべてのフォルダの移動、すべての内部リンクの書き直しが必要になります。",
            u"守るべきルール:",
            u"- すべての `langs/xx_XX.lng` ファイルは、1 行目を必ず `<?php` で始めてください。そうしないと、フレームワークはページの代わりにそのソースを出力します（WebDAV 経由で最もよくある間違いです）。",
            u"- 言語の切り替えには `?locale=xx_XX` を使ってください（例: `<a href=\"?locale=en_GB\">EN</a>`）。`{suffixIt}`/`{suffixEn}` は使わないでください: 実装されておらず、文字どおりのテキストとして残り、リンク切れになります。",
            u"- デフォルト言語はサイトのレコードで設定されており、WebDAV では変更できません: 誤っている場合はユーザーに伝えてください。フレームワークは `Accept-Language` を読みません。",
            u"- 内部ページは、対応するすべての言語のフォルダに存在する必要があります: 自動フォールバックはなく、ファイルがないとその言語では 404 になります。",
            u"",
            u"## 3. フォルダ構成と Vantry SDK",
            u"リモートフォルダ '{path}' にはサイトのファイル（`index.html`、`page.html`、`langs/`、`page/` など）が入っています。",
            u"- **Vantry SDK**: サイトのフォルダではありません。グローバルパス `/vantry/vantry-sdk.js` から読み込んでください（例: `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`）。",
            u"- **サイトのファイル**: HTML、CSS、メディアアセットは自由に編集できます。",
            u"",
            u"## 4. 必ず守るべきプラットフォームのルール",
            u"- サーバーサイドのファイル（`.php`、`.py`、`.sh`）は禁止です: ブロックされ、アクセス権を失うことがあります。使用できる拡張子: `.html`、`.css`、`.js`、`.json` と画像・フォント。",
            u"- HTML にテキストを直接書き込まないでください: `langs/*.lng` で `DEFINE(\"_NAME\", \"値\");` として定義した i18n 定数 `%_NAME%` を使ってください。",
            u"- `page/` 配下のすべてのファイルは、HTML メタデータブロック（`$_PAGE_TITLE`、`$_META`、`$_CSS`、`$_JS`）で始める必要があります。",
            u"- 認証情報、API キー、トークンを HTML/CSS/JS ファイルに決して入れないでください: SDK はドメインで認証するため、キーは不要です。",
            u"- アセットには必ず `?v=` でバージョンを付け、変更のたびに値を上げてください。",
            u"",
            u"## 5. ストアデータへのアクセス",
            u"SDK はドメインで認証します（Implicit Domain Authorization）: API キーや",
            u"セッショントークンは一切不要で、コードに貼り付けてはいけません。",
            u"API.md の説明に従って `Vantry.site.*`、`Vantry.cart.*`、`Vantry.checkout.*` を使ってください。",
            u"",
            u"上記のルールと Korvel アーキテクチャに厳密に従ってください。",
        }},
        // The local section.
        u"## 1. ローカルサイトフォルダ\n- ローカルパス: {localPath}\nサイトのすべてのファイルはこのパスでローカルファイルシステムにマウントされています。WebDAV認証情報やトークンは不要です。\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"未設定 — 下記を参照",
        u"重要: このトークンはドライブのパスワードです。サイトのファイルに貼り付けたり、共有したりしないでください。",
        u"重要: トークンは含まれていません。以前に生成されたもので、サーバーにはその暗号化されたハッシュしか保存されていないためです — 誰も読み戻すことはできず、管理者でさえできません。推測しようとしたり、プレースホルダーの値を使ったりしないでください: 401 で失敗します。アプリで新しいトークンを生成し（接続 > 新しいトークンを生成）、ここに貼り付けてください。再生成すると以前のトークンは直ちに無効になるため、すでに接続しているすべてのクライアントを設定し直す必要があります。",
    };
    // The reference remains valid after return only because texts is static. The local-section
    // string ends with two \n breaks, so any text joined after it begins past a blank line. Its
    // heading reuses number 1, like the WebDAV heading.
    return texts;
}

} // namespace AgentPromptTexts
