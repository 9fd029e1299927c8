/*
 * Tests the JsonRead helpers: decodeTree turns bytes into a QVariant tree that keeps integers and
 * reals apart, textForm and realText render values as text, parseWholeNumber and parseRealNumber
 * accept only strict number text, and write and OrderedObject produce JSON bytes. Most checks are
 * data-driven: each _data slot lists rows that the slot of the same name fetches and checks one by
 * one. A rejected decode is expected to throw FormatError. The class has no fields, so no test
 * depends on another.
 */
#include "models/errors.h"
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace JsonRead;

// Text forms must keep integer and real apart: "a quantity of 2.0" is not the whole number 2.
class TestJsonRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Real numbers keep a ".0" when whole, so 1e2 reads back as "100.0". Up to 1e20 every digit is
    // printed, and from 1e21 the exponent form is used. One past the qint64 maximum no longer fits
    // an integer, so it is read as a real and printed as 9223372036854776000.0. 1e400 overflows to
    // Infinity instead of failing.
    void textFormOfDecoded_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("12") << u"12"_s;
        QTest::newRow("negative integer") << QByteArray("-7") << u"-7"_s;
        QTest::newRow("whole real") << QByteArray("2.0") << u"2.0"_s;
        QTest::newRow("whole real by exponent") << QByteArray("1e2") << u"100.0"_s;
        QTest::newRow("real") << QByteArray("2.5") << u"2.5"_s;
        QTest::newRow("real shortest digits") << QByteArray("0.1") << u"0.1"_s;
        QTest::newRow("negative zero real") << QByteArray("-0.0") << u"-0.0"_s;
        QTest::newRow("small real") << QByteArray("0.000001") << u"0.000001"_s;
        QTest::newRow("smaller real") << QByteArray("1e-7") << u"1e-7"_s;
        QTest::newRow("large real") << QByteArray("1e20") << u"100000000000000000000.0"_s;
        QTest::newRow("larger real") << QByteArray("1e21") << u"1e+21"_s;
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << u"9223372036854775807"_s;
        QTest::newRow("integer beyond 64 bits") << QByteArray("9223372036854775808")
                                                << u"9223372036854776000.0"_s;
        QTest::newRow("overflowing real") << QByteArray("1e400") << u"Infinity"_s;
        QTest::newRow("true") << QByteArray("true") << u"true"_s;
        QTest::newRow("false") << QByteArray("false") << u"false"_s;
        QTest::newRow("text") << QByteArray("\"a b\"") << u"a b"_s;
        QTest::newRow("empty text") << QByteArray("\"\"") << QString();
        QTest::newRow("escapes") << QByteArray("\"q\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\"")
                                 << u"q\"\\/\n\u00e9\U0001F600"_s;
        // Inside an array, null is written as null, even though a null alone has no text form (see
        // noneHasNoTextForm).
        QTest::newRow("array") << QByteArray("[1, 2.0, \"x\", null]") << u"[1,2.0,\"x\",null]"_s;
        // Object keys come out sorted: "b" comes before "a" in the input but after it in the text.
        QTest::newRow("object") << QByteArray("{\"b\": 1, \"a\": true}") << u"{\"a\":true,\"b\":1}"_s;
    }
    void textFormOfDecoded()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const std::optional<QString> form = textForm(decodeTree(json));
        QVERIFY(form.has_value());
        QCOMPARE(*form, text);
    }

    // A none value gives no text form, whatever its kind: an invalid QVariant, a decoded null, or
    // a null or undefined QJsonValue. A key missing from a decoded map also counts as none.
    void noneHasNoTextForm()
    {
        QVERIFY(!textForm(QVariant()).has_value());
        QVERIFY(!textForm(decodeTree(QByteArray("null"))).has_value());
        QVERIFY(!textForm(QJsonValue()).has_value());
        QVERIFY(!textForm(QJsonValue(QJsonValue::Undefined)).has_value());
        QVERIFY(isNone(decodeTree(QByteArray("{}")).toMap().value(u"missing"_s)));
    }

    // These are values decodeTree never yields. NaN and the infinities are written by name, and
    // the smallest subnormal keeps its exponent form.
    void realTextOfNonFinite()
    {
        QCOMPARE(realText(std::numeric_limits<double>::quiet_NaN()), u"NaN"_s);
        QCOMPARE(realText(-std::numeric_limits<double>::infinity()), u"-Infinity"_s);
        QCOMPARE(realText(5e-324), u"5e-324"_s);
        QCOMPARE(realText(-123.456), u"-123.456"_s);
    }

    // Only ASCII digits with an optional sign are accepted, across the full qint64 range. The
    // minimum is accepted, while one past the maximum gives none. A decimal point (even in "2.0"),
    // a leading space, a hex prefix or a non-ASCII digit also give none.
    void parseWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << u"31"_s << true << qint64(31);
        QTest::newRow("plus") << u"+4"_s << true << qint64(4);
        QTest::newRow("minus") << u"-4"_s << true << qint64(-4);
        QTest::newRow("min") << u"-9223372036854775808"_s << true << std::numeric_limits<qint64>::min();
        QTest::newRow("overflow") << u"9223372036854775808"_s << false << qint64(0);
        QTest::newRow("huge") << QString(5000, u'9') << false << qint64(0);
        QTest::newRow("real") << u"4.5"_s << false << qint64(0);
        QTest::newRow("whole real") << u"2.0"_s << false << qint64(0);
        QTest::newRow("blank") << u" 4"_s << false << qint64(0);
        QTest::newRow("sign only") << u"-"_s << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("hex") << u"0x10"_s << false << qint64(0);
        QTest::newRow("arabic digits") << u"\u0663"_s << false << qint64(0);
    }
    void parseWholeNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto n = JsonRead::parseWholeNumber(text);
        QCOMPARE(n.has_value(), valid);
        if (valid)
            QCOMPARE(*n, value);
    }

    // Accepted forms include a sign, a leading or a trailing point, and an exponent. Underflow
    // quietly becomes 0.0, but overflow and the words NaN and Infinity give none. A comma as the
    // decimal separator is rejected.
    void parseRealNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << u"4.50"_s << true << 4.5;
        QTest::newRow("integer") << u"12"_s << true << 12.0;
        QTest::newRow("signs") << u"-1.5e+2"_s << true << -150.0;
        QTest::newRow("plus") << u"+.5"_s << true << 0.5;
        QTest::newRow("trailing point") << u"5."_s << true << 5.0;
        QTest::newRow("underflow") << u"1e-400"_s << true << 0.0;
        QTest::newRow("comma") << u"4,50"_s << false << 0.0;
        QTest::newRow("word") << u"abc"_s << false << 0.0;
        QTest::newRow("NaN") << u"NaN"_s << false << 0.0;
        QTest::newRow("Infinity") << u"Infinity"_s << false << 0.0;
        QTest::newRow("overflow") << u"1e400"_s << false << 0.0;
        QTest::newRow("blank") << u"1 "_s << false << 0.0;
        QTest::newRow("point only") << u"."_s << false << 0.0;
        QTest::newRow("bad exponent") << u"1e"_s << false << 0.0;
        QTest::newRow("empty") << QString() << false << 0.0;
    }
    void parseRealNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        const auto d = JsonRead::parseRealNumber(text);
        QCOMPARE(d.has_value(), valid);
        if (valid)
            QCOMPARE(*d, value);
    }

    // Decoding is strict: exactly one value with nothing after it, no leading zero, no plus sign,
    // no bare trailing point, no single quotes, and no raw newline inside text. Nesting too deep
    // throws rather than recursing on, for 100000 brackets as well as for 600 nested objects.
    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  ");
        QTest::newRow("two values") << QByteArray("1 2");
        QTest::newRow("stray bracket") << QByteArray("1]");
        // The text would be valid JSON if wrapped in brackets. It still fails because content
        // follows the first value.
        QTest::newRow("wrapped injection") << QByteArray("1],[2");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("leading zero") << QByteArray("01");
        QTest::newRow("NaN") << QByteArray("NaN");
        QTest::newRow("single quotes") << QByteArray("'a'");
        QTest::newRow("unterminated") << QByteArray("\"abc");
        QTest::newRow("raw newline in text") << QByteArray("\"a\nb\"");
        QTest::newRow("bad escape") << QByteArray("\"\\x\"");
        QTest::newRow("short unicode escape") << QByteArray("\"\\u12\"");
        QTest::newRow("plus sign") << QByteArray("+1");
        QTest::newRow("bare point") << QByteArray("1.");
        QTest::newRow("unclosed object") << QByteArray("{\"a\":1");
        QTest::newRow("key not text") << QByteArray("{1:2}");
        QTest::newRow("too deep") << QByteArray(100000, '[');
        QTest::newRow("too deep objects") << QByteArray("{\"a\":").repeated(600) + QByteArray("1")
                                                 + QByteArray("}").repeated(600);
    }
    void decodeRejects()
    {
        QFETCH(QByteArray, json);
        // The macro demands FormatError itself, so any other exception type, or none at all, fails
        // the row.
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeTree(json));
    }

    // 512 levels of arrays still decode, while the 600-level object row in decodeRejects throws.
    void decodeAcceptsNestingWithinLimit()
    {
        const QByteArray json = QByteArray("[").repeated(512) + QByteArray("]").repeated(512);
        QVERIFY(isArray(decodeTree(json)));
    }

    // With a repeated key the later value wins, so "a" reads as 2.
    void decodeKeepsLastOfRepeatedKey()
    {
        const QVariantMap m = decodeTree(QByteArray("{\"a\":1,\"a\":2}")).toMap();
        QCOMPARE(m.value(u"a"_s).toLongLong(), 2);
    }

    // Both helpers also work on QJsonValue and QJsonObject. Key "b" is absent, so "a" is taken,
    // and its array is rendered as compact text.
    void firstPresentOfAJsonObject()
    {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray("{\"a\":[1,\"x\",null]}")).object();
        QVERIFY(isInteger(o.value(u"a"_s).toArray().at(0)));
        QCOMPARE(firstPresent(o, {"b", "a"}), std::optional(u"[1,\"x\",null]"_s));
    }

    // A null counts as absent, but empty text counts as present. The search over z, a, b, c
    // therefore stops at "b" with an empty string and never reaches "x". With only z and a, no key
    // is present.
    void firstPresentTakesEmptyText()
    {
        const QVariantMap m = decodeTree(QByteArray("{\"a\":null,\"b\":\"\",\"c\":\"x\"}")).toMap();
        QCOMPARE(firstPresent(m, {"z", "a", "b", "c"}), std::optional(QString()));
        QVERIFY(!firstPresent(m, {"z", "a"}).has_value());
    }

    void writerKeepsIntegerAndRealApart()
    {
        const QByteArray text = write(decodeTree(QByteArray("{\"i\":2,\"r\":2.0,\"f\":2.5,\"n\":null,\"s\":\"a\\\"\\u0001\"}")));
        QCOMPARE(text, QByteArray("{\"f\":2.5,\"i\":2,\"n\":null,\"r\":2.0,\"s\":\"a\\\"\\u0001\"}"));
        const QVariantMap back = decodeTree(text).toMap();
        QVERIFY(isInteger(back.value(u"i"_s)));
        QVERIFY(isReal(back.value(u"r"_s)));
        QCOMPARE(write(QVariant(std::numeric_limits<double>::infinity())), QByteArray("null"));
    }

    // OrderedObject keeps keys in the order they were added instead of sorting them. An empty
    // optional is written as null. addRaw splices in text from rawArray as it is, so {} and []
    // stay nested JSON rather than becoming strings.
    void orderedObjectKeepsOrder()
    {
        OrderedObject o;
        o.add(u"z"_s, QVariant(1.0))
            .add(u"a"_s, std::optional<QString>())
            .add(u"m"_s, std::optional<qint64>(3))
            .addRaw(u"b"_s, rawArray({QByteArray("{}"), QByteArray("[]")}));
        QCOMPARE(o.text(), QByteArray("{\"z\":1.0,\"a\":null,\"m\":3,\"b\":[{},[]]}"));
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
