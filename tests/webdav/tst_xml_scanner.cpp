// The streaming XML reader under the multistatus readers: what it reports of well-formed input,
// whatever the pieces it comes in, and what it refuses.
#include <services/xml_scanner.h>

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// "<name>", "</>" and "[text]" in order; runs of text joined, as a reader sees them.
class Recorder : public WebDAVXml::XmlScanner::Handler
{
public:
    // The string the tests compare: each element start, element end and joined run of text,
    // appended in the order they are reported.
    QString log;

    // Pending text is flushed first, so text that came before this tag is logged before it.
    void startElement(QByteArrayView localName) override
    {
        flush();
        log += u'<' + QString::fromUtf8(localName) + u'>';
    }
    void endElement() override
    {
        flush();
        log += u"</>"_s;
    }
    // Text is only collected here, because the scanner may report one run in several calls.
    // Joining them keeps the log the same however the input is cut: "1" and "2" on either side of
    // a comment become [12].
    void characters(QByteArrayView text) override { _text += text; }
    // Public so that read() can emit text still pending after the last event. An empty run adds
    // nothing, so no "[]" ever appears.
    void flush()
    {
        if (!_text.isEmpty())
            log += u'[' + QString::fromUtf8(_text) + u']';
        _text.clear();
    }

private:
    QByteArray _text;
};

// The log of a whole read, or "error: <why>"; the input cut into pieces of the given size.
QString read(const QByteArray &document, qsizetype piece = 0)
{
    Recorder recorder;
    // The 8 is the nesting limit: the depth rows show that eight levels are read and nine are
    // refused.
    WebDAVXml::XmlScanner scanner(recorder, 8);
    bool ok = true;
    // Zero or less means the whole document in one addData call. An empty document makes no call
    // at all and goes straight to finish.
    if (piece <= 0)
        piece = qMax<qsizetype>(document.size(), 1);
    // Feeding stops at the first refused piece, and finish is then skipped, so the error reported
    // is the one addData found. For example, a 10-byte document with piece 3 is fed as 3, 3, 3 and
    // 1 bytes.
    for (qsizetype at = 0; ok && at < document.size(); at += piece)
        ok = scanner.addData(QByteArrayView(document).sliced(at, qMin(piece, document.size() - at)));
    ok = ok && scanner.finish();
    recorder.flush();
    return ok ? recorder.log : u"error: "_s + scanner.error();
}

// The same, the input cut in two at the given byte.
QString readCut(const QByteArray &document, qsizetype cut)
{
    Recorder recorder;
    WebDAVXml::XmlScanner scanner(recorder, 8);
    const QByteArrayView all(document);
    // The chained && stops at the first refusal, as in read(). The callers keep cut between 1 and
    // size − 1, so both halves are non-empty.
    const bool ok = scanner.addData(all.first(cut)) && scanner.addData(all.sliced(cut)) && scanner.finish();
    recorder.flush();
    return ok ? recorder.log : u"error: "_s + scanner.error();
}

} // namespace

class TestXmlScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wellFormed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("log");
        // Only the part after the last colon is reported, so "x:y:c" becomes "c".
        QTest::newRow("prefixes dropped") << QByteArray("<D:a xmlns:D=\"DAV:\"><b/><x:y:c>t</x:y:c></D:a>")
                                          << u"<a><b></><c>[t]</></>"_s;
        // The byte-order mark, declaration, comments and processing instructions make no events.
        // The text on either side of the inner comment is joined into [12].
        QTest::newRow("declaration, comments, instructions, white space")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- hi -->\n<a><?pi x?>1<!-- -- -->2</a>\n<!--end-->\n")
            << u"<a>[12]</>"_s;
        QTest::newRow("attributes in both quotes, > in a value")
            << QByteArray("<a x='1' y = \"a>b\" z=\"&amp;&#60;\"\n/>") << u"<a></>"_s;
        // Decimal and hex character references are decoded, up to U+10FFFF, the highest code
        // point.
        QTest::newRow("references") << QByteArray("<a>&lt;&gt;&amp;&apos;&quot;&#65;&#x20AC;&#x10FFFF;</a>")
                                    << u"<a>[<>&'\"A€\U0010FFFF]</>"_s;
        // Markup and references inside CDATA come out undecoded.
        QTest::newRow("CDATA kept as it is") << QByteArray("<a><![CDATA[<b>&amp;]]></a>") << u"<a>[<b>&amp;]</>"_s;
        QTest::newRow("UTF-8 text and names") << QByteArray("<ü>é&#xE9;</ü>") << u"<ü>[éé]</>"_s;
        QTest::newRow("end tag with space") << QByteArray("<a>x</a  >") << u"<a>[x]</>"_s;
        // Names and end tags are read sixteen bytes at a time: names on either side of that step.
        QTest::newRow("long names")
            << QByteArray("<abcdefghijklmno><abcdefghijklmnop>x</abcdefghijklmnop><abcdefghijklmnopq/>"
                          "<a-b.c_d:e0123456789xyzab>y</a-b.c_d:e0123456789xyzab></abcdefghijklmno>")
            << u"<abcdefghijklmno><abcdefghijklmnop>[x]</><abcdefghijklmnopq></><e0123456789xyzab>[y]</></>"_s;
        QTest::newRow("prefix ending past byte 16")
            << QByteArray("<p:abcdefghijklmnopq:r><s:t>1</s:t></p:abcdefghijklmnopq:r>") << u"<r><t>[1]</></>"_s;
        QTest::newRow("long UTF-8 name") << QByteArray("<ääääääääü>z</ääääääääü>") << u"<ääääääääü>[z]</>"_s;
        QTest::newRow("reference after a long run")
            << QByteArray("<a>abcdefghijklmnopqrstuvwxyz&amp;abcdefghijklmnopqrstuvwxyz</a>")
            << u"<a>[abcdefghijklmnopqrstuvwxyz&abcdefghijklmnopqrstuvwxyz]</>"_s;
        // Eight nested elements, exactly the limit given to the scanner.
        QTest::newRow("at the depth limit")
            << QByteArray("<a><a><a><a><a><a><a><a/></a></a></a></a></a></a></a>")
            << u"<a><a><a><a><a><a><a><a></></></></></></></></>"_s;
    }

    void wellFormed()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, log);
        // Piece 0 is the whole document. Pieces of 1, 2, 3 and 7 bytes cut across names,
        // references and the sixteen-byte steps at differing offsets.
        for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7)})
            QCOMPARE(read(document, piece), log);
        // Every split in two is tried: a 10-byte document, for example, is cut after each of bytes
        // 1 to 9.
        for (qsizetype cut = 1; cut < document.size(); ++cut)
            QCOMPARE(readCut(document, cut), log);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("why");
        QTest::newRow("empty") << QByteArray() << u"Premature end"_s;
        QTest::newRow("only white space") << QByteArray(" \n") << u"Premature end"_s;
        QTest::newRow("text before the root") << QByteArray("x<a/>") << u"Start tag expected"_s;
        QTest::newRow("text after the root") << QByteArray("<a/>x") << u"Extra content"_s;
        QTest::newRow("second root") << QByteArray("<a/><b/>") << u"Extra content"_s;
        QTest::newRow("unclosed") << QByteArray("<a><b></b>") << u"Premature end"_s;
        QTest::newRow("cut in a tag") << QByteArray("<a><b") << u"Premature end"_s;
        QTest::newRow("cut in a comment") << QByteArray("<a/><!-- x") << u"Premature end"_s;
        QTest::newRow("mismatch") << QByteArray("<a><b></a></b>") << u"mismatch"_s;
        // Prefixes are compared as written, case included, even though only local names are
        // reported.
        QTest::newRow("mismatch, prefix") << QByteArray("<D:a></d:a>") << u"mismatch"_s;
        QTest::newRow("end tag longer") << QByteArray("<a></ab>") << u"mismatch"_s;
        QTest::newRow("long end tag differs at byte 16")
            << QByteArray("<abcdefghijklmnop></abcdefghijklmnoq>") << u"mismatch"_s;
        QTest::newRow("long end tag differs at byte 17")
            << QByteArray("<abcdefghijklmnopq></abcdefghijklmnopr>") << u"mismatch"_s;
        QTest::newRow("long end tag one byte short")
            << QByteArray("<abcdefghijklmnopq></abcdefghijklmnop>") << u"mismatch"_s;
        QTest::newRow("long name with a bad byte")
            << QByteArray("<abcdefghijklmnopqr=s/>") << u"Invalid attribute"_s;
        QTest::newRow("end tag without start") << QByteArray("</a>") << u"Unexpected end tag"_s;
        QTest::newRow("undeclared entity") << QByteArray("<a>&nope;</a>") << u"Entity 'nope' not declared"_s;
        QTest::newRow("bare ampersand") << QByteArray("<a>a & b</a>") << u"Invalid entity reference"_s;
        QTest::newRow("NUL by reference") << QByteArray("<a>&#0;</a>") << u"Invalid character reference"_s;
        QTest::newRow("surrogate by reference") << QByteArray("<a>&#xD800;</a>") << u"Invalid character reference"_s;
        QTest::newRow("beyond Unicode") << QByteArray("<a>&#x110000;</a>") << u"Invalid character reference"_s;
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>")
                                       << u"document type declaration"_s;
        QTest::newRow("< in an attribute") << QByteArray("<a x=\"<\"/>") << u"'<' in an attribute value"_s;
        QTest::newRow("unquoted attribute") << QByteArray("<a x=1/>") << u"quoted attribute value"_s;
        QTest::newRow("attribute without value") << QByteArray("<a x/>") << u"Expected '='"_s;
        QTest::newRow("attributes run together") << QByteArray("<a x='1'y='2'/>") << u"white space between attributes"_s;
        QTest::newRow("space after <") << QByteArray("< a/>") << u"Invalid element name"_s;
        QTest::newRow("CDATA outside the root") << QByteArray("<![CDATA[x]]><a/>") << u"Start tag expected"_s;
        // Nine levels, one past the scanner's limit of 8.
        QTest::newRow("one deeper than the limit")
            << QByteArray("<a><a><a><a><a><a><a><a><a/></a></a></a></a></a></a></a></a>") << u"nested deeper than 8"_s;
    }

    void refused()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, why);
        for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(5)}) {
            const QString outcome = read(document, piece);
            // Each refusal must name a byte position and contain its reason. Only the reason is
            // fixed here; the position is checked by the loop below.
            QVERIFY2(outcome.startsWith(u"error: XML error at byte "_s) && outcome.contains(why), qPrintable(outcome));
        }
        // Where the error is found does not depend on where the bytes were cut.
        const QString whole = read(document);
        // Comparing against the one-piece read checks that the whole message, byte position
        // included, does not depend on the cut.
        for (qsizetype cut = 1; cut < document.size(); ++cut)
            QCOMPARE(readCut(document, cut), whole);
    }

    // A tag that never ends is refused once it passes a megabyte, instead of being read again and again.
    void endlessTag()
    {
        Recorder recorder;
        WebDAVXml::XmlScanner scanner(recorder, 8);
        // The open quote puts everything that follows inside an attribute value, where '>' does
        // not end the tag, as the "> in a value" row shows.
        QVERIFY(scanner.addData("<a><b x=\""));
        const QByteArray filler = QByteArray(64 * 1024, 'y') + '>';
        bool ok = true;
        int pieces = 0;
        // The cap of 100 pieces ends the loop if nothing is ever refused.
        while (ok && pieces < 100) {
            ok = scanner.addData(filler);
            ++pieces;
        }
        QVERIFY(!ok);
        QVERIFY2(scanner.error().contains(u"Tag too long"_s), qPrintable(scanner.error()));
        // Each piece is 65,537 bytes, and the tag began with the six bytes of <b x=". Fifteen
        // pieces bring it to 983,061 bytes, under 1,048,576; sixteen bring it to 1,048,598. So the
        // refusal is due by the sixteenth piece, and 17 leaves one spare.
        QVERIFY(pieces <= 17);
    }

    // Text, comments and CDATA of any length pass in pieces, as they come.
    void longRunsInPieces()
    {
        Recorder recorder;
        WebDAVXml::XmlScanner scanner(recorder, 8);
        QVERIFY(scanner.addData("<a><!--"));
        for (int i = 0; i < 64; ++i)
            QVERIFY(scanner.addData(QByteArray(16 * 1024, '-').replace(0, 1, "x")));
        QVERIFY(scanner.addData("-->"));
        for (int i = 0; i < 64; ++i)
            QVERIFY(scanner.addData(QByteArray(16 * 1024, 't')));
        // The CDATA is 1 MiB of ']', so it ends only at the final "]]>", and all those brackets
        // are kept as text.
        QVERIFY(scanner.addData("<![CDATA["));
        for (int i = 0; i < 64; ++i)
            QVERIFY(scanner.addData(QByteArray(16 * 1024, ']')));
        QVERIFY(scanner.addData("]]></a>"));
        QVERIFY(scanner.finish());
        recorder.flush();
        // Text and CDATA arrive as one joined run of 2 MiB, far beyond the megabyte that stops a
        // tag, so that bound applies to tags and not to these runs.
        QCOMPARE(recorder.log, u"<a>["_s + QString(64 * 16 * 1024, u't') + QString(64 * 16 * 1024, u']') + u"]</>"_s);
    }
};

// Runs the test slots with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestXmlScanner)
#include "tst_xml_scanner.moc"
