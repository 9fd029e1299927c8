/*
 * Checks AgentPrompt::build and the per-language texts in AgentPromptTexts that it fills in. The
 * helpers in the anonymous namespace reduce a prompt line to comparable features, namely its
 * sorted {placeholder} names, its sorted backtick code spans and its heading prefix, so that each
 * translation can be compared with English line by line without comparing wording. Data-driven
 * tests run once per language listed by AgentPromptTexts::all(), through languageRows. build
 * returns one string that the tests split on '\n'; they expect 50 lines normally and 46 when a
 * local folder replaces the credentials section, and they pin which index holds the title,
 * endpoint, folder, token and notes.
 */
#include "localization/translation_table.h"
#include "services/agent_prompt.h"
#include "services/agent_prompt_texts.h"
#include "services/app_config.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using AgentPromptTexts::text;

namespace {

// No build call below passes this URL, yet the tests expect the line at index 4 to end with it.
const QString webdavUrl = u"https://dav.example.test/remote/"_s;

// The matches are sorted so that the order in which they appear within a line does not matter;
// "{b} x {a}" gives ["{a}", "{b}"], the same as "{a} x {b}".
QStringList sortedMatches(const QString &line, const QRegularExpression &pattern, int group = 0)
{
    QStringList found;
    // globalMatch walks every non-overlapping match from left to right; group picks either the
    // whole match (0) or a capture.
    for (auto it = pattern.globalMatch(line); it.hasNext();)
        found << it.next().captured(group);
    std::sort(found.begin(), found.end());
    return found;
}

QStringList placeholdersOf(const QString &line)
{
    // Only letters may sit between the braces, so "{localPath}" is found but "{x1}" and "{}" are
    // not.
    static const QRegularExpression pattern(u"\\{[A-Za-z]+\\}"_s);
    return sortedMatches(line, pattern);
}

QStringList codeSpansOf(const QString &line)
{
    // Group 1 is the text between a pair of backticks, so "`a` and `b`" gives ["a", "b"]; a lone
    // unpaired backtick matches nothing.
    static const QRegularExpression pattern(u"`([^`]*)`"_s);
    return sortedMatches(line, pattern, 1);
}

// "# ", "## 1.", "## 2-bis." and so on; "" for a line that is no heading.
QString headingOf(const QString &line)
{
    // captured(0) of a failed match is an empty string, which is how non-heading lines come out as
    // "". "## 2-bis. Foo" gives "## 2-bis." and "# Title" gives "# ".
    static const QRegularExpression pattern(u"^#+ (\\d+(-bis)?\\.)?"_s);
    return pattern.match(line).captured(0);
}

// text turns each stored u16string_view into a QString, so the lines can be compared with the
// QStringList results of the helpers.
QStringList templateLines(const AgentPromptTexts::Language &texts)
{
    QStringList lines;
    for (const std::u16string_view line : texts.templateLines)
        lines << text(line);
    return lines;
}

// What a translated line 40 names: the example constant and its value in that language.
QStringList constantSpans(const QString &name, const QString &value)
{
    QStringList spans{u"%_"_s + name + u'%', u"langs/*.lng"_s, u"DEFINE(\"_"_s + name + u"\", \""_s + value + u"\");"_s};
    std::sort(spans.begin(), spans.end());
    return spans;
}

} // namespace

class TestAgentPrompt : public QObject
{
    Q_OBJECT

private:
    // Each row is named by the language code, and its single column holds the same code.
    static void languageRows()
    {
        QTest::addColumn<QString>("lang");
        for (const AgentPromptTexts::Language *language : AgentPromptTexts::all())
            QTest::newRow(qPrintable(text(language->code))) << text(language->code);
    }

    // Every test through this helper uses the same site, remote path, title and username, so only
    // the language, local path and token vary.
    static QStringList buildLines(const QString &lang, const std::optional<QString> &localPath,
                                  const std::optional<QString> &token)
    {
        return AgentPrompt::build(u"shop.example.test"_s, lang, u"sites/shop/"_s, u"My Shop"_s, u"shop-user"_s,
                                  localPath, token)
            .split(u'\n');
    }

private Q_SLOTS:
    void nineLanguages()
    {
        QStringList codes;
        for (const AgentPromptTexts::Language *language : AgentPromptTexts::all())
            codes << text(language->code);
        // The comparison is between ordered lists, so it fixes the order of the languages as well
        // as their codes.
        QCOMPARE(codes, QStringList({u"en"_s, u"it"_s, u"de"_s, u"fr"_s, u"es"_s, u"pt"_s, u"zh"_s, u"ja"_s, u"fi"_s}));
    }

