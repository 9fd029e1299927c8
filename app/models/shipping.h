#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QVariant>
#include <QVariantMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One delivery zone of a shipping table: which countries, the flat price and the free-over amount.
struct ShippingZone
{
    QStringList countries; // trimmed, upper-case codes
    bool catchAll = false;
    double flat = 0;
    std::optional<double> freeOver;

    // Never fails on a JSON object.
    static ShippingZone fromJson(const QJsonObject &json);
    static ShippingZone fromJson(const QVariantMap &json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    bool operator==(const ShippingZone &) const = default;
};

struct ShippingTable
{
    QString id;
    QString name;
    QString currency = QStringLiteral("EUR");
    bool isDefault = false;
    QList<ShippingZone> zones;

    // Never fails on a JSON object.
    static ShippingTable fromJson(const QJsonObject &json);
    static ShippingTable fromJson(const QVariantMap &json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    bool operator==(const ShippingTable &) const = default;
};

// The tolerant readers of the shipping records; the only readers that accept "1", "true", "yes"
// as a boolean and a decimal comma in an amount.
namespace Shipping {
bool _asBool(const QVariant &value);
// None also for a non-finite real, which JSON cannot store.
std::optional<double> _asDouble(const QVariant &value);
} // namespace Shipping
