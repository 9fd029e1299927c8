// The agent prompt in French.
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Returns the French prompt table, with the same layout as the other language tables. The tag, the
// line array, the local section and the three token strings all come from one object that is fixed
// at compile time, so the function does no work beyond handing back its address. Because the
// object has static storage, repeated calls return the identical reference, and no call allocates.
const Language &french()
{
    // Being static constexpr, the table is constant-initialized: there is no lazy construction on
    // first call and no thread-safety guard. Every field must be a constant expression. Embedded
    // double quotes are escaped with a backslash, so the example `<a
    // href=\"?locale=en_GB\">EN</a>` is stored as <a href="?locale=en_GB">EN</a>. The apostrophes
    // in words like d'accès need no escape inside a u"" literal. French typography puts a space
    // before each colon, so the placeholders sit after " : ", as in "Dossier distant : {path}".
    // The line order matches the other languages entry for entry, including the empty strings that
    // separate sections.
    static constexpr Language texts{
        u"fr",
        {{
            u"# Instructions de travail pour l'agent IA — Touchpoint : {title}",
            u"Vous êtes l'assistant développeur IA dédié au touchpoint '{title}'.",
            u"",
            u"## 1. Connexion Cloud Drive / WebDAV",
            u"- Point d'accès WebDAV : @webdavUrl@",
            u"- Dossier distant : {path}",
            u"- Nom d'utilisateur : {username}",
            u"- Jeton secret : {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. ÉTAPE OBLIGATOIRE : lire la documentation de la plateforme",
            u"Avant d'apporter la moindre modification ou d'écrire du code, vous DEVEZ lire les fichiers `.md` que Nginx monte sur le chemin virtuel `/vantry/`, accessibles en HTTP sur le domaine du site (par ex. `https://{site}/vantry/README.md`) :",
            u"- `README.md` — sommaire et configuration initiale",
            u"- `GUIDELINES.md` — structure du site, bloc de métadonnées, i18n, sécurité",
            u"- `ROUTING.md` — résolution URL -> template, `routing.json`",
            u"- `API.md` — référence complète du Vantry SDK",
            u"- `TAGCODES.md` — liste des TagCodes `{tag}`",
            u"Les mêmes fichiers sont aussi montés dans le Cloud Drive sous `/vantry` (lecture seule).",
            u"Le panneau d'administration du site se trouve à l'adresse `https://{site}/admin/`.",
            u"",
            u"## 2-bis. AVANT D'ÉCRIRE DU CODE : fixer les langues et les slugs",
            u"Demandez à l'utilisateur, ne les déduisez pas du domaine :",
            u"1. Quelles langues le site doit proposer et laquelle est la langue par défaut.",
            u"2. Comment s'appellent les pages dans chaque langue (les slugs : `/chi-siamo` en italien, `/about` en anglais).",
            u"Les changer plus tard oblige à renommer les fichiers `.lng`, à déplacer chaque dossier sous `page/` et à réécrire chaque lien interne.",
            u"Règles à respecter :",
            u"- Chaque fichier `langs/xx_XX.lng` DOIT commencer par `<?php` sur la première ligne, sinon le framework affiche son code source à la place de la page (l'erreur la plus fréquente via WebDAV).",
            u"- Pour changer de langue, utilisez `?locale=xx_XX` (par ex. `<a href=\"?locale=en_GB\">EN</a>`). N'utilisez PAS `{suffixIt}`/`{suffixEn}` : ils ne sont pas implémentés, restent tels quels dans le texte et produisent des liens morts.",
            u"- La langue par défaut est configurée dans la fiche du site et n'est PAS modifiable via WebDAV : si elle est incorrecte, prévenez l'utilisateur. Le framework ne lit pas `Accept-Language`.",
            u"- Une page interne doit exister dans le dossier de chaque langue prise en charge : il n'y a pas de repli automatique, un fichier manquant donne une erreur 404 dans cette langue.",
            u"",
            u"## 3. Structure des dossiers & Vantry SDK",
            u"Le dossier distant '{path}' contient les fichiers du site (`index.html`, `page.html`, `langs/`, `page/`, etc.).",
            u"- **Vantry SDK** : ce n'est PAS un dossier de votre site. Incluez-le depuis le chemin global `/vantry/vantry-sdk.js` (par ex. `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`).",
            u"- **Fichiers du site** : vous pouvez modifier librement le HTML, le CSS et les médias.",
            u"",
            u"## 4. Règles impératives de la plateforme",
            u"- Les fichiers côté serveur (`.php`, `.py`, `.sh`) sont INTERDITS : ils sont bloqués et peuvent vous coûter votre accès. Extensions autorisées : `.html`, `.css`, `.js`, `.json` ainsi que les images et les polices.",
            u"- N'écrivez JAMAIS de texte en dur dans le HTML : utilisez les constantes i18n `%_NOM%` définies dans `langs/*.lng` avec `DEFINE(\"_NOM\", \"valeur\");`.",
            u"- Chaque fichier sous `page/` DOIT commencer par le bloc de métadonnées HTML (`$_PAGE_TITLE`, `$_META`, `$_CSS`, `$_JS`).",
            u"- Ne mettez JAMAIS d'identifiants, de clés API ou de jetons dans les fichiers HTML/CSS/JS : le SDK s'authentifie par le domaine, aucune clé n'est nécessaire.",
            u"- Versionnez toujours les ressources avec `?v=` et augmentez la valeur à chaque modification.",
            u"",
            u"## 5. Accès aux données de la boutique",
            u"Le SDK s'authentifie par le domaine (Implicit Domain Authorization) : AUCUNE clé API",
            u"ni aucun jeton de session n'est requis, et ils ne doivent jamais être collés dans le code.",
            u"Utilisez `Vantry.site.*`, `Vantry.cart.*`, `Vantry.checkout.*` comme décrit dans API.md.",
            u"",
            u"Respectez strictement les règles ci-dessus et l'architecture Korvel.",
        }},
        // The local section.
        u"## 1. Dossier local du site\n- Chemin local : {localPath}\nTous les fichiers du site sont montés localement sur votre système de fichiers à ce chemin. Aucun identifiant WebDAV ni jeton n'est nécessaire.\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"MANQUANT — voir ci-dessous",
        u"IMPORTANT : ce jeton est le mot de passe du lecteur. Ne le collez jamais dans les fichiers du site et ne le partagez pas.",
        u"IMPORTANT : le jeton n'est pas inclus, car il a été généré auparavant et le serveur n'en conserve qu'une empreinte chiffrée — personne ne peut le relire, pas même l'administrateur. N'essayez PAS de le deviner et n'utilisez pas de valeurs fictives : elles échouent avec une erreur 401. Générez-en un nouveau depuis l'application (Connecter > Générer un nouveau jeton) et collez-le ici. Notez que le régénérer invalide immédiatement le jeton précédent : chaque client déjà connecté doit donc être reconfiguré.",
    };
    // Returning a reference is sound only because texts is static; the same code with an automatic
    // variable would return a dangling reference. The local-section string holds its own \n breaks
    // and ends with two, unlike the line array, which holds one line per entry. Its heading uses
    // number 1, the same as the WebDAV heading, and it carries {localPath}, a name used nowhere in
    // the line array.
    return texts;
}

} // namespace AgentPromptTexts
