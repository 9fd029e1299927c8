/*
 * Turns cart lines to and from JSON text. fromJson reads each field with a fallback, toJsonText
 * writes the fields one after another, and decodeList and encodeList apply these to a whole stored
 * cart. In decodeList a damaged or id-less element costs only itself: the rest of the list still
 * comes back.
 */
#include "models/cart_item.h"
#include "models/json_read.h"

using namespace Qt::StringLiterals;

using namespace JsonRead;

namespace {

// The field read as text by textForm, or fallback when textForm yields no value for it.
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
    item.type = text(json, "type", u"products"_s);
    item.title = text(json, "title", QString());
    item.price = text(json, "price", u"0.00"_s);
    item.currency = text(json, "currency", u"$"_s);
    item.photo = textForm(json.value(u"photo"_s));
    item.pageName = textForm(json.value(u"pageName"_s));
    // A quantity that is there but does not parse as a whole number becomes 1; a missing one keeps
    // the member's default of 1.
    if (const auto quantity = textForm(json.value(u"quantity"_s)))
        item.quantity = parseWholeNumber(*quantity).value_or(1);
    item.pageLogo = text(json, "pageLogo", QString());
    return item;
}

QByteArray CartItem::toJsonText() const
{
    // The keys are added in this fixed order; photo and pageName go in as the optionals they are.
    OrderedObject o;
    o.add(u"id"_s, QVariant(id))
        .add(u"type"_s, QVariant(type))
        .add(u"title"_s, QVariant(title))
        .add(u"price"_s, QVariant(price))
        .add(u"currency"_s, QVariant(currency))
        .add(u"photo"_s, photo)
        .add(u"pageName"_s, pageName)
        .add(u"quantity"_s, QVariant::fromValue(quantity))
        .add(u"pageLogo"_s, QVariant(pageLogo));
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
        // Elements that are not objects (numbers, strings, nested arrays) are skipped rather than
        // failing the whole list.
        if (!isObject(element))
            continue;
        CartItem item = fromJson(element.toMap());
        // A line whose id reads as empty cannot be told apart from others, so it is left out.
        if (!item.id.isEmpty())
            items.append(std::move(item));
    }
    return items;
}

QString CartItem::encodeList(const QList<CartItem> &items)
{
    // Each line is turned into text on its own; rawArray joins the pieces into one array text.
    QList<QByteArray> texts;
    texts.reserve(items.size());
    for (const CartItem &item : items)
        texts.append(item.toJsonText());
    return QString::fromUtf8(rawArray(texts));
}
