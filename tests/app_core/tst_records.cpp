/*
 * Checks how the record types Page, ShippingTable, ShippingZone, Profile and CartItem read loosely
 * typed JSON and write it back. Each input is written with single quotes, turned into JSON by
 * json(), decoded by JsonRead::decodeTree and passed to fromJson as a QVariantMap. Data-driven
 * slots pin down which alternate key wins, how text, numbers, reals and booleans convert, and when
 * a field stays unset. Round-trip tests pass toJsonText and toJson output back through fromJson
 * and expect an equal record. The last tests feed wrong types and very large values to every
 * reader.
 */
#include "models/cart_item.h"
#include "models/errors.h"
#include "models/json_read.h"
#include "models/page.h"
#include "models/profile.h"
#include "models/shipping.h"

#include <QJsonArray>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Test JSON written with single quotes for readability; no test text needs an apostrophe.
QByteArray json(const char *singleQuoted)
{
    // Every single quote becomes a double quote, so an escaped \' inside a row's C string ends up
    // as \" inside the JSON text.
    return QByteArray(singleQuoted).replace('\'', '"');
}

QVariantMap obj(const char *singleQuoted)
{
    // Q_ASSERT is compiled out of release builds, where non-object text would yield an empty map.
    const QVariant v = JsonRead::decodeTree(json(singleQuoted));
    Q_ASSERT(JsonRead::isObject(v));
    return v.toMap();
}

using OptText = std::optional<QString>;
using OptReal = std::optional<double>;
using OptWhole = std::optional<qint64>;

// Has no trailing slash, while initTestCase adds one, so the photo rows check that a relative path
// is joined with exactly one slash.
const QString webHost = u"https://web.example.test"_s;

} // namespace

