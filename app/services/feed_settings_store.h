#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

struct FeedSettings
{
    std::optional<QString> country;
    std::optional<QString> locale;
    std::optional<QString> cityId;
};

class FeedSettingsStore
{
public:
    // A city without a country is dropped from the preferences ("feed_city_id", "feed_city_name").
    static QCoro::Task<FeedSettings> read();
};
