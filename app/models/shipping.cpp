#include "models/shipping.h"
#include "models/json_read.h"

#include <cmath>

using namespace JsonRead;

namespace Shipping {

bool _asBool(const QVariant &value)
{
    if (isBool(value))
        return value.toBool();
    const std::optional<QString> text = textForm(value);
    if (!text)
        return false;
    const QString t = text->trimmed().toLower();
    return t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("yes");
}

std::optional<double> _asDouble(const QVariant &value)
{
    if (isNone(value))
        return std::nullopt;
    if (isNumber(value)) {
        const double d = value.toDouble();
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    QString text = textForm(value)->trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.isEmpty())
        return std::nullopt;
    return parseRealNumber(text);
}

} // namespace Shipping

namespace {

// The value of the first key, or of the second when the first is none.
QVariant eitherKey(const QVariantMap &json, const char *first, const char *second)
{
    const QVariant v = json.value(QLatin1String(first));
    return isNone(v) ? json.value(QLatin1String(second)) : v;
}

} // namespace

ShippingZone ShippingZone::fromJson(const QJsonObject &json)
{
    return fromJson(fromJsonObject(json));
}

ShippingZone ShippingZone::fromJson(const QVariantMap &json)
{
    ShippingZone zone;
    const QVariant countries = json.value(QStringLiteral("countries"));
    if (isArray(countries)) {
        for (const QVariant &element : countries.toList()) {
            const std::optional<QString> text = textForm(element);
            if (!text)
                continue;
            const QString code = text->trimmed().toUpper();
            if (!code.isEmpty())
                zone.countries.append(code);
        }
    }
    zone.catchAll = Shipping::_asBool(eitherKey(json, "catch_all", "catchAll"));
    zone.flat = Shipping::_asDouble(json.value(QStringLiteral("flat"))).value_or(0.0);
    zone.freeOver = Shipping::_asDouble(eitherKey(json, "free_over", "freeOver"));
    return zone;
}

QByteArray ShippingZone::toJsonText() const
{
    OrderedObject o;
    o.add(QStringLiteral("countries"), QVariant(QVariantList(countries.begin(), countries.end())))
        .add(QStringLiteral("catch_all"), QVariant(catchAll))
        .add(QStringLiteral("flat"), QVariant(flat));
    if (freeOver)
        o.add(QStringLiteral("free_over"), QVariant(*freeOver));
    return o.text();
}

QJsonObject ShippingZone::toJson() const
{
    return toJsonObject(toJsonText());
}

ShippingTable ShippingTable::fromJson(const QJsonObject &json)
{
    return fromJson(fromJsonObject(json));
}

ShippingTable ShippingTable::fromJson(const QVariantMap &json)
{
    ShippingTable table;
    table.id = textForm(json.value(QStringLiteral("id"))).value_or(QString());
    table.name = textForm(json.value(QStringLiteral("name"))).value_or(QString());
    if (const auto currency = textForm(json.value(QStringLiteral("currency"))))
        table.currency = currency->toUpper();
    table.isDefault = Shipping::_asBool(eitherKey(json, "is_default", "isDefault"));
    const QVariant zones = json.value(QStringLiteral("zones"));
    if (isArray(zones)) {
        for (const QVariant &element : zones.toList())
            if (isObject(element))
                table.zones.append(ShippingZone::fromJson(element.toMap()));
    }
    return table;
}

QByteArray ShippingTable::toJsonText() const
{
    QList<QByteArray> zoneTexts;
    for (const ShippingZone &zone : zones)
        zoneTexts.append(zone.toJsonText());
    OrderedObject o;
    o.add(QStringLiteral("id"), QVariant(id))
        .add(QStringLiteral("name"), QVariant(name))
        .add(QStringLiteral("currency"), QVariant(currency))
        .add(QStringLiteral("is_default"), QVariant(isDefault))
        .addRaw(QStringLiteral("zones"), rawArray(zoneTexts));
    return o.text();
}

QJsonObject ShippingTable::toJson() const
{
    return toJsonObject(toJsonText());
}
