// The agent prompt in Spanish.
#include "services/agent_prompt_texts.h"

namespace AgentPromptTexts {

// Gives callers a reference to one static set built on the first call. The views point at string
// literals, so the set holds no heap memory, and text() makes a QString copy each time a field is
// used. of() picks this set only when the code equals "es" exactly; "es_ES" or "ES" fall back to
// English.
const Language &spanish()
{
    // Entries must number exactly templateLineCount (50) and keep the English order: the same
    // empty entries, headings and placeholders in the same slots, since build and templateText act
    // on text, not on language. The fifth entry carries @webdavUrl@. replaceSectionOne cuts from
    // "## 1." up to the first later "## 2.", so translating either heading prefix would stop the
    // local section from being inserted. The prompt would then keep the WebDAV section with its
    // token lines. {tag}, {suffixIt} and {suffixEn} are not placeholders of build and are printed
    // literally, which the surrounding sentences rely on.
    static constexpr Language texts{
        u"es",
        {{
            u"# Instrucciones operativas para el agente de IA — Touchpoint: {title}",
            u"Eres el asistente de desarrollo de IA dedicado al touchpoint '{title}'.",
            u"",
            u"## 1. Conexión Cloud Drive / WebDAV",
            u"- Endpoint WebDAV: @webdavUrl@",
            u"- Carpeta remota: {path}",
            u"- Nombre de usuario: {username}",
            u"- Token secreto: {token}",
            u"",
            u"{tokenNote}",
            u"",
            u"## 2. PASO OBLIGATORIO: lee la documentación de la plataforma",
            u"Antes de hacer cualquier cambio o de escribir código DEBES leer los archivos `.md` que Nginx monta en la ruta virtual `/vantry/`, accesibles por HTTP en el dominio del sitio (p. ej. `https://{site}/vantry/README.md`):",
            u"- `README.md` — índice y configuración inicial",
            u"- `GUIDELINES.md` — estructura del sitio, bloque de metadatos, i18n, seguridad",
            u"- `ROUTING.md` — resolución URL -> plantilla, `routing.json`",
            u"- `API.md` — referencia completa del Vantry SDK",
            u"- `TAGCODES.md` — lista de TagCodes `{tag}`",
            u"Los mismos archivos también están montados dentro del Cloud Drive en `/vantry` (solo lectura).",
            u"El panel de administración del sitio está en `https://{site}/admin/`.",
            u"",
            u"## 2-bis. ANTES DE ESCRIBIR CÓDIGO: define idiomas y slugs",
            u"Pregunta al usuario, no lo deduzcas del dominio:",
            u"1. Qué idiomas debe tener el sitio y cuál es el predeterminado.",
            u"2. Cómo se llaman las páginas en cada idioma (los slugs: `/chi-siamo` en italiano, `/about` en inglés).",
            u"Cambiarlos más adelante supone renombrar los archivos `.lng`, mover cada carpeta bajo `page/` y reescribir cada enlace interno.",
            u"Reglas que hay que respetar:",
            u"- Cada archivo `langs/xx_XX.lng` DEBE empezar con `<?php` en la primera línea; si no, el framework muestra su código fuente en lugar de la página (el error más habitual por WebDAV).",
            u"- Para cambiar de idioma usa `?locale=xx_XX` (p. ej. `<a href=\"?locale=en_GB\">EN</a>`). NO uses `{suffixIt}`/`{suffixEn}`: no están implementados, se quedan como texto literal y generan enlaces rotos.",
            u"- El idioma predeterminado se configura en la ficha del sitio y NO se puede editar por WebDAV: si es incorrecto, díselo al usuario. El framework no lee `Accept-Language`.",
            u"- Una página interna debe existir en la carpeta de cada idioma admitido: no hay ninguna alternativa automática, un archivo que falta da 404 en ese idioma.",
            u"",
            u"## 3. Estructura de carpetas y Vantry SDK",
            u"La carpeta remota '{path}' contiene los archivos del sitio (`index.html`, `page.html`, `langs/`, `page/`, etc.).",
            u"- **Vantry SDK**: NO es una carpeta de tu sitio. Inclúyelo desde la ruta global `/vantry/vantry-sdk.js` (p. ej. `<script src=\"/vantry/vantry-sdk.js?v=2.7.2\"></script>`).",
            u"- **Archivos del sitio**: puedes editar libremente HTML, CSS y recursos multimedia.",
            u"",
            u"## 4. Reglas obligatorias de la plataforma",
            u"- Los archivos del lado del servidor (`.php`, `.py`, `.sh`) están PROHIBIDOS: se bloquean y pueden costarte el acceso. Extensiones permitidas: `.html`, `.css`, `.js`, `.json`, además de imágenes y fuentes.",
            u"- NUNCA escribas texto fijo en el HTML: usa las constantes i18n `%_NOMBRE%` definidas en `langs/*.lng` con `DEFINE(\"_NOMBRE\", \"valor\");`.",
            u"- Cada archivo bajo `page/` DEBE empezar con el bloque de metadatos HTML (`$_PAGE_TITLE`, `$_META`, `$_CSS`, `$_JS`).",
            u"- NUNCA pongas credenciales, claves de API ni tokens en archivos HTML/CSS/JS: el SDK se autentica a partir del dominio, no hacen falta claves.",
            u"- Versiona siempre los recursos con `?v=` y aumenta el valor en cada cambio.",
            u"",
            u"## 5. Acceso a los datos de la tienda",
            u"El SDK se autentica a partir del dominio (Implicit Domain Authorization): NO se necesitan claves de API",
            u"ni tokens de sesión, y nunca deben pegarse en el código.",
            u"Usa `Vantry.site.*`, `Vantry.cart.*`, `Vantry.checkout.*` como se describe en API.md.",
            u"",
            u"Sigue estrictamente las reglas anteriores y la arquitectura Korvel.",
        }},
        // The local section.
        u"## 1. Carpeta local del sitio\n- Ruta local: {localPath}\nTodos los archivos del sitio están montados localmente en tu sistema de archivos en esta ruta. No se necesitan credenciales WebDAV ni tokens.\n\n",
        // What stands for a missing token, then the notes with and without a token.
        u"FALTA — ver abajo",
        u"IMPORTANTE: este token es la contraseña de la unidad. No lo pegues nunca en los archivos del sitio ni lo compartas.",
        u"IMPORTANTE: el token no está incluido porque se generó anteriormente y el servidor solo guarda un hash cifrado de él — nadie puede volver a leerlo, ni siquiera el administrador. NO intentes adivinarlo ni uses valores de relleno: fallan con 401. Genera uno nuevo desde la app (Conectar > Generar nuevo token) y pégalo aquí. Ten en cuenta que regenerarlo invalida de inmediato el token anterior, así que hay que volver a configurar todos los clientes ya conectados.",
    };
    // Returning the static by reference keeps the address valid for the life of the program.
    // localSection's own placeholder {localPath} is filled in build before the section goes into
    // the prompt. Its final "\n\n" replaces the same two breaks the cut removes, the one ending
    // {tokenNote} and the one for the empty entry after it, so "## 2." still follows a blank line.
    // missingToken and the two notes go into {token} and {tokenNote} for the WebDAV case: a token
    // that is absent or empty gets "FALTA — ver abajo" plus the note without a token.
    return texts;
}

} // namespace AgentPromptTexts
