/*
 * Reads the signed-in user's profile from a JSON object or a variant tree and writes it back as
 * JSON text with a fixed key order. The QJsonObject overload converts its input and delegates to
 * the map overload. That overload reads texts through text, numbers through wholeNumber, booleans
 * through flag, and the photo through _absUrl, which resolves it against AppConfig::webHost.
 * toJson parses the output of toJsonText.
 */
#include "models/profile.h"
#include "models/json_read.h"
#include "services/app_config.h"

using namespace Qt::StringLiterals;

using namespace JsonRead;

namespace {

// Whether a missing or null key yields none is decided by textForm.
std::optional<QString> text(const QVariantMap &json, const char *key)
{
    return textForm(json.value(QLatin1String(key)));
}

// A JSON integer as it is; anything else through its text form.
std::optional<qint64> wholeNumber(const QVariant &value)
{
    // An unsigned beyond 63 bits falls through to the text, which then does not parse.
    if (isInteger(value) && value.metaType().id() != QMetaType::ULongLong)
        return value.toLongLong();
    // Reals and texts land here; a text such as "30" gives 30 only if parseWholeNumber accepts it.
    const auto t = textForm(value);
    return t ? parseWholeNumber(*t) : std::nullopt;
}

// Only a real JSON true counts: the text "true" or the number 1 gives false, unlike
// Shipping::_asBool.
bool flag(const QVariantMap &json, const char *key)
{
    const QVariant v = json.value(QLatin1String(key));
    return isBool(v) && v.toBool();
}

} // namespace

Profile Profile::fromJson(const QJsonObject &json)
{
    return fromJson(fromJsonObject(json));
}

Profile Profile::fromJson(const QVariantMap &json)
{
    Profile p;
    p.username = text(json, "username");
    p.name = text(json, "name");
    p.surname = text(json, "surname");
    p.address = text(json, "address");
    p.telephone = text(json, "telephone");
    p.zip = text(json, "zip");
    p.locale = text(json, "locale");
    p.currency = text(json, "currency");
    p.email = text(json, "email");
    p.city = text(json, "city");
    // The raw value goes to _absUrl, so the stored photo is already absolute.
    p.photo = _absUrl(json.value(u"photo"_s));
    p.gender = text(json, "gender");
    p.twitter = text(json, "twitter");
    p.skype = text(json, "skype");
    p.wallet = text(json, "wallet");
    p.age = wholeNumber(json.value(u"age"_s));
    p.currencyCode = text(json, "currency_code");
    p.affiliationLink = text(json, "affiliation_link");
    p.uid = wholeNumber(json.value(u"uid"_s));
    p.result = text(json, "result");
    p.redirect = text(json, "redirect");
    p.isVantryPayActivated = flag(json, "isVantryPayActivated");
    p.isVantryPayRewardsClaimed = flag(json, "isVantryPayRewardsClaimed");
    p.isFollowingRewardsClaimed = flag(json, "isFollowingRewardsClaimed");
    p.isProfileRewardsClaimed = flag(json, "isProfileRewardsClaimed");

    const QVariant followed = json.value(u"followedPages"_s);
    // Only an integer is read, so the text "5" gives 0 here even though wholeNumber would parse
    // it.
    p.followedPages = isInteger(followed) ? wholeNumber(followed).value_or(0) : 0;

    const QVariant balance = json.value(u"balance"_s);
    // An absent balance becomes 0.0, not none, matching the header default.
    if (isNone(balance))
        p.balance = 0.0;
    else
        p.balance = parseRealNumber(*textForm(balance));
    return p;
}

QByteArray Profile::toJsonText() const
{
    OrderedObject o;
    // Every field is passed to add as it is; how a none optional is written is decided by
    // OrderedObject.
    o.add(u"username"_s, username)
        .add(u"name"_s, name)
        .add(u"surname"_s, surname)
        .add(u"address"_s, address)
        .add(u"telephone"_s, telephone)
        .add(u"zip"_s, zip)
        .add(u"locale"_s, locale)
        .add(u"currency"_s, currency)
        .add(u"email"_s, email)
        .add(u"city"_s, city)
        .add(u"photo"_s, photo)
        .add(u"gender"_s, gender)
        .add(u"twitter"_s, twitter)
        .add(u"skype"_s, skype)
        .add(u"age"_s, age)
        .add(u"currency_code"_s, currencyCode)
        .add(u"affiliation_link"_s, affiliationLink)
        .add(u"uid"_s, uid)
        .add(u"result"_s, result)
        .add(u"redirect"_s, redirect)
        .add(u"isVantryPayActivated"_s, QVariant(isVantryPayActivated))
        .add(u"isVantryPayRewardsClaimed"_s, QVariant(isVantryPayRewardsClaimed))
        .add(u"isFollowingRewardsClaimed"_s, QVariant(isFollowingRewardsClaimed))
        .add(u"isProfileRewardsClaimed"_s, QVariant(isProfileRewardsClaimed))
        .add(u"followedPages"_s, QVariant::fromValue(followedPages))
        .add(u"balance"_s, balance)
        .add(u"wallet"_s, wallet);
    return o.text();
}

QJsonObject Profile::toJson() const
{
    return toJsonObject(toJsonText());
}

std::optional<QString> Profile::_absUrl(const QVariant &value)
{
    const std::optional<QString> text = textForm(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    if (text->startsWith(u"http://"_s) || text->startsWith(u"https://"_s))
        return text;
    const QString base = AppConfig::webHost();
    // Both forms get exactly one separator from this code: "/img/a.png" and "img/a.png" both
    // become the host followed by "/img/a.png".
    if (text->startsWith(u'/'))
        return QString(base + *text);
    return QString(base + u'/' + *text);
}
