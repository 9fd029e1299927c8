#pragma once

#include "services/feed_settings_store.h"

#include <QString>

#include <optional>

// The user's two-letter country code, from the first source that gives one: the feed settings'
// country, the cached location's country, the feed settings' locale, the platform's preferred
// locales, the platform's current locale, the platform's locale name; "IT" when none does.
// Never fails.
QString resolveUserCountry(const std::optional<QString> &cachedCountry, const FeedSettings &settings);
