#include "models/page.h"
#include "models/errors.h"
#include "models/json_read.h"

using namespace JsonRead;

namespace {

std::optional<QString> text(const QVariantMap &json, const char *key)
{
    return textForm(json.value(QLatin1String(key)));
}

QStringList readStaff(const QVariant &value)
{
    if (!isArray(value))
        throw TypeError(QStringLiteral("Page \"staff\" must be a list of texts"));
    QStringList staff;
    for (const QVariant &element : value.toList()) {
        if (!isText(element))
            throw TypeError(QStringLiteral("Page \"staff\" must be a list of texts"));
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
    p.title = firstPresent(json, {"title", "name", "page_name"}).value_or(QStringLiteral("No Name"));
    p.photo = firstPresent(json, {"photo", "page_logo", "logo"});
    p.cover = firstPresent(json, {"cover", "cover_photo"});
    p.content = firstPresent(json, {"content", "description"});
    p.city = text(json, "city");
    if (const auto rating = text(json, "rating"))
        p.rating = parseWholeNumber(*rating).value_or(0);
    p.domain = text(json, "domain");
    const QVariant staff = json.value(QStringLiteral("staff"));
    if (!isNone(staff))
        p.staff = readStaff(staff);
    p.address = text(json, "address");
    p.phone = text(json, "phone");
    p.zip = text(json, "zip");
    p.country = text(json, "country");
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
    for (const char *key : {"id", "page_id", "pageId", "id_page", "pid"}) {
        const std::optional<QString> t = text(json, key);
        if (t && !t->isEmpty() && *t != QLatin1String("false"))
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
        const QString trimmed = t->trimmed();
        if (!trimmed.isEmpty() && trimmed != QLatin1String("false") && trimmed != QLatin1String("null"))
            return trimmed;
    }
    return std::nullopt;
}

QList<ShippingTable> Page::_readShippingTables(const QVariantMap &json)
{
    QVariant value = json.value(QStringLiteral("shipping_tables"));
    if (isNone(value))
        value = json.value(QStringLiteral("shippingTables"));
    if (isNone(value))
        return {};
    if (isText(value)) {
        // Some answers carry the tables as embedded JSON text.
        const QString t = value.toString().trimmed();
        if (t.isEmpty() || t == QLatin1String("false") || t == QLatin1String("null") || t == QLatin1String("[]"))
            return {};
        try {
            value = decodeTree(t);
        } catch (const FormatError &) {
            return {};
        }
    }
    if (!isArray(value))
        return {};
    QList<ShippingTable> tables;
    for (const QVariant &element : value.toList())
        if (isObject(element))
            tables.append(ShippingTable::fromJson(element.toMap()));
    return tables;
}

QByteArray Page::toJsonText() const
{
    QList<QByteArray> tableTexts;
    for (const ShippingTable &table : shippingTables)
        tableTexts.append(table.toJsonText());
    OrderedObject o;
    o.add(QStringLiteral("id"), QVariant(id))
        .add(QStringLiteral("title"), QVariant(title))
        .add(QStringLiteral("photo"), photo)
        .add(QStringLiteral("cover"), cover)
        .add(QStringLiteral("content"), content)
        .add(QStringLiteral("city"), city)
        .add(QStringLiteral("rating"), QVariant::fromValue(rating))
        .add(QStringLiteral("domain"), domain)
        .add(QStringLiteral("staff"), staff ? QVariant(QVariantList(staff->begin(), staff->end())) : JsonRead::null())
        .add(QStringLiteral("address"), address)
        .add(QStringLiteral("phone"), phone)
        .add(QStringLiteral("zip"), zip)
        .add(QStringLiteral("country"), country)
        .add(QStringLiteral("shippingCost"), shippingCost)
        .add(QStringLiteral("shippingTime"), shippingTime)
        .addRaw(QStringLiteral("shipping_tables"), rawArray(tableTexts))
        .add(QStringLiteral("default_shipping_table_id"), defaultShippingTableId)
        .add(QStringLiteral("brand_key"), brandKey)
        .add(QStringLiteral("page_type"), pageType)
        .add(QStringLiteral("pack"), pack)
        .add(QStringLiteral("caller_role"), callerRole)
        .add(QStringLiteral("locale"), locale);
    return o.text();
}

QJsonObject Page::toJson() const
{
    return toJsonObject(toJsonText());
}
