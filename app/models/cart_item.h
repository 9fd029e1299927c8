#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QList>
#include <QString>

#include <optional>

// One line of the local cart, stored under "local_cart_items".
struct CartItem
{
    QString id;
    QString type = QStringLiteral("products");
    QString title;
    QString price = QStringLiteral("0.00"); // kept as the text it came as
    QString currency = QStringLiteral("$");
    std::optional<QString> photo;
    std::optional<QString> pageName;
    qint64 quantity = 1;
    QString pageLogo;

    // Never fails on a JSON object.
    static CartItem fromJson(const QJsonObject &json);
    // The same from a JsonRead::decodeTree tree, where a whole real (2.0) stays apart from an integer.
    static CartItem fromJson(const QVariantMap &json);
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // An empty text gives an empty list, as does a JSON value that is not an array; items
    // without an id are dropped. Throws FormatError when the text is not valid JSON.
    static QList<CartItem> decodeList(const QString &text);
    static QList<CartItem> decodeList(const std::optional<QString> &text);
    static QString encodeList(const QList<CartItem> &items);

    bool operator==(const CartItem &) const = default;
};
