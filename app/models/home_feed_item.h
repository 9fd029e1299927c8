#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The home feed's records, read tolerantly from the backend's JSON (a JsonRead tree). Flags count
// only the JSON boolean true; links that are blank, "null" or "false" are none.

// The page (site) an item comes from.
struct HomeFeedPage
{
    QString name;
    qint64 id = 0;
    std::optional<QString> photo;
    std::optional<QString> link;
    QString initial; // upper case; from the name's first character, or "?", when the answer has none
    bool followed = false;

    static HomeFeedPage fromJson(const QVariantMap &json);
};

// A product or offer shown with an item.
struct HomeFeedSell
{
    qint64 id = 0;
    QString table = QStringLiteral("products");
    QString title;
    QString price;
    QString currency;
    std::optional<QString> photo;
    std::optional<QString> link;

    static HomeFeedSell fromJson(const QVariantMap &json);
};

struct HomeFeedItem
{
    QString id;
    QString uniqueKey;
    QString kind;
    QString title;
    QString excerpt;
    QString dateLabel;
    std::optional<QString> photo;
    std::optional<QString> photoSmall;
    std::optional<QString> videoLink;
    std::optional<QString> link;
    bool isStory = false;
    bool isVideo = false;
    std::optional<qint64> agoDays;
    std::optional<HomeFeedPage> page; // none when "page" is not a JSON object
    QList<HomeFeedSell> sells;        // empty when "sells" is not a JSON array

    static HomeFeedItem fromJson(const QVariantMap &json);
};

// One answer page of the home feed.
struct HomeFeedResponse
{
    QList<HomeFeedItem> items;
    QString tabEffective = QStringLiteral("foryou"); // the tab the backend actually answered
    bool hasMore = false;

    static HomeFeedResponse fromJson(const QVariantMap &json);
};
