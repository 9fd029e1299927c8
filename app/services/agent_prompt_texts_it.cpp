// The agent prompt in Italian.
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Gives back the Italian prompt table. The whole table is fixed before the program runs, so the
// function only returns a reference to it, and each call yields the same object. No argument
// chooses between variants; the tag "it" lives inside the returned object rather than being passed
// in.
const Language &italian()
{
    // static constexpr means compile-time constant initialization: no construction on first use
    // and no guard. Language must be a literal type, and each member must take these char16_t
    // literals. Members follow aggregate order: the tag, the prompt lines, the local section, then
    // the three token strings. The brace names {title}, {path}, {username}, {token}, {tokenNote},
    // {site} and {tag} sit in the same entries as in the other languages. The endpoint uses
    // @webdavUrl@, with at-signs instead of braces. In the local-section string, the heading
    // reuses number 1 and the text ends with two \n breaks.
    static constexpr Language texts{
        u"it",
        {{
            u"# Istruzioni operative per l'agente AI — Touchpoint: {title}",
            u"Sei l'assistente sviluppatore AI dedicato del touchpoint '{title}'.",
            u"",
            u"## 1. Connessione Cloud Drive / WebDAV",
            u"- Endpoint WebDAV: @webdavUrl@",
            u"- Cartella remota: {path}",
            u"- Nome utente: {username}",
            u"- Token segreto: {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. PASSO OBBLIGATORIO: leggi la documentazione della piattaforma",
            u"Prima di fare qualsiasi modifica o di scrivere codice DEVI leggere i file `.md` che Nginx monta sul percorso virtuale `/vantry/`, raggiungibili via HTTP sul dominio del sito (es. `https://{site}/vantry/README.md`):",
            u"- `README.md` — indice e configurazione iniziale",
            u"- `GUIDELINES.md` — struttura del sito, blocco dei metadati, i18n, sicurezza",
            u"- `ROUTING.md` — risoluzione URL -> template, `routing.json`",
            u"- `API.md` — riferimento completo del Vantry SDK",
            u"- `TAGCODES.md` — elenco dei TagCode `{tag}`",
            u"Gli stessi file sono montati anche dentro il Cloud Drive in `/vantry` (sola lettura).",
            u"Il pannello di amministrazione del sito si trova su `https://{site}/admin/`.",
            u"",
            u"## 2-bis. PRIMA DI SCRIVERE CODICE: definisci lingue e slug",
            u"Chiedi all'utente, non dedurlo dal dominio:",
            u"1. Quali lingue deve avere il sito e qual è quella predefinita.",
            u"2. Come si chiamano le pagine in ogni lingua (gli slug: `/chi-siamo` in italiano, `/about` in inglese).",
            u"Cambiarli in seguito significa rinominare i file `.lng`, spostare ogni cartella sotto `page/` e riscrivere ogni link interno.",
            u"Regole da rispettare:",
            u"- Ogni file `langs/xx_XX.lng` DEVE iniziare con `<?php` sulla prima riga, altrimenti il framework stampa il proprio sorgente al posto della pagina (l'errore più comune via WebDAV).",
            u"- Per cambiare lingua usa `?locale=xx_XX` (es. `<a href=\"?locale=en_GB\">EN</a>`). NON usare `{suffixIt}`/`{suffixEn}`: non sono implementati, restano come testo letterale e producono link morti.",
            u"- La lingua predefinita è configurata nella scheda del sito e NON è modificabile via WebDAV: se è sbagliata, avvisa l'utente. Il framework non legge `Accept-Language`.",
            u"- Una pagina interna deve esistere nella cartella di ogni lingua supportata: non c'è alcun fallback automatico, un file mancante dà 404 per quella lingua.",
            u"",
            u"## 3. Struttura delle cartelle e Vantry SDK",
            u"La cartella remota '{path}' contiene i file del sito (`index.html`, `page.html`, `langs/`, `page/` e così via).",
            u"- **Vantry SDK**: NON è una cartella del tuo sito. Includilo dal percorso globale `/vantry/vantry-sdk.js` (es. `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`).",
            u"- **File del sito**: puoi modificare liberamente HTML, CSS e risorse multimediali.",
            u"",
            u"## 4. Regole vincolanti della piattaforma",
            u"- I file lato server (`.php`, `.py`, `.sh`) sono VIETATI: vengono bloccati e possono costarti l'accesso. Estensioni consentite: `.html`, `.css`, `.js`, `.json` più immagini e font.",
            u"- MAI scrivere testo fisso nell'HTML: usa le costanti i18n `%_NOME%` definite in `langs/*.lng` con `DEFINE(\"_NOME\", \"valore\");`.",
            u"- Ogni file sotto `page/` DEVE iniziare con il blocco di metadati HTML (`$_PAGE_TITLE`, `$_META`, `$_CSS`, `$_JS`).",
            u"- MAI mettere credenziali, chiavi API o token nei file HTML/CSS/JS: l'SDK si autentica dal dominio, non servono chiavi.",
            u"- Versiona sempre le risorse con `?v=` e aumenta il valore a ogni modifica.",
            u"",
            u"## 5. Accesso ai dati del negozio",
            u"L'SDK si autentica dal dominio (Implicit Domain Authorization): NON servono chiavi API",
            u"né token di sessione, e non vanno mai incollati nel codice.",
            u"Usa `Vantry.site.*`, `Vantry.cart.*`, `Vantry.checkout.*` come descritto in API.md.",
            u"",
            u"Segui rigorosamente le regole qui sopra e l'architettura Korvel.",
        }},
        // The local section.
        u"## 1. Cartella Locale del Sito\n- Percorso Locale: {localPath}\nTutti i file del sito sono montati localmente sul tuo file system in questo percorso. Non sono necessarie credenziali WebDAV né token.\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"MANCANTE — vedi sotto",
        u"IMPORTANTE: questo token vale come password del drive. Non incollarlo dentro i file del sito e non condividerlo.",
        u"IMPORTANTE: il token non è incluso perché è stato generato in precedenza e il server ne conserva solo un hash cifrato — nessuno può rileggerlo, nemmeno l'amministratore. NON provare a indovinarlo e non usare valori segnaposto: falliscono con 401. Generane uno nuovo dall'app (Connetti > Genera nuovo token) e incollalo qui. Tieni presente che rigenerarlo invalida subito il token precedente, quindi ogni client già collegato va riconfigurato.",
    };
    // The returned reference outlives the call because texts has static storage duration; with an
    // automatic local it would dangle. It is const, so callers can read the lines and strings but
    // cannot change them. The fifth section's opening sentence is split over two consecutive
    // entries, which read correctly only if those entries stay adjacent and in order.
    return texts;
}

} // namespace AgentPromptTexts