// Registers the optional types so they can be QTest columns and QFETCH targets.
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(OptReal)
Q_DECLARE_METATYPE(OptWhole)

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Set before any test runs; profilePhoto expects relative photo paths to be joined to this
    // host.
    void initTestCase() { qputenv("VANTRY_WEB_HOST", (webHost + u"/"_s).toUtf8()); }

    // Page

    void pageId_data()
    {
        // The id comes from the first usable key among several, with id first and pageId ahead of
        // id_page. JSON false, JSON null and empty text are skipped, but the text 'null' and
        // untrimmed text are kept as they are. Numbers become their text, and a whole real keeps
        // its '.0', so 3.0 gives '3.0'.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("id");
        QTest::newRow("number 0") << json("{'id':0}") << u"0"_s;
        QTest::newRow("false then page_id") << json("{'id':false,'page_id':'7'}") << u"7"_s;
        QTest::newRow("empty only") << json("{'id':''}") << QString();
        QTest::newRow("empty then pid") << json("{'id':'','pid':9}") << u"9"_s;
        QTest::newRow("text null accepted") << json("{'id':'null','page_id':'7'}") << u"null"_s;
        QTest::newRow("not trimmed") << json("{'id':' 5 '}") << u" 5 "_s;
        QTest::newRow("order pageId before id_page") << json("{'id_page':'b','pageId':'a'}") << u"a"_s;
        QTest::newRow("whole real") << json("{'id':null,'id_page':3.0}") << u"3.0"_s;
        QTest::newRow("none") << QByteArray("{}") << QString();
    }
    void pageId()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, id);
        QCOMPARE(Page::fromJson(obj(json.constData())).id, id);
    }

    void pageTitle_data()
    {
        // Unlike id, an empty title stops the search and stays empty instead of falling through to
        // name. 'No Name' appears only when title, name and page_name are all missing or null.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty stays empty") << json("{'title':'','name':'N'}") << QString();
        QTest::newRow("missing") << QByteArray("{}") << u"No Name"_s;
        QTest::newRow("all null") << json("{'title':null,'name':null,'page_name':null}") << u"No Name"_s;
        QTest::newRow("page_name") << json("{'title':null,'page_name':'P'}") << u"P"_s;
        QTest::newRow("number name") << json("{'name':5}") << u"5"_s;
    }
    void pageTitle()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, title);
        QCOMPARE(Page::fromJson(obj(json.constData())).title, title);
    }

    void pageRating_data()
    {
        // Only whole integers are accepted, as numbers or text. '4.5', 4.0, booleans and numbers
        // beyond 64 bits all give 0, the same as a missing key.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("rating");
        QTest::newRow("number") << json("{'rating':4}") << qint64(4);
        QTest::newRow("text") << json("{'rating':'4'}") << qint64(4);
        QTest::newRow("text 4.5") << json("{'rating':'4.5'}") << qint64(0);
        QTest::newRow("whole real") << json("{'rating':4.0}") << qint64(0);
        QTest::newRow("missing") << QByteArray("{}") << qint64(0);
        QTest::newRow("negative") << json("{'rating':'-3'}") << qint64(-3);
        QTest::newRow("beyond 64 bits") << json("{'rating':99999999999999999999}") << qint64(0);
        QTest::newRow("boolean") << json("{'rating':true}") << qint64(0);
    }
    void pageRating()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, rating);
        QCOMPARE(Page::fromJson(obj(json.constData())).rating, rating);
    }

    void pageShippingCost_data()
    {
        // Accepts numbers and dot-decimal text, from the camel-case key only. Comma decimals,
        // words, NaN and values that overflow a double leave the cost unset rather than 0.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptReal>("cost");
        QTest::newRow("text") << json("{'shippingCost':'4.50'}") << OptReal(4.5);
        QTest::newRow("number") << json("{'shippingCost':3}") << OptReal(3.0);
        QTest::newRow("decimal comma") << json("{'shippingCost':'4,50'}") << OptReal();
        QTest::newRow("word") << json("{'shippingCost':'free'}") << OptReal();
        QTest::newRow("NaN text") << json("{'shippingCost':'NaN'}") << OptReal();
        QTest::newRow("overflow") << json("{'shippingCost':1e999}") << OptReal();
        QTest::newRow("missing") << QByteArray("{}") << OptReal();
        QTest::newRow("snake case not read") << json("{'shipping_cost':'2'}") << OptReal();
    }
    void pageShippingCost()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptReal, cost);
        QCOMPARE(Page::fromJson(obj(json.constData())).shippingCost, cost);
    }

    void pageFirstPresentFields()
    {
        // page_logo wins over logo while photo is null, cover_photo fills cover and description
        // fills content.
        const Page p = Page::fromJson(obj("{'page_logo':'L','logo':'X','cover_photo':'C','description':'D',"
            "'photo':null}"));
        QCOMPARE(p.photo, OptText(u"L"_s));
        QCOMPARE(p.cover, OptText(u"C"_s));
        QCOMPARE(p.content, OptText(u"D"_s));
        // photo comes ahead of page_logo in the search: a null photo was skipped above, but an
        // empty one is taken.
        const Page q = Page::fromJson(obj("{'photo':'','page_logo':'L'}"));
        QCOMPARE(q.photo, OptText(QString())); // present even when empty
    }

    void pageReadString_data()
    {
        // These keys trim their text and skip JSON null, JSON false, blank text, and the texts
        // 'null' and 'false' after trimming, moving on to the next key. brand_key is tried before
        // brandKey and brand_group, and a number becomes its text.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptText>("brandKey");
        QTest::newRow("trimmed") << json("{'brand_key':'  k1 '}") << OptText(u"k1"_s);
        QTest::newRow("skips null false blanks")
            << json("{'brand_key':'null','brandKey':' false ','brand_group':'   '}") << OptText();
        QTest::newRow("skips to next") << json("{'brand_key':'null','brandKey':'K'}") << OptText(u"K"_s);
        QTest::newRow("json null skipped") << json("{'brand_key':null,'brand_group':7}") << OptText(u"7"_s);
        QTest::newRow("boolean false skipped") << json("{'brand_key':false}") << OptText();
    }
    void pageReadString()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptText, brandKey);
        QCOMPARE(Page::fromJson(obj(json.constData())).brandKey, brandKey);
    }

    void pageOtherReadStringKeys()
    {
        // The empty pageType is skipped, so type supplies the page type; plan, role and lang fill
        // pack, callerRole and locale.
        const Page p = Page::fromJson(obj("{'defaultShippingTableId':'t1','pageType':'','type':'shop',"
            "'plan':'pro','role':'owner','lang':'it'}"));
        QCOMPARE(p.defaultShippingTableId, OptText(u"t1"_s));
        QCOMPARE(p.pageType, OptText(u"shop"_s));
        QCOMPARE(p.pack, OptText(u"pro"_s));
        QCOMPARE(p.callerRole, OptText(u"owner"_s));
        QCOMPARE(p.locale, OptText(u"it"_s));
    }

    void pageStaff()
    {
        // An array of strings is kept even when empty; null and a missing key both leave staff
        // unset.
        QCOMPARE(Page::fromJson(obj("{'staff':['a','b']}")).staff, std::optional(QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(Page::fromJson(obj("{'staff':[]}")).staff, std::optional(QStringList()));
        QVERIFY(!Page::fromJson(obj("{'staff':null}")).staff.has_value());
        QVERIFY(!Page::fromJson(obj("{}")).staff.has_value());
    }

    void pageStaffOfWrongTypeFails_data()
    {
        // Anything other than null, a missing key or an array of plain strings throws TypeError
        // instead of being coerced.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("text") << json("{'staff':'a'}");
        QTest::newRow("object") << json("{'staff':{'a':1}}");
        QTest::newRow("number element") << json("{'staff':['a',1]}");
        QTest::newRow("null element") << json("{'staff':[null]}");
        QTest::newRow("nested array") << json("{'staff':[['a']]}");
    }
    void pageStaffOfWrongTypeFails()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(TypeError, Page::fromJson(obj(json.constData())));
    }

    void pageShippingTables_data()
    {
        // shipping_tables may be an array or text holding JSON, and only object elements become
        // tables, with ids turned into text. Blank, 'false', 'null', broken or non-array text
        // gives no tables, and so do numbers and objects. shippingTables is read only when
        // shipping_tables is null, and an empty array under the snake-case key still wins. The
        // last row nests 5000 brackets inside the text to check that the embedded decode gives up
        // without failing.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("tableIds");
        QTest::newRow("text []") << json("{'shipping_tables':' [] '}") << QStringList();
        QTest::newRow("text false") << json("{'shipping_tables':'false'}") << QStringList();
        QTest::newRow("text null") << json("{'shipping_tables':'null'}") << QStringList();
        QTest::newRow("empty text") << json("{'shipping_tables':''}") << QStringList();
        QTest::newRow("broken text") << json("{'shipping_tables':'[{\\'id\\':'}") << QStringList();
        // After json() the inner \' become \", so the text holds an array of three elements, of
        // which 5 is dropped and {"id":2} gives '2'.
        QTest::newRow("embedded JSON text")
            << json("{'shipping_tables':'[{\\'id\\':\\'t1\\'},5,{\\'id\\':2}]'}")
            << QStringList{u"t1"_s, u"2"_s};
        QTest::newRow("embedded object text") << json("{'shipping_tables':'{\\'id\\':1}'}") << QStringList();
        QTest::newRow("array") << json("{'shipping_tables':[{'id':'a'},'x',null,{'id':'b'}]}")
                               << QStringList{u"a"_s, u"b"_s};
        QTest::newRow("camel case when snake none")
            << json("{'shipping_tables':null,'shippingTables':[{'id':'c'}]}") << QStringList{u"c"_s};
        QTest::newRow("camel case ignored when snake present")
            << json("{'shipping_tables':[],'shippingTables':[{'id':'c'}]}") << QStringList();
        QTest::newRow("number") << json("{'shipping_tables':5}") << QStringList();
        QTest::newRow("object") << json("{'shipping_tables':{'id':'a'}}") << QStringList();
        QTest::newRow("deeply nested text")
            << (json("{'shipping_tables':'") + json("[").repeated(5000) + QByteArray("'}"))
            << QStringList();
    }
    void pageShippingTables()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, tableIds);
        QStringList ids;
        for (const ShippingTable &t : Page::fromJson(obj(json.constData())).shippingTables)
            ids << t.id;
        QCOMPARE(ids, tableIds);
    }

    void pageToJsonKeyOrder()
    {
        // Output has a fixed key order with every field present and unset ones null; title falls
        // back to 'No Name' and currency to 'EUR', and reals keep a '.0', as in 4.0. Camel-case
        // keys such as shippingCost sit beside snake-case ones such as shipping_tables, matching
        // the keys the readers accept.
        Page p;
        p.id = u"7"_s;
        p.staff = QStringList{u"s"_s};
        p.shippingCost = 4.0;
        ShippingTable t;
        t.id = u"t"_s;
        ShippingZone z;
        z.countries = {u"IT"_s};
        z.flat = 2.5;
        t.zones = {z};
        p.shippingTables = {t};
        p.locale = u"it"_s;
        QCOMPARE(p.toJsonText(),
                 json("{'id':'7','title':'No Name','photo':null,'cover':null,'content':null,'city':null,"
                            "'rating':0,'domain':null,'staff':['s'],'address':null,'phone':null,'zip':null,"
                            "'country':null,'shippingCost':4.0,'shippingTime':null,'shipping_tables':[{'id':'t',"
                            "'name':'','currency':'EUR','is_default':false,'zones':[{'countries':['IT'],"
                            "'catch_all':false,'flat':2.5}]}],'default_shipping_table_id':null,'brand_key':null,"
                            "'page_type':null,'pack':null,'caller_role':null,'locale':'it'}"));
        const QJsonObject o = p.toJson();
        // 22 keys, as in the text above; an unset staff is written as null, not as an empty array.
        QCOMPARE(o.size(), 22);
        QVERIFY(o.value(u"staff"_s).isArray());
        QCOMPARE(Page().toJson().value(u"staff"_s).type(), QJsonValue::Null);
    }

    void pageRoundTrip()
    {
        // Uses alternate keys and loose forms: a pid with a space, a text rating, a 'yes' flag, a
        // '3,5' flat and lowercase codes. The normalised record must read back unchanged both
        // through its text and through a QJsonObject.
        const Page p = Page::fromJson(obj("{'pid':' 9','name':'Shop','logo':'l.png','cover':'c','content':'x',"
            "'city':'Roma','rating':'5','domain':'shop.example','staff':['a','b'],'address':'via 1','phone':'1',"
            "'zip':'00100','country':'IT','shippingCost':'0.1','shippingTime':'2d',"
            "'shippingTables':[{'id':1,'name':'N','currency':'usd','isDefault':'yes','zones':[{'countries':['fr'],"
            "'catchAll':true,'flat':'3,5','freeOver':0}]}],'defaultShippingTableId':'1','brand_group':'g',"
            "'type':'shop','plan':'p','role':'r','lang':'it'}"));
        QCOMPARE(Page::fromJson(JsonRead::decodeTree(p.toJsonText()).toMap()), p);
        QCOMPARE(Page::fromJson(p.toJson()), p);
        // A free_over of 0 stays set at 0.0 instead of being treated as absent.
        QCOMPARE(p.shippingTables.value(0).zones.value(0).freeOver, OptReal(0.0));
    }

    // Shipping

    void zoneCountries()
    {
        // Codes are trimmed and upper-cased, null, empty and blank entries are dropped, and a
        // number becomes its text; a plain string instead of an array gives no countries.
        const ShippingZone z = ShippingZone::fromJson(obj("{'countries':[' it',null,'','fr ',5,'  ']}"));
        QCOMPARE(z.countries, (QStringList{u"IT"_s, u"FR"_s, u"5"_s}));
        QVERIFY(ShippingZone::fromJson(obj("{'countries':'IT'}")).countries.isEmpty());
    }

    void zoneAmounts_data()
    {
        // Unlike Page's shippingCost, zone amounts accept a decimal comma and surrounding blanks.
        // A thousands separator, words, booleans, NaN and overflow are unreadable, leaving flat at
        // 0.0 and freeOver unset. free_over wins over freeOver even when its value cannot be read.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("flat");
        QTest::addColumn<OptReal>("freeOver");
        QTest::newRow("decimal comma") << json("{'flat':'2,5','free_over':' 10,00 '}") << 2.5 << OptReal(10.0);
        QTest::newRow("empty flat") << json("{'flat':''}") << 0.0 << OptReal();
        QTest::newRow("free_over 0") << json("{'flat':1,'free_over':0}") << 1.0 << OptReal(0.0);
        QTest::newRow("camel case free over") << json("{'freeOver':'7'}") << 0.0 << OptReal(7.0);
        QTest::newRow("snake wins even unreadable") << json("{'free_over':'abc','freeOver':7}") << 0.0 << OptReal();
        QTest::newRow("word") << json("{'flat':'free'}") << 0.0 << OptReal();
        QTest::newRow("thousands separator") << json("{'flat':'1,234.5'}") << 0.0 << OptReal();
        QTest::newRow("boolean") << json("{'flat':true}") << 0.0 << OptReal();
        QTest::newRow("NaN text") << json("{'flat':'NaN'}") << 0.0 << OptReal();
        QTest::newRow("overflow") << json("{'flat':1e999,'free_over':'1e999'}") << 0.0 << OptReal();
    }
    void zoneAmounts()
    {
        QFETCH(QByteArray, json);
        QFETCH(double, flat);
        QFETCH(OptReal, freeOver);
        const ShippingZone z = ShippingZone::fromJson(obj(json.constData()));
        QCOMPARE(z.flat, flat);
        QCOMPARE(z.freeOver, freeOver);
    }

    void zoneToJson()
    {
        // The text '1' reads as catch_all true; output writes reals with '.0'.
        ShippingZone z = ShippingZone::fromJson(obj("{'countries':['it'],'catch_all':'1','flat':'2','free_over':0}"));
        QCOMPARE(z.toJsonText(), json("{'countries':['IT'],'catch_all':true,'flat':2.0,'free_over':0.0}"));
        // A zero free_over is still written; only an unset one is left out, in the text and in the
        // object alike.
        QCOMPARE(z.toJson().value(u"free_over"_s).toDouble(), 0.0);
        z.freeOver.reset();
        QVERIFY(!z.toJsonText().contains("free_over"));
        QVERIFY(!z.toJson().contains(u"free_over"_s));
    }

    void asBool_data()
    {
        // _asBool is true for JSON true, the number 1 and texts such as 'TRUE', 'YeS ' and '1'.
        // The real 1.0, other numbers, 'on', null and a missing key are false.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("value");
        QTest::newRow("true") << json("{'v':true}") << true;
        QTest::newRow("false") << json("{'v':false}") << false;
        QTest::newRow("yes any case, blank") << json("{'v':'YeS '}") << true;
        QTest::newRow("text 1") << json("{'v':'1'}") << true;
        QTest::newRow("number 1") << json("{'v':1}") << true;
        QTest::newRow("number 2") << json("{'v':2}") << false;
        QTest::newRow("real 1.0") << json("{'v':1.0}") << false;
        QTest::newRow("text TRUE") << json("{'v':'TRUE'}") << true;
        QTest::newRow("text on") << json("{'v':'on'}") << false;
        QTest::newRow("null") << json("{'v':null}") << false;
        QTest::newRow("missing") << QByteArray("{}") << false;
    }
    void asBool()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, value);
        QCOMPARE(Shipping::_asBool(obj(json.constData()).value(u"v"_s)), value);
    }

    void tableFields()
    {
        // The id becomes text, currency is upper-cased, and a null name becomes empty.
        const ShippingTable a = ShippingTable::fromJson(obj("{'id':3,'name':null,'currency':'usd','is_default':'yes '}"));
        QCOMPARE(a.id, u"3"_s);
        QCOMPARE(a.name, QString());
        QCOMPARE(a.currency, u"USD"_s);
        QVERIFY(a.isDefault);
        // currency falls back to 'EUR', is_default 2 counts as false, and zone elements that are
        // not objects are dropped.
        const ShippingTable b = ShippingTable::fromJson(obj("{'is_default':2,'isDefault':true,'zones':[1,{'flat':1},'x']}"));
        QCOMPARE(b.currency, u"EUR"_s);
        QVERIFY(!b.isDefault); // "is_default" is present, so "isDefault" is not consulted
        QCOMPARE(b.zones.size(), 1);
        // The text 'true' also sets the flag through the camel-case key.
        QVERIFY(ShippingTable::fromJson(obj("{'isDefault':'true'}")).isDefault);
        // zones must be an array; a single object gives no zones.
        QCOMPARE(ShippingTable::fromJson(obj("{'zones':{'flat':1}}")).zones.size(), 0);
        QCOMPARE(a.toJsonText(), json("{'id':'3','name':'','currency':'USD','is_default':true,'zones':[]}"));
    }

    // Profile

    void profilePhoto_data()
    {
        // Relative paths, with or without a leading slash, are joined to the web host with one
        // slash, and http and https URLs are kept. Empty text and null give no photo, and a number
        // is treated as a relative path.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptText>("photo");
        QTest::newRow("relative") << json("{'photo':'img/a.png'}") << OptText(webHost + u"/img/a.png"_s);
        QTest::newRow("leading slash") << json("{'photo':'/img/a.png'}") << OptText(webHost + u"/img/a.png"_s);
        QTest::newRow("https") << json("{'photo':'https://cdn.test/a.png'}") << OptText(u"https://cdn.test/a.png"_s);
        QTest::newRow("http") << json("{'photo':'http://cdn.test/a.png'}") << OptText(u"http://cdn.test/a.png"_s);
        QTest::newRow("empty") << json("{'photo':''}") << OptText();
        QTest::newRow("null") << json("{'photo':null}") << OptText();
        QTest::newRow("number") << json("{'photo':5}") << OptText(webHost + u"/5"_s);
    }
    void profilePhoto()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptText, photo);
        QCOMPARE(Profile::fromJson(obj(json.constData())).photo, photo);
    }

    void profileNumbers_data()
    {
        // age and uid take integers only, as numbers or digit text, so '12a', 31.0 and 1e2 leave
        // them unset, while followedPages falls back to 0. balance is 0.0 when missing or null,
        // but unset for unreadable text, comma decimals, booleans and overflow.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<OptWhole>("age");
        QTest::addColumn<OptWhole>("uid");
        QTest::addColumn<qint64>("followedPages");
        QTest::addColumn<OptReal>("balance");
        QTest::newRow("numbers") << json("{'age':31,'uid':12,'followedPages':3,'balance':7}")
                                 << OptWhole(31) << OptWhole(12) << qint64(3) << OptReal(7.0);
        QTest::newRow("texts") << json("{'age':'31','uid':'12a','followedPages':'3','balance':'12.5'}")
                               << OptWhole(31) << OptWhole() << qint64(0) << OptReal(12.5);
        QTest::newRow("whole reals") << json("{'age':31.0,'uid':1e2,'followedPages':3.0,'balance':2.0}")
                                     << OptWhole() << OptWhole() << qint64(0) << OptReal(2.0);
        QTest::newRow("missing") << QByteArray("{}") << OptWhole() << OptWhole() << qint64(0) << OptReal(0.0);
        QTest::newRow("null balance") << json("{'balance':null}") << OptWhole() << OptWhole() << qint64(0) << OptReal(0.0);
        QTest::newRow("non-numeric balance") << json("{'balance':'abc'}") << OptWhole() << OptWhole() << qint64(0) << OptReal();
        QTest::newRow("comma balance") << json("{'balance':'1,5'}") << OptWhole() << OptWhole() << qint64(0) << OptReal();
        QTest::newRow("boolean balance") << json("{'balance':true}") << OptWhole() << OptWhole() << qint64(0) << OptReal();
        QTest::newRow("huge") << json("{'age':99999999999999999999,'balance':'1e999','followedPages':-5}")
                              << OptWhole() << OptWhole() << qint64(-5) << OptReal();
    }
    void profileNumbers()
    {
        QFETCH(QByteArray, json);
        QFETCH(OptWhole, age);
        QFETCH(OptWhole, uid);
        QFETCH(qint64, followedPages);
        QFETCH(OptReal, balance);
        const Profile p = Profile::fromJson(obj(json.constData()));
        QCOMPARE(p.age, age);
        QCOMPARE(p.uid, uid);
        QCOMPARE(p.followedPages, followedPages);
        QCOMPARE(p.balance, balance);
    }

    void profileFlagsOnlyJsonTrue()
    {
        // Only JSON true sets these flags; 'true', 1 and 'yes' do not, unlike _asBool.
        const Profile p = Profile::fromJson(obj("{'isVantryPayActivated':'true','isVantryPayRewardsClaimed':1,"
            "'isFollowingRewardsClaimed':true,'isProfileRewardsClaimed':'yes'}"));
        QVERIFY(!p.isVantryPayActivated);
        QVERIFY(!p.isVantryPayRewardsClaimed);
        QVERIFY(p.isFollowingRewardsClaimed);
        QVERIFY(!p.isProfileRewardsClaimed);
    }

    void profileTextForms()
    {
        // Text fields take any scalar as its text, so 2.0 becomes '2.0', and take objects or
        // arrays as compact JSON; an empty string stays set.
        const Profile p = Profile::fromJson(obj("{'telephone':3331234,'zip':2.0,'city':true,'locale':{'a':1},"
            "'currency_code':'EUR','affiliation_link':'','wallet':[1]}"));
        QCOMPARE(p.telephone, OptText(u"3331234"_s));
        QCOMPARE(p.zip, OptText(u"2.0"_s));
        QCOMPARE(p.city, OptText(u"true"_s));
        // The object becomes compact JSON text with double quotes.
        QCOMPARE(p.locale, OptText(QString::fromUtf8(json("{'a':1}"))));
        QCOMPARE(p.currencyCode, OptText(u"EUR"_s));
        QCOMPARE(p.affiliationLink, OptText(QString()));
        QCOMPARE(p.wallet, OptText(u"[1]"_s));
        // A QJsonObject cannot hold a whole real: Qt reads 2.0 as the integer 2.
        QCOMPARE(Profile::fromJson(QJsonObject{{u"zip"_s, 2.0}}).zip, OptText(u"2"_s));
    }

    void profileToJsonKeyOrder()
    {
        // Unset text fields and uid are written as null, flags as false and followedPages as 0,
        // and balance 12.0 keeps its '.0'.
        Profile p;
        p.email = u"a@b.c"_s;
        p.wallet = u"w"_s;
        p.age = 31;
        p.balance = 12.0;
        QCOMPARE(p.toJsonText(),
                 json("{'username':null,'name':null,'surname':null,'address':null,'telephone':null,"
                            "'zip':null,'locale':null,'currency':null,'email':'a@b.c','city':null,'photo':null,"
                            "'gender':null,'twitter':null,'skype':null,'age':31,'currency_code':null,"
                            "'affiliation_link':null,'uid':null,'result':null,'redirect':null,"
                            "'isVantryPayActivated':false,'isVantryPayRewardsClaimed':false,"
                            "'isFollowingRewardsClaimed':false,'isProfileRewardsClaimed':false,'followedPages':0,"
                            "'balance':12.0,'wallet':'w'}"));
        // 27 keys, as in the text above.
        QCOMPARE(p.toJson().size(), 27);
    }

    void profileRoundTrip()
    {
        // A balance of 0.30000000000000004 checks that writing keeps every digit a double needs to
        // read back equal.
        const Profile p = Profile::fromJson(obj("{'username':'u','name':'N','surname':'S','address':'A',"
            "'telephone':'1','zip':'2','locale':'it','currency':'EUR','email':'e@x.test','city':'C',"
            "'photo':'https://cdn.test/p.png','gender':'f','twitter':'t','skype':'s','wallet':'w','age':'40',"
            "'currency_code':'EUR','affiliation_link':'l','uid':77,'result':'ok','redirect':'r',"
            "'isVantryPayActivated':true,'isVantryPayRewardsClaimed':true,'isFollowingRewardsClaimed':false,"
            "'isProfileRewardsClaimed':true,'followedPages':12,'balance':'0.30000000000000004'}"));
        QCOMPARE(Profile::fromJson(JsonRead::decodeTree(p.toJsonText()).toMap()), p);
        QCOMPARE(Profile::fromJson(p.toJson()), p);

        // An unset balance is written as null, and null reads back as 0.0, so this field does not
        // round-trip to unset.
        Profile none = p;
        none.balance.reset();
        QVERIFY(none.toJsonText().contains(json("'balance':null")));
        QCOMPARE(Profile::fromJson(JsonRead::decodeTree(none.toJsonText()).toMap()).balance, OptReal(0.0));
    }

    // Cart items

    void cartQuantity_data()
    {
        // Takes integers as numbers or text and keeps negatives; a whole real, a word, a value
        // beyond 64 bits or a missing key give the default 1.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("quantity");
        QTest::newRow("text 3") << json("{'quantity':'3'}") << qint64(3);
        QTest::newRow("number 3") << json("{'quantity':3}") << qint64(3);
        QTest::newRow("whole real 2.0") << json("{'quantity':2.0}") << qint64(1);
        QTest::newRow("missing") << QByteArray("{}") << qint64(1);
        QTest::newRow("word") << json("{'quantity':'two'}") << qint64(1);
        QTest::newRow("negative") << json("{'quantity':-2}") << qint64(-2);
        QTest::newRow("beyond 64 bits") << json("{'quantity':'99999999999999999999'}") << qint64(1);
    }
    void cartQuantity()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, quantity);
        QCOMPARE(CartItem::fromJson(obj(json.constData())).quantity, quantity);
    }

    void cartDefaultsAndTextForms()
    {
        // Defaults are type 'products', price '0.00', currency '$' and an empty pageLogo, with
        // photo and pageName unset.
        const CartItem d = CartItem::fromJson(obj("{}"));
        QCOMPARE(d.type, u"products"_s);
        QCOMPARE(d.price, u"0.00"_s);
        QCOMPARE(d.currency, u"$"_s);
        QCOMPARE(d.pageLogo, QString());
        QVERIFY(!d.photo && !d.pageName);
        // Numbers become text, and 9.90 as a JSON number loses its trailing zero, giving '9.9'.
        const CartItem n = CartItem::fromJson(obj("{'id':5,'price':9.90,'title':10}"));
        QCOMPARE(n.id, u"5"_s);
        QCOMPARE(n.price, u"9.9"_s);
        QCOMPARE(n.title, u"10"_s);
    }

    void cartDecodeList()
    {
        // Empty or missing text, and valid JSON that is not an array, give an empty list, while
        // malformed JSON throws FormatError. Non-object elements and items whose id is missing or
        // empty are dropped, so of five elements only 'a' and 'b' remain.
        QVERIFY(CartItem::decodeList(QString()).isEmpty());
        QVERIFY(CartItem::decodeList(std::optional<QString>()).isEmpty());
        QVERIFY(CartItem::decodeList(QString::fromUtf8(json("{'id':'a'}"))).isEmpty());
        QVERIFY(CartItem::decodeList(QString::fromUtf8(json("5"))).isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatError, CartItem::decodeList(QString::fromUtf8(json("[{"))));
        const QList<CartItem> items =
            CartItem::decodeList(QString::fromUtf8(json("[{'id':'a'},{'title':'no id'},7,{'id':''},{'id':'b','quantity':'2'}]")));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].id, u"a"_s);
        QCOMPARE(items[1].quantity, 2);
    }

    void cartEncodeAndRoundTrip()
    {
        // Encoding writes every field in a fixed order, with pageName null when unset.
        CartItem a;
        a.id = u"a"_s;
        a.price = u"1.50"_s;
        a.quantity = 2;
        a.photo = u"p"_s;
        QCOMPARE(CartItem::encodeList({a}),
                 QString::fromUtf8(json("[{'id':'a','type':'products','title':'','price':'1.50','currency':'$','photo':'p',"
                                        "'pageName':null,'quantity':2,'pageLogo':''}]")));
        // The second item adds a quote, a newline and a multi-byte character to the id, plus a
        // negative quantity, and both items must decode back equal.
        CartItem b = a;
        b.id = u"b\"\n€"_s;
        b.quantity = -1;
        QCOMPARE(CartItem::decodeList(CartItem::encodeList({a, b})), (QList<CartItem>{a, b}));
        // An empty list encodes as '[]'.
        QCOMPARE(CartItem::encodeList({}), u"[]"_s);
        QCOMPARE(CartItem::fromJson(b.toJson()), b);
    }

    // Damaged and outsized input: every reader must finish without crashing.

    void readersSurviveWrongTypes()
    {
        // For each value, builds one object with every listed key set to it and runs every reader
        // on it. Only Page may throw, and only TypeError. null and [] are valid staff values, so
        // for those Page must not throw and must round-trip.
        const QList<QByteArray> values = {"null", "true", "0", "-1", "1.5", "1e308", "''", "'NaN'", "'-Infinity'",
                                          "[]", "{}", "[null]", "{'a':[{}]}", "'\\u0000'"};
        const QList<QByteArray> keys = {"id", "title", "name", "photo", "rating", "staff", "shippingCost",
                                        "shipping_tables", "shippingTables", "balance", "age", "uid", "followedPages",
                                        "isVantryPayActivated", "quantity", "price", "countries", "flat", "free_over",
                                        "zones", "currency", "is_default"};
        for (const QByteArray &value : values) {
            QByteArray text = "{";
            for (const QByteArray &key : keys)
                text += '"' + key + "\":" + value + ',';
            // Drops the comma after the last key.
            text.chop(1);
            text += '}';
            const QVariantMap m = obj(text.constData());
            Profile::fromJson(m);
            ShippingTable::fromJson(m);
            ShippingZone::fromJson(m);
            CartItem::fromJson(m);
            try {
                const Page p = Page::fromJson(m);
                QCOMPARE(Page::fromJson(JsonRead::decodeTree(p.toJsonText()).toMap()), p);
            } catch (const TypeError &) {
                QVERIFY(value != "null" && value != "[]");
            }
        }
    }

    void readersSurviveHugeValues()
    {
        // Two million '7' characters are too long for a 64-bit integer and beyond the range of a
        // double, so numeric fields fall back to their defaults while id keeps the whole text.
        const QString big(2'000'000, u'7');
        QVariantMap m;
        for (const char *key : {"id", "title", "rating", "shippingCost", "balance", "age", "quantity", "flat"})
            m.insert(QLatin1String(key), big);
        const Page p = Page::fromJson(m);
        QCOMPARE(p.id.size(), big.size());
        QCOMPARE(p.rating, 0);
        QVERIFY(!p.shippingCost);
        QVERIFY(!Profile::fromJson(m).age);
        QVERIFY(!Profile::fromJson(m).balance); // beyond a 64-bit real
        QCOMPARE(CartItem::fromJson(m).quantity, 1);
        QCOMPARE(ShippingZone::fromJson(m).flat, 0.0);
        // Deep nesting inside an embedded JSON text is refused by the decoder, not a stack overflow.
        m.insert(u"shipping_tables"_s, QString(200'000, u'['));
        QVERIFY(Page::fromJson(m).shippingTables.isEmpty());
    }
};

// Builds a main that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
