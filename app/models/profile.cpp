#include "models/profile.h"
#include "models/json_read.h"
#include "services/app_config.h"

using namespace JsonRead;

namespace {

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
    const auto t = textForm(value);
    return t ? parseWholeNumber(*t) : std::nullopt;
}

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
    p.photo = _absUrl(json.value(QStringLiteral("photo")));
    p.gender = text(json, "gender");
    p.twitter = text(json, "twitter");
    p.skype = text(json, "skype");
    p.wallet = text(json, "wallet");
    p.age = wholeNumber(json.value(QStringLiteral("age")));
    p.currencyCode = text(json, "currency_code");
    p.affiliationLink = text(json, "affiliation_link");
    p.uid = wholeNumber(json.value(QStringLiteral("uid")));
    p.result = text(json, "result");
    p.redirect = text(json, "redirect");
    p.isVantryPayActivated = flag(json, "isVantryPayActivated");
    p.isVantryPayRewardsClaimed = flag(json, "isVantryPayRewardsClaimed");
    p.isFollowingRewardsClaimed = flag(json, "isFollowingRewardsClaimed");
    p.isProfileRewardsClaimed = flag(json, "isProfileRewardsClaimed");

    const QVariant followed = json.value(QStringLiteral("followedPages"));
    p.followedPages = isInteger(followed) ? wholeNumber(followed).value_or(0) : 0;

    const QVariant balance = json.value(QStringLiteral("balance"));
    if (isNone(balance))
        p.balance = 0.0;
    else
        p.balance = parseRealNumber(*textForm(balance));
    return p;
}

QByteArray Profile::toJsonText() const
{
    OrderedObject o;
    o.add(QStringLiteral("username"), username)
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("surname"), surname)
        .add(QStringLiteral("address"), address)
        .add(QStringLiteral("telephone"), telephone)
        .add(QStringLiteral("zip"), zip)
        .add(QStringLiteral("locale"), locale)
        .add(QStringLiteral("currency"), currency)
        .add(QStringLiteral("email"), email)
        .add(QStringLiteral("city"), city)
        .add(QStringLiteral("photo"), photo)
        .add(QStringLiteral("gender"), gender)
        .add(QStringLiteral("twitter"), twitter)
        .add(QStringLiteral("skype"), skype)
        .add(QStringLiteral("age"), age)
        .add(QStringLiteral("currency_code"), currencyCode)
        .add(QStringLiteral("affiliation_link"), affiliationLink)
        .add(QStringLiteral("uid"), uid)
        .add(QStringLiteral("result"), result)
        .add(QStringLiteral("redirect"), redirect)
        .add(QStringLiteral("isVantryPayActivated"), QVariant(isVantryPayActivated))
        .add(QStringLiteral("isVantryPayRewardsClaimed"), QVariant(isVantryPayRewardsClaimed))
        .add(QStringLiteral("isFollowingRewardsClaimed"), QVariant(isFollowingRewardsClaimed))
        .add(QStringLiteral("isProfileRewardsClaimed"), QVariant(isProfileRewardsClaimed))
        .add(QStringLiteral("followedPages"), QVariant::fromValue(followedPages))
        .add(QStringLiteral("balance"), balance)
        .add(QStringLiteral("wallet"), wallet);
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
    if (text->startsWith(QLatin1String("http://")) || text->startsWith(QLatin1String("https://")))
        return text;
    const QString base = AppConfig::webHost();
    if (text->startsWith(QLatin1Char('/')))
        return QString(base + *text);
    return QString(base + QLatin1Char('/') + *text);
}