    // Every translation keeps the English line skeleton: empty lines, headings, placeholders, code
    // samples (line 40 with its own example constant), bold marks and the address marker of line 5.
    void templateSkeleton_data() { languageRows(); }

    void templateSkeleton()
    {
        QFETCH(QString, lang);
        const QStringList english = templateLines(AgentPromptTexts::english());
        const QStringList lines = templateLines(AgentPromptTexts::of(lang));
        // The raw template, before any substitution, has 50 lines in every language.
        QCOMPARE(lines.size(), 50);
        // The example constant at index 39 is the one span that translations may change, so each
        // language's expected name and value are listed here.
        static const QHash<QString, std::pair<QString, QString>> constants{
            {u"en"_s, {u"NAME"_s, u"value"_s}},   {u"it"_s, {u"NOME"_s, u"valore"_s}}, {u"de"_s, {u"NAME"_s, u"Wert"_s}},
            {u"fr"_s, {u"NOM"_s, u"valeur"_s}},   {u"es"_s, {u"NOMBRE"_s, u"valor"_s}}, {u"pt"_s, {u"NOME"_s, u"valor"_s}},
            {u"zh"_s, {u"NAME"_s, u"值"_s}},      {u"ja"_s, {u"NAME"_s, u"値"_s}},     {u"fi"_s, {u"NIMI"_s, u"arvo"_s}},
        };
        for (qsizetype i = 0; i < 50; ++i) {
            const QString &line = lines.at(i);
            const QString &reference = english.at(i);
            // This label names the language, the 1-based position and the line itself, so a
            // failing check points at the exact translated line.
            const QByteArray where = lang.toUtf8() + " line " + QByteArray::number(i + 1) + ": " + line.toUtf8();
            QVERIFY2(!line.contains(u'\n'), where.constData());
            // Empty lines must sit at the same positions as in English.
            QVERIFY2(line.isEmpty() == reference.isEmpty(), where.constData());
            // No line may have leading or trailing whitespace.
            QVERIFY2(line == line.trimmed(), where.constData());
            QCOMPARE(headingOf(line), headingOf(reference));
            QCOMPARE(placeholdersOf(line), placeholdersOf(reference));
            QCOMPARE(line.count(u"**"_s), reference.count(u"**"_s));
            // An even number of backticks keeps codeSpansOf pairing them the same way as in
            // English.
            QCOMPARE(line.count(u'`') % 2, 0);
            // The endpoint marker must appear at index 4 and nowhere else.
            QCOMPARE(line.contains(text(AgentPromptTexts::webdavUrlMarker)), i == 4);
            if (i == 39) {
                const auto &[name, value] = constants.value(lang);
                QCOMPARE(codeSpansOf(line), constantSpans(name, value));
            } else {
                QCOMPARE(codeSpansOf(line), codeSpansOf(reference));
            }
        }
        // The query string must survive translation somewhere in the template.
        QVERIFY(lines.join(u'\n').contains(u"?v=2.7.2"_s));
    }

    // The local section, the missing-token text and the notes of each language.
    void languageTexts_data() { languageRows(); }

