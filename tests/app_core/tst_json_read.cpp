#include "models/errors.h"
#include "models/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <limits>

using namespace JsonRead;

// Text forms must keep integer and real apart: "a quantity of 2.0" is not the whole number 2.
class TestJsonRead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textFormOfDecoded_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << QByteArray("12") << QStringLiteral("12");
        QTest::newRow("negative integer") << QByteArray("-7") << QStringLiteral("-7");
        QTest::newRow("whole real") << QByteArray("2.0") << QStringLiteral("2.0");
        QTest::newRow("whole real by exponent") << QByteArray("1e2") << QStringLiteral("100.0");
        QTest::newRow("real") << QByteArray("2.5") << QStringLiteral("2.5");
        QTest::newRow("real shortest digits") << QByteArray("0.1") << QStringLiteral("0.1");
        QTest::newRow("negative zero real") << QByteArray("-0.0") << QStringLiteral("-0.0");
        QTest::newRow("small real") << QByteArray("0.000001") << QStringLiteral("0.000001");
        QTest::newRow("smaller real") << QByteArray("1e-7") << QStringLiteral("1e-7");
        QTest::newRow("large real") << QByteArray("1e20") << QStringLiteral("100000000000000000000.0");
        QTest::newRow("larger real") << QByteArray("1e21") << QStringLiteral("1e+21");
        QTest::newRow("largest integer") << QByteArray("9223372036854775807") << QStringLiteral("9223372036854775807");
        QTest::newRow("integer beyond 64 bits") << QByteArray("9223372036854775808")
                                                << QStringLiteral("9223372036854776000.0");
        QTest::newRow("overflowing real") << QByteArray("1e400") << QStringLiteral("Infinity");
        QTest::newRow("true") << QByteArray("true") << QStringLiteral("true");
        QTest::newRow("false") << QByteArray("false") << QStringLiteral("false");
        QTest::newRow("text") << QByteArray("\"a b\"") << QStringLiteral("a b");
        QTest::newRow("empty text") << QByteArray("\"\"") << QString();
        QTest::newRow("escapes") << QByteArray("\"q\\\"\\\\\\/\\n\\u00e9\\ud83d\\ude00\"")
                                 << QStringLiteral("q\"\\/\n\u00e9\U0001F600");
        QTest::newRow("array") << QByteArray("[1, 2.0, \"x\", null]") << QStringLiteral("[1,2.0,\"x\",null]");
        QTest::newRow("object") << QByteArray("{\"b\": 1, \"a\": true}") << QStringLiteral("{\"a\":true,\"b\":1}");
    }
    void textFormOfDecoded()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, text);
        const std::optional<QString> form = textForm(decodeTree(json));
        QVERIFY(form.has_value());
        QCOMPARE(*form, text);
    }

    void noneHasNoTextForm()
    {
        QVERIFY(!textForm(QVariant()).has_value());
        QVERIFY(!textForm(decodeTree(QByteArray("null"))).has_value());
        QVERIFY(!textForm(QJsonValue()).has_value());
        QVERIFY(!textForm(QJsonValue(QJsonValue::Undefined)).has_value());
        QVERIFY(isNone(decodeTree(QByteArray("{}")).toMap().value(QStringLiteral("missing"))));
    }

    void realTextOfNonFinite()
    {
        QCOMPARE(realText(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("NaN"));
        QCOMPARE(realText(-std::numeric_limits<double>::infinity()), QStringLiteral("-Infinity"));
        QCOMPARE(realText(5e-324), QStringLiteral("5e-324"));
        QCOMPARE(realText(-123.456), QStringLiteral("-123.456"));
    }

    void parseWholeNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << QStringLiteral("31") << true << qint64(31);
        QTest::newRow("plus") << QStringLiteral("+4") << true << qint64(4);
        QTest::newRow("minus") << QStringLiteral("-4") << true << qint64(-4);
        QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << false << qint64(0);
        QTest::newRow("huge") << QString(5000, QLatin1Char('9')) << false << qint64(0);
        QTest::newRow("real") << QStringLiteral("4.5") << false << qint64(0);
        QTest::newRow("whole real") << QStringLiteral("2.0") << false << qint64(0);
        QTest::newRow("blank") << QStringLiteral(" 4") << false << qint64(0);
        QTest::newRow("sign only") << QStringLiteral("-") << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("hex") << QStringLiteral("0x10") << false << qint64(0);
        QTest::newRow("arabic digits") << QStringLiteral("\u0663") << false << qint64(0);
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

    void parseRealNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal") << QStringLiteral("4.50") << true << 4.5;
        QTest::newRow("integer") << QStringLiteral("12") << true << 12.0;
        QTest::newRow("signs") << QStringLiteral("-1.5e+2") << true << -150.0;
        QTest::newRow("plus") << QStringLiteral("+.5") << true << 0.5;
        QTest::newRow("trailing point") << QStringLiteral("5.") << true << 5.0;
        QTest::newRow("underflow") << QStringLiteral("1e-400") << true << 0.0;
        QTest::newRow("comma") << QStringLiteral("4,50") << false << 0.0;
        QTest::newRow("word") << QStringLiteral("abc") << false << 0.0;
        QTest::newRow("NaN") << QStringLiteral("NaN") << false << 0.0;
        QTest::newRow("Infinity") << QStringLiteral("Infinity") << false << 0.0;
        QTest::newRow("overflow") << QStringLiteral("1e400") << false << 0.0;
        QTest::newRow("blank") << QStringLiteral("1 ") << false << 0.0;
        QTest::newRow("point only") << QStringLiteral(".") << false << 0.0;
        QTest::newRow("bad exponent") << QStringLiteral("1e") << false << 0.0;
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

    void decodeRejects_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("blank") << QByteArray("  ");
        QTest::newRow("two values") << QByteArray("1 2");
        QTest::newRow("stray bracket") << QByteArray("1]");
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
        QVERIFY_THROWS_EXCEPTION(FormatError, decodeTree(json));
    }

    void decodeAcceptsNestingWithinLimit()
    {
        const QByteArray json = QByteArray("[").repeated(512) + QByteArray("]").repeated(512);
        QVERIFY(isArray(decodeTree(json)));
    }

    void decodeKeepsLastOfRepeatedKey()
    {
        const QVariantMap m = decodeTree(QByteArray("{\"a\":1,\"a\":2}")).toMap();
        QCOMPARE(m.value(QStringLiteral("a")).toLongLong(), 2);
    }

    void firstPresentOfAJsonObject()
    {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray("{\"a\":[1,\"x\",null]}")).object();
        QVERIFY(isInteger(o.value(QStringLiteral("a")).toArray().at(0)));
        QCOMPARE(firstPresent(o, {"b", "a"}), std::optional(QStringLiteral("[1,\"x\",null]")));
    }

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
        QVERIFY(isInteger(back.value(QStringLiteral("i"))));
        QVERIFY(isReal(back.value(QStringLiteral("r"))));
        QCOMPARE(write(QVariant(std::numeric_limits<double>::infinity())), QByteArray("null"));
    }

    void orderedObjectKeepsOrder()
    {
        OrderedObject o;
        o.add(QStringLiteral("z"), QVariant(1.0))
            .add(QStringLiteral("a"), std::optional<QString>())
            .add(QStringLiteral("m"), std::optional<qint64>(3))
            .addRaw(QStringLiteral("b"), rawArray({QByteArray("{}"), QByteArray("[]")}));
        QCOMPARE(o.text(), QByteArray("{\"z\":1.0,\"a\":null,\"m\":3,\"b\":[{},[]]}"));
    }
};

QTEST_GUILESS_MAIN(TestJsonRead)
#include "tst_json_read.moc"
