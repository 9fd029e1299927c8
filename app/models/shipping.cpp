/*
 * Reads and writes shipping tables and their zones. Incoming values may be loosely typed, so
 * _asBool and _asDouble coerce booleans and amounts, and eitherKey tries the snake_case key before
 * the camelCase key. ShippingTable::fromJson builds each zone object through
 * ShippingZone::fromJson. toJsonText nests the zone texts raw, so the key order survives at every
 * level.
 */
#include "models/shipping.h"
#include "models/json_read.h"

#include <cmath>

using namespace Qt::StringLiterals;

using namespace JsonRead;

namespace Shipping {

bool _asBool(const QVariant &value)
{
    if (isBool(value))
        return value.toBool();
    const std::optional<QString> text = textForm(value);
    if (!text)
        return false;
    // The texts "1", "true" and "yes" are accepted in any case and with surrounding spaces, so "
    // Yes " gives true; any other text gives false.
    const QString t = text->trimmed().toLower();
    return t == u"1"_s || t == u"true"_s || t == u"yes"_s;
}

std::optional<double> _asDouble(const QVariant &value)
{
    if (isNone(value))
        return std::nullopt;
    if (isNumber(value)) {
        const double d = value.toDouble();
        // NaN and infinity become none, because JSON has no way to store them.
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    QString text = textForm(value)->trimmed();
    // The decimal comma is turned into a point, so "12,5" becomes 12.5; text that is empty after
    // trimming gives none.
    text.replace(u',', u'.');
    if (text.isEmpty())
        return std::nullopt;
    return parseRealNumber(text);
}

} // namespace Shipping

namespace {

// The value of the first key, or of the second when the first is none.
QVariant eitherKey(const QVariantMap &json, const char *first, const char *second)
{
    // The second key is read only when the first is none, so a present but odd snake_case value
    // still wins.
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
    const QVariant countries = json.value(u"countries"_s);
    if (isArray(countries)) {
        for (const QVariant &element : countries.toList()) {
            const std::optional<QString> text = textForm(element);
            if (!text)
                continue;
            // For example, " de " is stored as "DE"; non-text elements and codes that are empty
            // after trimming are dropped. A countries value that is not an array leaves the list
            // empty.
            const QString code = text->trimmed().toUpper();
            if (!code.isEmpty())
                zone.countries.append(code);
        }
    }
    zone.catchAll = Shipping::_asBool(eitherKey(json, "catch_all", "catchAll"));
    // A missing or unreadable flat price becomes 0, while freeOver stays none in the same case.
    zone.flat = Shipping::_asDouble(json.value(u"flat"_s)).value_or(0.0);
    zone.freeOver = Shipping::_asDouble(eitherKey(json, "free_over", "freeOver"));
    return zone;
}

QByteArray ShippingZone::toJsonText() const
{
    OrderedObject o;
    o.add(u"countries"_s, QVariant(QVariantList(countries.begin(), countries.end())))
        .add(u"catch_all"_s, QVariant(catchAll))
        .add(u"flat"_s, QVariant(flat));
    // With no free-over amount the key is left out entirely rather than written as null.
    if (freeOver)
        o.add(u"free_over"_s, QVariant(*freeOver));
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
    // A missing id or name becomes an empty string.
    table.id = textForm(json.value(u"id"_s)).value_or(QString());
    table.name = textForm(json.value(u"name"_s)).value_or(QString());
    // Only a present currency replaces the "EUR" default, and it is upper-cased.
    if (const auto currency = textForm(json.value(u"currency"_s)))
        table.currency = currency->toUpper();
    table.isDefault = Shipping::_asBool(eitherKey(json, "is_default", "isDefault"));
    const QVariant zones = json.value(u"zones"_s);
    if (isArray(zones)) {
        // Zone elements that are not objects are skipped.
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
    o.add(u"id"_s, QVariant(id))
        .add(u"name"_s, QVariant(name))
        .add(u"currency"_s, QVariant(currency))
        .add(u"is_default"_s, QVariant(isDefault))
        .addRaw(u"zones"_s, rawArray(zoneTexts));
    return o.text();
}

QJsonObject ShippingTable::toJson() const
{
    return toJsonObject(toJsonText());
}
