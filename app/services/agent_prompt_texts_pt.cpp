// The agent prompt in Portuguese (Portugal).
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Returns the Portuguese prompt table. Its tag holds only "pt", with no region part, and the
// wording uses European forms such as "ficheiros" and "utilizador". The table is a compile-time
// constant, so the function just hands back a reference, and each call returns the same object
// without allocating.
const Language &portuguese()
{
    // Being static constexpr, the object is constant-initialized: there is no construction on
    // first use, no guard, and every field must be a constant expression. Members follow aggregate
    // order: the tag, the prompt lines, the local section, then the three token strings. The line
    // array keeps the same order as the other language tables, so the brace names {title}, {path},
    // {username}, {token} and {tokenNote} sit in matching entries. {title}, {path} and {site} each
    // occur twice. Embedded quotes are escaped, so `DEFINE(\"_NOME\", \"valor\");` is stored as
    // DEFINE("_NOME", "valor");.
    static constexpr Language texts{
        u"pt",
        {{
            u"# Instruções de funcionamento para o agente de IA — Touchpoint: {title}",
            u"És o assistente de desenvolvimento de IA dedicado ao touchpoint '{title}'.",
            u"",
            u"## 1. Ligação Cloud Drive / WebDAV",
            u"- Endpoint WebDAV: @webdavUrl@",
            u"- Pasta remota: {path}",
            u"- Nome de utilizador: {username}",
            u"- Token secreto: {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. PASSO OBRIGATÓRIO: lê a documentação da plataforma",
            u"Antes de fazeres qualquer alteração ou de escreveres código, TENS de ler os ficheiros `.md` que o Nginx monta no caminho virtual `/vantry/`, acessíveis por HTTP no domínio do site (p. ex. `https://{site}/vantry/README.md`):",
            u"- `README.md` — índice e configuração inicial",
            u"- `GUIDELINES.md` — estrutura do site, bloco de metadados, i18n, segurança",
            u"- `ROUTING.md` — resolução URL -> template, `routing.json`",
            u"- `API.md` — referência completa do Vantry SDK",
            u"- `TAGCODES.md` — lista dos TagCodes `{tag}`",
            u"Os mesmos ficheiros também estão montados dentro do Cloud Drive em `/vantry` (só de leitura).",
            u"O painel de administração do site está em `https://{site}/admin/`.",
            u"",
            u"## 2-bis. ANTES DE ESCREVER CÓDIGO: define os idiomas e os slugs",
            u"Pergunta ao utilizador, não o deduzas a partir do domínio:",
            u"1. Que idiomas o site deve ter e qual deles é o predefinido.",
            u"2. Como se chamam as páginas em cada idioma (os slugs: `/chi-siamo` em italiano, `/about` em inglês).",
            u"Alterá-los mais tarde obriga a mudar o nome dos ficheiros `.lng`, a mover todas as pastas em `page/` e a reescrever todas as ligações internas.",
            u"Regras a respeitar:",
            u"- Cada ficheiro `langs/xx_XX.lng` TEM de começar com `<?php` na primeira linha; caso contrário, o framework mostra o seu código-fonte em vez da página (o erro mais comum por WebDAV).",
            u"- Para mudar de idioma usa `?locale=xx_XX` (p. ex. `<a href=\"?locale=en_GB\">EN</a>`). NÃO uses `{suffixIt}`/`{suffixEn}`: não estão implementados, ficam como texto literal e geram ligações mortas.",
            u"- O idioma predefinido é configurado na ficha do site e NÃO pode ser alterado por WebDAV: se estiver errado, avisa o utilizador. O framework não lê `Accept-Language`.",
            u"- Uma página interna tem de existir na pasta de cada idioma suportado: não há alternativa automática, um ficheiro em falta dá 404 nesse idioma.",
            u"",
            u"## 3. Estrutura de pastas & Vantry SDK",
            u"A pasta remota '{path}' contém os ficheiros do site (`index.html`, `page.html`, `langs/`, `page/`, etc.).",
            u"- **Vantry SDK**: NÃO é uma pasta do teu site. Inclui-o a partir do caminho global `/vantry/vantry-sdk.js` (p. ex. `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`).",
            u"- **Ficheiros do site**: podes editar livremente HTML, CSS e recursos multimédia.",
            u"",
            u"## 4. Regras obrigatórias da plataforma",
            u"- Os ficheiros do lado do servidor (`.php`, `.py`, `.sh`) são PROIBIDOS: são bloqueados e podem custar-te o acesso. Extensões permitidas: `.html`, `.css`, `.js`, `.json`, além de imagens e tipos de letra.",
            u"- NUNCA escrevas texto fixo no HTML: usa as constantes i18n `%_NOME%` definidas em `langs/*.lng` com `DEFINE(\"_NOME\", \"valor\");`.",
            u"- Cada ficheiro em `page/` TEM de começar com o bloco de metadados HTML (`$_PAGE_TITLE`, `$_META`, `$_CSS`, `$_JS`).",
            u"- NUNCA coloques credenciais, chaves de API ou tokens em ficheiros HTML/CSS/JS: o SDK autentica-se a partir do domínio, não são precisas chaves.",
            u"- Versiona sempre os recursos com `?v=` e aumenta o valor a cada alteração.",
            u"",
            u"## 5. Acesso aos dados da loja",
            u"O SDK autentica-se a partir do domínio (Implicit Domain Authorization): NÃO são necessárias chaves de API",
            u"nem tokens de sessão, e nunca devem ser colados no código.",
            u"Usa `Vantry.site.*`, `Vantry.cart.*`, `Vantry.checkout.*` conforme descrito em API.md.",
            u"",
            u"Segue rigorosamente as regras acima e a arquitetura Korvel.",
        }},
        // The local section.
        u"## 1. Pasta local do site\n- Caminho local: {localPath}\nTodos os ficheiros do site estão montados localmente no teu sistema de ficheiros neste caminho. Não são necessárias credenciais WebDAV nem tokens.\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"EM FALTA — ver abaixo",
        u"IMPORTANTE: este token é a palavra-passe do drive. Nunca o coles nos ficheiros do site nem o partilhes.",
        u"IMPORTANTE: o token não está incluído porque foi gerado anteriormente e o servidor guarda apenas um hash cifrado dele — ninguém o consegue voltar a ler, nem mesmo o administrador. NÃO tentes adivinhá-lo nem uses valores de exemplo: falham com 401. Gera um novo na app (Ligar > Gerar novo token) e cola-o aqui. Nota que gerar um novo invalida de imediato o token anterior, pelo que todos os clientes já ligados têm de ser reconfigurados.",
    };
    // Returning a reference works only because texts has static storage duration; an automatic
    // local would leave the caller with a dangling reference. The fifth section's first sentence
    // is split across two consecutive entries, so those entries must stay adjacent and in order.
    // The local-section string ends with two \n breaks, reuses heading number 1, and carries
    // {localPath}, a name the line array never uses.
    return texts;
}

} // namespace AgentPromptTexts