    void languageTexts()
    {
        QFETCH(QString, lang);
        const AgentPromptTexts::Language &texts = AgentPromptTexts::of(lang);
        const QString section = text(texts.localSection);
        // The local section opens as section 1 and ends with exactly one blank line.
        QVERIFY(section.startsWith(u"## 1. "_s));
        QVERIFY(section.endsWith(u"\n\n"_s) && !section.endsWith(u"\n\n\n"_s));
        // Four newlines with a trailing blank line mean that, once split, the section adds four
        // lines to the prompt, which is what localFolder compares.
        QCOMPARE(section.count(u'\n'), 4);
        QCOMPARE(section.count(u"{localPath}"_s), 1);
        // The path sits at the end of the section's second line, after ": ".
        QVERIFY(section.split(u'\n').at(1).endsWith(u": {localPath}"_s));
        // Each of the three notes must be a single non-empty line with no placeholders left in it.
        for (const std::u16string_view note : {texts.missingToken, texts.tokenNoteWithToken, texts.tokenNoteWithoutToken}) {
            QVERIFY(!text(note).isEmpty());
            QVERIFY(!text(note).contains(u'\n'));
            QVERIFY(placeholdersOf(text(note)).isEmpty());
        }
        QVERIFY(text(texts.missingToken).contains(u" — "_s));

        // The note without a token names the Connect tab and its new-token button as the app shows them.
        const l10n::Texts *appTexts = l10n::textsOf(lang);
        QVERIFY(appTexts);
        // The path is the Connect tab's label and the new-token button's label joined by " > ", as
        // the app shows them.
        const QString path = appTexts->value(u"zunoTabConnect"_s) + u" > "_s + appTexts->value(u"zunoGenerateNewToken"_s);
        QVERIFY2(text(texts.tokenNoteWithoutToken).contains(path), qPrintable(path));
        QVERIFY(text(texts.tokenNoteWithoutToken).contains(u"401"_s));
    }

    void englishLines()
    {
        // This is English with a token and no local folder, so section 1 carries the credentials.
        const QStringList lines = buildLines(u"en"_s, std::nullopt, u"tok-123"_s);
        QCOMPARE(lines.size(), 50);
        QCOMPARE(lines.at(0), u"# AI Agent operating instructions — Touchpoint: My Shop"_s);
        QCOMPARE(lines.at(4), u"- WebDAV endpoint: "_s + webdavUrl);
        QCOMPARE(lines.at(5), u"- Remote folder: sites/shop/"_s);
        QCOMPARE(lines.at(6), u"- Username: shop-user"_s);
        QCOMPARE(lines.at(7), u"- Secret token: tok-123"_s);
        QCOMPARE(lines.at(9), u"IMPORTANT: this token is the password to the drive. Never paste it into the site files and never share it."_s);
        QVERIFY(lines.at(12).endsWith(u"(e.g. `https://shop.example.test/vantry/README.md`):"_s));
        QCOMPARE(lines.at(28),
                 u"- To switch language use `?locale=xx_XX` (e.g. `<a href=\"?locale=en_GB\">EN</a>`). Do NOT use `{suffixIt}`/`{suffixEn}`: they are not implemented, they stay as literal text and produce dead links."_s);
        QCOMPARE(lines.at(49), u"Follow the rules above and the Korvel architecture strictly."_s);
        // Without a trailing newline, splitting gives exactly 50 parts and no empty last one.
        QVERIFY(!AgentPrompt::build({}, u"en"_s, {}, {}, {}).endsWith(u'\n'));
    }

    // With a token: it stands once, in line 8, and the note with a token follows after one empty line.
    void withToken_data() { languageRows(); }

    void withToken()
    {
        QFETCH(QString, lang);
        const AgentPromptTexts::Language &texts = AgentPromptTexts::of(lang);
        const QString token = u"s3cr3t-T0ken"_s;
        const QString prompt = AgentPrompt::build(u"shop.example.test"_s, lang, u"sites/shop/"_s, u"My Shop"_s,
                                                  u"shop-user"_s, std::nullopt, token);
        const QStringList lines = prompt.split(u'\n');
        QCOMPARE(lines.size(), 50);
        // The token appears once and only once in the whole prompt.
        QCOMPARE(prompt.count(token), 1);
        QVERIFY(lines.at(7).startsWith(u"- "_s));
        QVERIFY(lines.at(7).endsWith(u' ' + token));
        // The token line, an empty line, then the with-token note.
        QCOMPARE(lines.at(8), QString());
        QCOMPARE(lines.at(9), text(texts.tokenNoteWithToken));
        QVERIFY(!prompt.contains(text(texts.missingToken)));
        QVERIFY(lines.at(4).endsWith(u' ' + webdavUrl));
        // After substitution only these three placeholders are left; the English line at index 28
        // shows them kept as literal text in a code span.
        QCOMPARE(placeholdersOf(prompt), QStringList({u"{suffixEn}"_s, u"{suffixIt}"_s, u"{tag}"_s}));
        QVERIFY(prompt.contains(u"`{suffixIt}`/`{suffixEn}`"_s));
        QVERIFY(prompt.contains(u"`https://shop.example.test/admin/`"_s));
        // The title is expected exactly twice in the prompt.
        QCOMPARE(prompt.count(u"My Shop"_s), 2); // lines 1 and 2
    }

