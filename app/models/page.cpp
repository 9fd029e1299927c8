/*
 * Reads a page record from a JSON object or a decoded variant tree and writes it back as JSON text
 * with a fixed key order. The QJsonObject overload converts its input and hands it to the map
 * overload, which fills each field in turn from one key or from a list of alternative keys tried
 * in order. Staff, shipping tables and the id have dedicated readers, and readStaff throws
 * TypeError on a malformed list. toJsonText embeds each shipping table's own text raw, and toJson
 * parses that text back.
 */
#include "models/page.h"
#include "models/errors.h"
#include "models/json_read.h"

using namespace Qt::StringLiterals;

using namespace JsonRead;

namespace {

// Whether a missing or null key yields none is decided by textForm, not here.
std::optional<QString> text(const QVariantMap &json, const char *key)
{
    return textForm(json.value(QLatin1String(key)));
}

// A single bad element rejects the whole list rather than being skipped; for example, ["a", 3]
// throws at the second element.
QStringList readStaff(const QVariant &value)
{
    if (!isArray(value))
        throw TypeError(u"Page \"staff\" must be a list of texts"_s);
    QStringList staff;
    for (const QVariant &element : value.toList()) {
        if (!isText(element))
            throw TypeError(u"Page \"staff\" must be a list of texts"_s);
        staff.append(element.toString());
    }
    return staff;
}

} // namespace

Page Page::fromJson(const QJsonObject &json)
{
    return fromJson(fromJsonObject(json));
}

Page Page::fromJson(const QVariantMap &json)
{
    Page p;
    p.id = _readId(json);
    // The fallback matches the header default, so a record without any title key compares equal to
    // a default Page on this field.
    p.title = firstPresent(json, {"title", "name", "page_name"}).value_or(u"No Name"_s);
    p.photo = firstPresent(json, {"photo", "page_logo", "logo"});
    p.cover = firstPresent(json, {"cover", "cover_photo"});
    p.content = firstPresent(json, {"content", "description"});
    p.city = text(json, "city");
    // Text that parseWholeNumber rejects gives 0, the same as an absent rating.
    if (const auto rating = text(json, "rating"))
        p.rating = parseWholeNumber(*rating).value_or(0);
    p.domain = text(json, "domain");
    // An absent or none staff value leaves the optional empty, which toJsonText writes as null; a
    // present empty list stays an empty list.
    const QVariant staff = json.value(u"staff"_s);
    if (!isNone(staff))
        p.staff = readStaff(staff);
    p.address = text(json, "address");
    p.phone = text(json, "phone");
    p.zip = text(json, "zip");
    p.country = text(json, "country");
    // Unlike rating, the parser's optional is kept as it is, so an unparsable cost leaves the
    // field none instead of 0.
    if (const auto cost = text(json, "shippingCost"))
        p.shippingCost = parseRealNumber(*cost);
    p.shippingTime = text(json, "shippingTime");
    p.shippingTables = _readShippingTables(json);
    p.defaultShippingTableId = _readString(json, {"default_shipping_table_id", "defaultShippingTableId"});
    p.brandKey = _readString(json, {"brand_key", "brandKey", "brand_group"});
    p.pageType = _readString(json, {"page_type", "pageType", "type"});
    p.pack = _readString(json, {"pack", "plan"});
    p.callerRole = _readString(json, {"caller_role", "role"});
    p.locale = _readString(json, {"locale", "lang"});
    return p;
}

QString Page::_readId(const QVariantMap &json)
{
    // Values are not trimmed here, unlike _readString, so an id of " " is accepted; {"id": "",
    // "page_id": "p7"} gives "p7".
    for (const char *key : {"id", "page_id", "pageId", "id_page", "pid"}) {
        const std::optional<QString> t = text(json, key);
        if (t && !t->isEmpty() && *t != u"false"_s)
            return *t;
    }
    return QString();
}

std::optional<QString> Page::_readString(const QVariantMap &json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const std::optional<QString> t = text(json, key);
        if (!t)
            continue;
        // The trimmed text is what gets returned, so " shop " yields "shop", and " null " is
        // skipped like "null".
        const QString trimmed = t->trimmed();
        if (!trimmed.isEmpty() && trimmed != u"false"_s && trimmed != u"null"_s)
            return trimmed;
    }
    return std::nullopt;
}

QList<ShippingTable> Page::_readShippingTables(const QVariantMap &json)
{
    // The snake_case key wins, and the camelCase key is read only when the first is none.
    QVariant value = json.value(u"shipping_tables"_s);
    if (isNone(value))
        value = json.value(u"shippingTables"_s);
    if (isNone(value))
        return {};
    if (isText(value)) {
        // Some answers carry the tables as embedded JSON text.
        const QString t = value.toString().trimmed();
        // These texts mean "no tables", so they are answered without decoding.
        if (t.isEmpty() || t == u"false"_s || t == u"null"_s || t == u"[]"_s)
            return {};
        // Only FormatError is caught; any other exception from decodeTree still propagates to
        // fromJson.
        try {
            value = decodeTree(t);
        } catch (const FormatError &) {
            return {};
        }
    }
    if (!isArray(value))
        return {};
    QList<ShippingTable> tables;
    // Elements that are not objects are dropped silently, unlike readStaff, which throws.
    for (const QVariant &element : value.toList())
        if (isObject(element))
            tables.append(ShippingTable::fromJson(element.toMap()));
    return tables;
}

QByteArray Page::toJsonText() const
{
    // Each table is turned into text first and added raw, so the key order inside the tables is
    // kept as well.
    QList<QByteArray> tableTexts;
    for (const ShippingTable &table : shippingTables)
        tableTexts.append(table.toJsonText());
    OrderedObject o;
    o.add(u"id"_s, QVariant(id))
        .add(u"title"_s, QVariant(title))
        .add(u"photo"_s, photo)
        .add(u"cover"_s, cover)
        .add(u"content"_s, content)
        .add(u"city"_s, city)
        .add(u"rating"_s, QVariant::fromValue(rating))
        .add(u"domain"_s, domain)
        .add(u"staff"_s, staff ? QVariant(QVariantList(staff->begin(), staff->end())) : JsonRead::null())
        .add(u"address"_s, address)
        .add(u"phone"_s, phone)
        .add(u"zip"_s, zip)
        .add(u"country"_s, country)
        .add(u"shippingCost"_s, shippingCost)
        .add(u"shippingTime"_s, shippingTime)
        .addRaw(u"shipping_tables"_s, rawArray(tableTexts))
        .add(u"default_shipping_table_id"_s, defaultShippingTableId)
        .add(u"brand_key"_s, brandKey)
        .add(u"page_type"_s, pageType)
        .add(u"pack"_s, pack)
        .add(u"caller_role"_s, callerRole)
        .add(u"locale"_s, locale);
    return o.text();
}

QJsonObject Page::toJson() const
{
    // This round trip through text gives a QJsonObject, which loses the key order that toJsonText
    // kept.
    return toJsonObject(toJsonText());
}
