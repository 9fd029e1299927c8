#include "models/cart_item.h"
#include "models/json_read.h"

using namespace JsonRead;

namespace {

QString text(const QVariantMap &json, const char *key, const QString &fallback)
{
    return textForm(json.value(QLatin1String(key))).value_or(fallback);
}

} // namespace

CartItem CartItem::fromJson(const QJsonObject &json)
{
    return fromJson(fromJsonObject(json));
}

CartItem CartItem::fromJson(const QVariantMap &json)
{
    CartItem item;
    item.id = text(json, "id", QString());
    item.type = text(json, "type", QStringLiteral("products"));
    item.title = text(json, "title", QString());
    item.price = text(json, "price", QStringLiteral("0.00"));
    item.currency = text(json, "currency", QStringLiteral("$"));
    item.photo = textForm(json.value(QStringLiteral("photo")));
    item.pageName = textForm(json.value(QStringLiteral("pageName")));
    if (const auto quantity = textForm(json.value(QStringLiteral("quantity"))))
        item.quantity = parseWholeNumber(*quantity).value_or(1);
    item.pageLogo = text(json, "pageLogo", QString());
    return item;
}

QByteArray CartItem::toJsonText() const
{
    OrderedObject o;
    o.add(QStringLiteral("id"), QVariant(id))
        .add(QStringLiteral("type"), QVariant(type))
        .add(QStringLiteral("title"), QVariant(title))
        .add(QStringLiteral("price"), QVariant(price))
        .add(QStringLiteral("currency"), QVariant(currency))
        .add(QStringLiteral("photo"), photo)
        .add(QStringLiteral("pageName"), pageName)
        .add(QStringLiteral("quantity"), QVariant::fromValue(quantity))
        .add(QStringLiteral("pageLogo"), QVariant(pageLogo));
    return o.text();
}

QJsonObject CartItem::toJson() const
{
    return toJsonObject(toJsonText());
}

QList<CartItem> CartItem::decodeList(const std::optional<QString> &text)
{
    return text ? decodeList(*text) : QList<CartItem>();
}

QList<CartItem> CartItem::decodeList(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QVariant value = decodeTree(text); // throws FormatError
    if (!isArray(value))
        return {};
    QList<CartItem> items;
    for (const QVariant &element : value.toList()) {
        if (!isObject(element))
            continue;
        CartItem item = fromJson(element.toMap());
        if (!item.id.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

QString CartItem::encodeList(const QList<CartItem> &items)
{
    QList<QByteArray> texts;
    texts.reserve(items.size());
    for (const CartItem &item : items)
        texts.append(item.toJsonText());
    return QString::fromUtf8(rawArray(texts));
}