    // An empty or absent token: the missing-token text in line 8 and the note without a token.
    void withoutToken_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("emptyToken");
        for (const AgentPromptTexts::Language *language : AgentPromptTexts::all()) {
            const QString code = text(language->code);
            QTest::newRow(qPrintable(code + u", empty token"_s)) << code << true;
            QTest::newRow(qPrintable(code + u", no token"_s)) << code << false;
        }
    }

    void withoutToken()
    {
        QFETCH(QString, lang);
        QFETCH(bool, emptyToken);
        const AgentPromptTexts::Language &texts = AgentPromptTexts::of(lang);
        // An empty token and an absent token are expected to give the same missing-token text and
        // note.
        const QStringList lines = buildLines(lang, std::nullopt, emptyToken ? std::optional(QString()) : std::nullopt);
        QCOMPARE(lines.size(), 50);
        QVERIFY(lines.at(7).endsWith(u' ' + text(texts.missingToken)));
        QCOMPARE(lines.at(9), text(texts.tokenNoteWithoutToken));
        QCOMPARE(placeholdersOf(lines.join(u'\n')), QStringList({u"{suffixEn}"_s, u"{suffixIt}"_s, u"{tag}"_s}));
    }

    // A local folder: its section stands in place of section 1, so the prompt carries no credentials,
    // not even a token that was passed.
    void localFolder_data() { languageRows(); }

    void localFolder()
    {
        QFETCH(QString, lang);
        const AgentPromptTexts::Language &texts = AgentPromptTexts::of(lang);
        const QString localPath = u"/home/me/Vantry Zuno/shop-user"_s;
        const QString prompt = AgentPrompt::build(u"shop.example.test"_s, lang, QString(), u"My Shop"_s,
                                                  u"shop-user"_s, localPath, u"s3cr3t-T0ken"_s);
        const QStringList lines = prompt.split(u'\n');
        // The expected section is built with the same {localPath} substitution and split.
        const QStringList section = text(texts.localSection).replace(u"{localPath}"_s, localPath).split(u'\n');

        // The prompt is four lines shorter than with credentials: indexes 3 to 6 hold the local
        // section, and index 7 already opens section 2.
        QCOMPARE(lines.size(), 46);
        // The first three lines are the template with only the title filled in.
        QCOMPARE(lines.mid(0, 3), templateLines(texts).mid(0, 3).replaceInStrings(u"{title}"_s, u"My Shop"_s));
        QCOMPARE(lines.mid(3, 4), section.mid(0, 4));
        QVERIFY(lines.at(7).startsWith(u"## 2. "_s));
        QCOMPARE(prompt.count(localPath), 1);
        QCOMPARE(prompt.count(u"## 1."_s), 1);
        // None of the credential texts or notes may appear, even though a token was passed.
        for (const QString &absent : {u"s3cr3t-T0ken"_s, webdavUrl, text(texts.missingToken), text(texts.tokenNoteWithToken),
                                      text(texts.tokenNoteWithoutToken)})
            QVERIFY2(!prompt.contains(absent), qPrintable(absent));
        QCOMPARE(placeholdersOf(prompt), QStringList({u"{suffixEn}"_s, u"{suffixIt}"_s, u"{tag}"_s}));
        // Section 3 still names the remote folder: without a remote path, "sites/" + user + "/".
        QVERIFY(prompt.contains(u"'sites/shop-user/'"_s));
    }

    // The local path goes in as plain text, whatever it holds.
    void localPathAsPlainText()
    {
        // Backslashes, "$1", "\1", "&" and parentheses carry meaning in regular-expression
        // replacement strings; the check expects all of them to appear unchanged.
        const QString localPath = u"C:\\Users\\a\\$1 \\1 & (x)"_s;
        // A local path with no token: the local section replaces section 1 regardless of the
        // token.
        const QString prompt = AgentPrompt::build(u"s"_s, u"en"_s, u"p/"_s, u"t"_s, u"u"_s, localPath);
        QVERIFY(prompt.contains(u"- Local Path: "_s + localPath + u'\n'));
    }

    void values_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("remotePath");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("folderLine");
        QTest::addColumn<QString>("adminLine");
        QTest::addColumn<QString>("firstLine");
        // Columns: the four build inputs, then the expected lines at index 5 (folder), index 19
        // (admin URL) and index 0 (title).
        QTest::newRow("all given") << u"shop.example.test"_s << u"remote/dir"_s << u"Shop"_s << u"user"_s
                                   << u"- Remote folder: remote/dir"_s << u"The site admin panel is at `https://shop.example.test/admin/`."_s
                                   << u"# AI Agent operating instructions — Touchpoint: Shop"_s;
        // With no site, the admin URL is built from the username.
        QTest::newRow("no site: the user") << QString() << u"remote/dir"_s << u"Shop"_s << u"user"_s
                                           << u"- Remote folder: remote/dir"_s << u"The site admin panel is at `https://user/admin/`."_s
                                           << u"# AI Agent operating instructions — Touchpoint: Shop"_s;
        // With no remote path, the folder becomes "sites/" + username + "/".
        QTest::newRow("no remote path") << u"shop.example.test"_s << QString() << u"Shop"_s << u"user"_s
                                        << u"- Remote folder: sites/user/"_s
                                        << u"The site admin panel is at `https://shop.example.test/admin/`."_s
                                        << u"# AI Agent operating instructions — Touchpoint: Shop"_s;
        QTest::newRow("all empty") << QString() << QString() << QString() << QString() << u"- Remote folder: sites//"_s
                                   << u"The site admin panel is at `https:///admin/`."_s
                                   << u"# AI Agent operating instructions — Touchpoint: "_s;
        // Each replacement works on the result of the one before.
        QTest::newRow("title naming a later placeholder")
            << u"shop.example.test"_s << u"dir"_s << u"{site} {tokenNote}"_s << u"user"_s << u"- Remote folder: dir"_s
            << u"The site admin panel is at `https://shop.example.test/admin/`."_s
            << u"# AI Agent operating instructions — Touchpoint: shop.example.test "_s + text(AgentPromptTexts::english().tokenNoteWithoutToken);
        // The username "{title}" stays literal because the title placeholder has already been
        // replaced by the time the username is inserted.
        QTest::newRow("user naming an earlier placeholder")
            << QString() << u"dir"_s << u"Shop"_s << u"{title}"_s << u"- Remote folder: dir"_s
            << u"The site admin panel is at `https://{title}/admin/`."_s << u"# AI Agent operating instructions — Touchpoint: Shop"_s;
    }

    void values()
    {
        QFETCH(QString, site);
        QFETCH(QString, remotePath);
        QFETCH(QString, title);
        QFETCH(QString, username);
        QFETCH(QString, folderLine);
        QFETCH(QString, adminLine);
        QFETCH(QString, firstLine);
        // This is the five-argument build with no local path and no token.
        const QStringList lines = AgentPrompt::build(site, u"en"_s, remotePath, title, username).split(u'\n');
        QCOMPARE(lines.at(0), firstLine);
        QCOMPARE(lines.at(5), folderLine);
        QCOMPARE(lines.at(19), adminLine);
    }

    // A code other than the nine gives the English prompt.
    void language_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        QTest::newRow("it") << u"it"_s << u"it"_s;
        QTest::newRow("ja") << u"ja"_s << u"ja"_s;
        // Only an exact code from the nine picks a language; "ko", an empty code and "it_IT" all
        // fall back to English.
        QTest::newRow("ko") << u"ko"_s << u"en"_s;
        QTest::newRow("empty") << QString() << u"en"_s;
        QTest::newRow("with a country") << u"it_IT"_s << u"en"_s;
    }

    void language()
    {
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        const QString prompt = AgentPrompt::build(u"s"_s, lang, u"p/"_s, u"t"_s, u"u"_s);
        // The whole prompt must equal the one built for the expected language.
        QCOMPARE(prompt, AgentPrompt::build(u"s"_s, expected, u"p/"_s, u"t"_s, u"u"_s));
        // Index 3 holds a template line that build copies unchanged, so it shows which language's
        // texts were picked.
        QCOMPARE(prompt.split(u'\n').at(3), text(AgentPromptTexts::of(expected).templateLines.at(3)));
    }
};

// A GUI-less main is enough here, since nothing in this test creates a widget.
QTEST_GUILESS_MAIN(TestAgentPrompt)
#include "tst_agent_prompt.moc"
