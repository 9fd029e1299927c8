/*
 * Turns one decoded home-feed answer (a QVariantMap tree from JsonRead) into a HomeFeedResponse,
 * which reads its items, and each item its page and sells. The helpers share one rule: a key that
 * is missing, null or of the wrong type gives an empty text, false, a fallback number or none
 * rather than an error. Numbers are read through their text form, so the id 12 and the id "12"
 * both give 12.
 */
#include "models/home_feed_item.h"

#include "models/json_read.h"

using namespace Qt::StringLiterals;

namespace {

// Missing or null gives an empty text; a number, flag, array or object gives its text form, e.g.
// the integer 7 gives "7".
QString textOf(const QVariantMap &json, const QString &key)
{
    return JsonRead::textForm(json.value(key)).value_or(QString());
}

// Only the JSON boolean true counts; the text "true" and the number 1 both give false.
bool isTrue(const QVariantMap &json, const QString &key)
{
    const QVariant value = json.value(key);
    return JsonRead::isBool(value) && value.toBool();
}

qint64 wholeNumberOr(const QVariantMap &json, const QString &key, qint64 fallback)
{
    // A real never parses here: 5.0 has the text form "5.0", which parseWholeNumber rejects, so
    // the fallback comes back, while the integer 5 and the text "5" both give 5.
    return JsonRead::parseWholeNumber(textOf(json, key)).value_or(fallback);
}

// A link or photo address; the backend writes missing ones as blanks, "null" or "false".
std::optional<QString> _cleanUrl(const QVariant &value)
{
    const std::optional<QString> text = JsonRead::textForm(value);
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    // Non-text values arrive as their text form, so the JSON boolean false lands here as "false"
    // and is dropped, while an integer 0 stays as the address "0".
    if (trimmed.isEmpty() || trimmed == u"null"_s || trimmed == u"false"_s)
        return std::nullopt;
    return trimmed;
}

std::optional<QString> cleanUrlOf(const QVariantMap &json, const QString &key)
{
    return _cleanUrl(json.value(key));
}

// The elements of a JSON array that are objects, each read by fromJson, in order.
template<typename Record>
QList<Record> objectsOf(const QVariant &value)
{
    QList<Record> records;
    // A value that is not an array gives an empty list; elements that are not objects are skipped,
    // so positions need not match the input's.
    if (!JsonRead::isArray(value))
        return records;
    for (const QVariant &element : value.toList())
        if (JsonRead::isObject(element))
            records.append(Record::fromJson(element.toMap()));
    return records;
}

// The first character of a text, a surrogate pair kept whole.
QString firstCharacter(const QString &text)
{
    // A character beyond the basic plane takes two UTF-16 units; left(1) would keep only the high
    // half of the pair.
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate())
        return text.left(2);
    return text.left(1);
}

} // namespace

HomeFeedPage HomeFeedPage::fromJson(const QVariantMap &json)
{
    HomeFeedPage page;
    page.name = textOf(json, u"name"_s);
    page.id = wholeNumberOr(json, u"id"_s, 0);
    page.photo = cleanUrlOf(json, u"photo"_s);
    page.link = cleanUrlOf(json, u"link"_s);
    // A given initial, even an empty text, wins over the name; only a missing or null one falls
    // back to the name's first character, or to "?" for an empty name.
    if (const std::optional<QString> initial = JsonRead::textForm(json.value(u"initial"_s)))
        page.initial = initial->toUpper();
    else
        page.initial = page.name.isEmpty() ? u"?"_s : firstCharacter(page.name).toUpper();
    page.followed = isTrue(json, u"followed"_s);
    return page;
}

HomeFeedSell HomeFeedSell::fromJson(const QVariantMap &json)
{
    HomeFeedSell sell;
    sell.id = wholeNumberOr(json, u"id"_s, 0);
    // The "products" default applies only when "table" is missing or null; an empty text stays
    // empty.
    sell.table = JsonRead::textForm(json.value(u"table"_s)).value_or(u"products"_s);
    sell.title = textOf(json, u"title"_s);
    sell.price = textOf(json, u"price"_s);
    sell.currency = textOf(json, u"currency"_s);
    sell.photo = cleanUrlOf(json, u"photo"_s);
    sell.link = cleanUrlOf(json, u"link"_s);
    return sell;
}

HomeFeedItem HomeFeedItem::fromJson(const QVariantMap &json)
{
    HomeFeedItem item;
    item.id = textOf(json, u"id"_s);
    // Falls back to "id" only when "uniquekey" is missing or null; an integer id gives its digits.
    item.uniqueKey = JsonRead::firstPresent(json, {"uniquekey", "id"}).value_or(QString());
    item.kind = JsonRead::firstPresent(json, {"kind", "type"}).value_or(QString());
    item.title = textOf(json, u"title"_s);
    item.excerpt = textOf(json, u"excerpt"_s);
    item.dateLabel = textOf(json, u"date_label"_s);
    item.photo = cleanUrlOf(json, u"photo"_s);
    item.photoSmall = cleanUrlOf(json, u"photo_small"_s);
    item.videoLink = cleanUrlOf(json, u"video_link"_s);
    item.link = cleanUrlOf(json, u"link"_s);
    item.isStory = isTrue(json, u"is_story"_s);
    item.isVideo = isTrue(json, u"is_video"_s);
    // Stays none when "ago_days" is missing or not a whole number, unlike the ids, which fall back
    // to 0.
    item.agoDays = JsonRead::parseWholeNumber(textOf(json, u"ago_days"_s));
    if (const QVariant page = json.value(u"page"_s); JsonRead::isObject(page))
        item.page = HomeFeedPage::fromJson(page.toMap());
    item.sells = objectsOf<HomeFeedSell>(json.value(u"sells"_s));
    return item;
}

HomeFeedResponse HomeFeedResponse::fromJson(const QVariantMap &json)
{
    HomeFeedResponse response;
    response.items = objectsOf<HomeFeedItem>(json.value(u"items"_s));
    response.hasMore = isTrue(json, u"has_more"_s);
    // Falls back to "tab", then to "foryou" when neither key holds a value.
    response.tabEffective = JsonRead::firstPresent(json, {"tab_effective", "tab"}).value_or(u"foryou"_s);
    return response;
}
