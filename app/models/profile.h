#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QVariantMap>
#include <QVariant>
#include <QString>

#include <optional>

// The signed-in user, as the backend's profile answer and the stored "user_profile_data" give it.
struct Profile
{
    std::optional<QString> username;
    std::optional<QString> name;
    std::optional<QString> surname;
    std::optional<QString> address;
    std::optional<QString> telephone;
    std::optional<QString> zip;
    std::optional<QString> locale;
    std::optional<QString> currency;
    std::optional<QString> email;
    std::optional<QString> city;
    std::optional<QString> photo; // absolute address (see _absUrl)
    std::optional<QString> gender;
    std::optional<QString> twitter;
    std::optional<QString> skype;
    std::optional<QString> wallet;
    std::optional<qint64> age;
    std::optional<QString> currencyCode;
    std::optional<QString> affiliationLink;
    std::optional<qint64> uid;
    std::optional<QString> result;
    std::optional<QString> redirect;
    bool isVantryPayActivated = false;
    bool isVantryPayRewardsClaimed = false;
    bool isFollowingRewardsClaimed = false;
    bool isProfileRewardsClaimed = false;
    qint64 followedPages = 0;
    std::optional<double> balance = 0.0;

    // Never fails on a JSON object: every unreadable value takes its default.
    static Profile fromJson(const QJsonObject &json);
    // The same from a JsonRead::decodeTree tree, where a whole real (2.0) stays apart from an integer.
    static Profile fromJson(const QVariantMap &json);

    // QJsonObject sorts its keys; toJsonText keeps the record's own key order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;

    // A photo address made absolute against the web host; none for a none or empty value.
    static std::optional<QString> _absUrl(const QVariant &value);

    bool operator==(const Profile &) const = default;
};
