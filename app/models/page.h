#pragma once

#include "models/shipping.h"

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// One site ("touchpoint") of the account, as the backend's page answers and the stored
// "selected_page" / "selected_page_detail_data" give it.
struct Page
{
    QString id;
    QString title = QStringLiteral("No Name");
    std::optional<QString> photo;
    std::optional<QString> cover;
    std::optional<QString> content;
    std::optional<QString> city;
    qint64 rating = 0;
    std::optional<QString> domain;
    std::optional<QStringList> staff;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> zip;
    std::optional<QString> country;
    std::optional<double> shippingCost;
    std::optional<QString> shippingTime;
    QList<ShippingTable> shippingTables;
    std::optional<QString> defaultShippingTableId;
    std::optional<QString> brandKey;
    std::optional<QString> pageType;
    std::optional<QString> pack;
    std::optional<QString> callerRole;
    std::optional<QString> locale;

    // Throws TypeError when "staff" is present and not a JSON array of texts; reads every
    // other value without failing.
    static Page fromJson(const QJsonObject &json);
    // The same from a JsonRead::decodeTree tree, where a whole real (2.0) stays apart from an integer.
    static Page fromJson(const QVariantMap &json);

    // QJsonObject sorts its keys; toJsonText keeps the record's own key order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // The first of "id", "page_id", "pageId", "id_page", "pid" whose text form is neither empty
    // nor "false"; "" when none qualifies.
    static QString _readId(const QVariantMap &json);
    // The first key whose trimmed text form is not empty, "false" or "null".
    static std::optional<QString> _readString(const QVariantMap &json, std::initializer_list<const char *> keys);
    // Never fails: an unreadable value (also an embedded JSON text) gives an empty list.
    static QList<ShippingTable> _readShippingTables(const QVariantMap &json);

    bool operator==(const Page &) const = default;
};
