/*
 * Checks how home feed records are read from decoded JSON maps: the response with its items,
 * effective tab and has_more flag, each item with its fallbacks and cleaned addresses, each page
 * with its initial, and the sells. Every test decodes a JSON text with JsonRead::decodeTree and
 * passes the resulting map to a fromJson, so only the reading of already parsed values is
 * exercised. The rows show a strict reading. Booleans count only as JSON true, and ids are whole
 * numbers or digit text. Wrong types fall back to defaults instead of failing.
 */
#include "models/home_feed_item.h"
#include "models/json_read.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QVariantMap object(const QByteArray &json)
{
    // Every JSON text given here is an object, so the map holds its top-level members.
    return JsonRead::decodeTree(json).toMap();
}

} // namespace

class TestHomeFeedRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tab is tab_effective, else tab, else foryou. A null tab_effective falls through to tab,
    // and a number 3 is read as the text "3". Only object entries become items, so
    // [{id:1},"x",2,null,[],{id:2}] yields 2. has_more is true only for JSON true, not for "true"
    // or 1.
    void response_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("empty") << QByteArray("{}") << 0 << u"foryou"_s << false;
        QTest::newRow("effective tab first") << QByteArray("{\"tab_effective\":\"nearby\",\"tab\":\"following\"}") << 0
                                             << u"nearby"_s << false;
        QTest::newRow("tab") << QByteArray("{\"tab_effective\":null,\"tab\":\"following\"}") << 0 << u"following"_s << false;
        QTest::newRow("tab as a number") << QByteArray("{\"tab\":3}") << 0 << u"3"_s << false;
        QTest::newRow("only objects are items") << QByteArray("{\"items\":[{\"id\":1},\"x\",2,null,[],{\"id\":2}]}") << 2
                                                << u"foryou"_s << false;
        QTest::newRow("items not an array") << QByteArray("{\"items\":{\"id\":1}}") << 0 << u"foryou"_s << false;
        QTest::newRow("has more") << QByteArray("{\"has_more\":true}") << 0 << u"foryou"_s << true;
        QTest::newRow("has more as text") << QByteArray("{\"has_more\":\"true\"}") << 0 << u"foryou"_s << false;
        QTest::newRow("has more as 1") << QByteArray("{\"has_more\":1}") << 0 << u"foryou"_s << false;
    }

    void response()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, items);
        QFETCH(QString, tab);
        QFETCH(bool, hasMore);
        const HomeFeedResponse read = HomeFeedResponse::fromJson(object(json));
        QCOMPARE(read.items.size(), items);
        QCOMPARE(read.tabEffective, tab);
        QCOMPARE(read.hasMore, hasMore);
    }

    void itemInOrder()
    {
        // Items keep the order they have in the array.
        const HomeFeedResponse read = HomeFeedResponse::fromJson(object("{\"items\":[{\"id\":\"a\"},{\"id\":\"b\"}]}"));
        QCOMPARE(read.items.at(0).id, u"a"_s);
        QCOMPARE(read.items.at(1).id, u"b"_s);
    }

    void item()
    {
        // One item covers every field. The id 17 becomes the text "17" and the photo is trimmed.
        // The text "null", the text "false" and a blank link each become none. is_story true
        // holds, while is_video given as the text "true" stays false. ago_days given as the text
        // "2" is read as 2.
        const HomeFeedItem item = HomeFeedItem::fromJson(object(
            "{\"id\": 17, \"uniquekey\": \"post-17\", \"kind\": \"story\", \"type\": \"post\", \"title\": \"Hi\","
            " \"excerpt\": \"Short\", \"date_label\": \"2 days ago\", \"photo\": \" https://img.example.test/a.jpg \","
            " \"photo_small\": \"null\", \"video_link\": \"false\", \"link\": \"   \", \"is_story\": true,"
            " \"is_video\": \"true\", \"ago_days\": \"2\","
            " \"page\": {\"name\": \"shop\", \"id\": \"5\", \"followed\": true, \"photo\": \"/p.png\"},"
            " \"sells\": [{\"id\": 3, \"title\": \"Mug\", \"price\": 9.5, \"currency\": \"EUR\"}, \"x\", {\"table\": \"events\"}]}"));
        QCOMPARE(item.id, u"17"_s);
        QCOMPARE(item.uniqueKey, u"post-17"_s);
        QCOMPARE(item.kind, u"story"_s);
        QCOMPARE(item.title, u"Hi"_s);
        QCOMPARE(item.excerpt, u"Short"_s);
        QCOMPARE(item.dateLabel, u"2 days ago"_s);
        QCOMPARE(item.photo, std::optional(u"https://img.example.test/a.jpg"_s));
        QVERIFY(!item.photoSmall);
        QVERIFY(!item.videoLink);
        QVERIFY(!item.link);
        QVERIFY(item.isStory);
        QVERIFY(!item.isVideo);
        QCOMPARE(item.agoDays, std::optional<qint64>(2));
        // The page id "5" reads as 5, and its initial is the upper-cased first letter of "shop".
        QVERIFY(item.page);
        QCOMPARE(item.page->name, u"shop"_s);
        QCOMPARE(item.page->id, qint64(5));
        QCOMPARE(item.page->initial, u"S"_s);
        QVERIFY(item.page->followed);
        QCOMPARE(item.page->photo, std::optional(u"/p.png"_s));
        // Of the three sells, the text "x" is dropped. A sell with no table gets products, and a
        // sell with only a table keeps that table with id 0. The price 9.5 is kept as the text
        // "9.5".
        QCOMPARE(item.sells.size(), 2);
        QCOMPARE(item.sells.at(0).id, qint64(3));
        QCOMPARE(item.sells.at(0).table, u"products"_s);
        QCOMPARE(item.sells.at(0).title, u"Mug"_s);
        QCOMPARE(item.sells.at(0).price, u"9.5"_s);
        QCOMPARE(item.sells.at(0).currency, u"EUR"_s);
        QCOMPARE(item.sells.at(1).table, u"events"_s);
        QCOMPARE(item.sells.at(1).id, qint64(0));
    }

    // uniquekey falls back to id, and kind to type, only when the first is absent or null; empty
    // text is kept as given. ago_days must be a whole number or its digit text, so 2.0 and "soon"
    // give none, while 0 is kept.
    void itemFallbacks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("uniqueKey");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("agoDays"); // -1 for none
        QTest::newRow("empty") << QByteArray("{}") << QString() << QString() << qint64(-1);
        QTest::newRow("key from id, kind from type") << QByteArray("{\"id\":9,\"type\":\"post\",\"ago_days\":0}") << u"9"_s
                                                     << u"post"_s << qint64(0);
        QTest::newRow("null falls through") << QByteArray("{\"uniquekey\":null,\"id\":\"x\",\"kind\":null,\"type\":\"t\"}") << u"x"_s
                                            << u"t"_s << qint64(-1);
        QTest::newRow("empty text does not") << QByteArray("{\"uniquekey\":\"\",\"id\":\"x\",\"kind\":\"\",\"type\":\"t\"}") << QString()
                                             << QString() << qint64(-1);
        QTest::newRow("age as a real") << QByteArray("{\"ago_days\":2.0}") << QString() << QString() << qint64(-1);
        QTest::newRow("age not a number") << QByteArray("{\"ago_days\":\"soon\"}") << QString() << QString() << qint64(-1);
    }

    void itemFallbacks()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, uniqueKey);
        QFETCH(QString, kind);
        QFETCH(qint64, agoDays);
        const HomeFeedItem item = HomeFeedItem::fromJson(object(json));
        QCOMPARE(item.uniqueKey, uniqueKey);
        QCOMPARE(item.kind, kind);
        QCOMPARE(item.agoDays, agoDays < 0 ? std::nullopt : std::optional(agoDays));
        QVERIFY(!item.isStory);
        QVERIFY(!item.isVideo);
    }

    void itemWithoutPageOrSales_data()
    {
        // page must be an object and sells an array. Anything else, null included, leaves no page
        // and no sells.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("absent") << QByteArray("{}");
        QTest::newRow("wrong types") << QByteArray("{\"page\":\"shop\",\"sells\":{\"id\":1}}");
        QTest::newRow("null") << QByteArray("{\"page\":null,\"sells\":null}");
    }

    void itemWithoutPageOrSales()
    {
        QFETCH(QByteArray, json);
        const HomeFeedItem item = HomeFeedItem::fromJson(object(json));
        QVERIFY(!item.page);
        QVERIFY(item.sells.isEmpty());
    }

    void pageInitial_data()
    {
        // The initial is the given initial upper-cased, or else the name's first character
        // upper-cased, or "?" when there is no name. An empty given initial stays empty, and null
        // counts as not given. A character beyond 16 bits is taken whole, not as half of a
        // surrogate pair.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty name") << QByteArray("{}") << u"?"_s;
        QTest::newRow("lower-case name") << QByteArray("{\"name\":\"bottega\"}") << u"B"_s;
        QTest::newRow("given, upper-cased") << QByteArray("{\"name\":\"bottega\",\"initial\":\"x\"}") << u"X"_s;
        QTest::newRow("given empty") << QByteArray("{\"name\":\"bottega\",\"initial\":\"\"}") << QString();
        QTest::newRow("null: from the name") << QByteArray("{\"name\":\"élan\",\"initial\":null}") << u"É"_s;
        QTest::newRow("a character beyond 16 bits") << QByteArray("{\"name\":\"𝒜bc\"}") << u"𝒜"_s;
    }

    void pageInitial()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, initial);
        QCOMPARE(HomeFeedPage::fromJson(object(json)).initial, initial);
    }

    void pageAndSellNumbers_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<qint64>("value");
        QTest::newRow("number") << QByteArray("42") << qint64(42);
        QTest::newRow("text") << QByteArray("\"42\"") << qint64(42);
        QTest::newRow("real") << QByteArray("4.2") << qint64(0);
        QTest::newRow("not a number") << QByteArray("\"abc\"") << qint64(0);
        QTest::newRow("null") << QByteArray("null") << qint64(0);
    }

    // Pages and sells read ids the same way: a whole number or its digit text, otherwise 0.
    void pageAndSellNumbers()
    {
        QFETCH(QByteArray, id);
        QFETCH(qint64, value);
        const QVariantMap json = object("{\"id\":" + id + "}");
        QCOMPARE(HomeFeedPage::fromJson(json).id, value);
        QCOMPARE(HomeFeedSell::fromJson(json).id, value);
    }

    // Addresses that the backend writes for "none".
    void cleanUrl_data()
    {
        // Null, JSON false, the text "null" or "false" after trimming, and blanks all become none.
        // The match is case-sensitive, so "NULL" is kept, and a number becomes its text.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("url"); // "~" for none
        QTest::newRow("absent") << QByteArray() << u"~"_s;
        QTest::newRow("JSON null") << QByteArray("null") << u"~"_s;
        QTest::newRow("text null") << QByteArray("\"null\"") << u"~"_s;
        QTest::newRow("text false") << QByteArray("\" false \"") << u"~"_s;
        QTest::newRow("JSON false") << QByteArray("false") << u"~"_s;
        QTest::newRow("blanks") << QByteArray("\"   \"") << u"~"_s;
        QTest::newRow("trimmed") << QByteArray("\" /a.png \"") << u"/a.png"_s;
        QTest::newRow("capital NULL is an address") << QByteArray("\"NULL\"") << u"NULL"_s;
        QTest::newRow("number") << QByteArray("7") << u"7"_s;
    }

    void cleanUrl()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, url);
        // The same value is placed under both photo and link, so one row checks all four readers
        // that clean an address.
        const QByteArray json = value.isEmpty() ? QByteArray("{}") : "{\"photo\":" + value + ",\"link\":" + value + "}";
        const std::optional<QString> expected = url == u"~"_s ? std::nullopt : std::optional(url);
        const QVariantMap map = object(json);
        QCOMPARE(HomeFeedItem::fromJson(map).photo, expected);
        QCOMPARE(HomeFeedItem::fromJson(map).link, expected);
        QCOMPARE(HomeFeedPage::fromJson(map).link, expected);
        QCOMPARE(HomeFeedSell::fromJson(map).photo, expected);
    }
};

QTEST_GUILESS_MAIN(TestHomeFeedRecords)
#include "tst_home_feed_records.moc"
