#pragma once

#include <QCoroTask>

// The entry point of the background task scheduler: installs the task callback, which warms the
// home-feed cache and always reports success. Nothing in this edition calls it or schedules a task.
void backgroundRefreshDispatcher();

class BackgroundRefreshService
{
public:
    // Fetches the first page of the tabs "foryou", "following" (signed in) and "nearby" (with a
    // cached location) at once, for the user's feed locale and country; ApiService keeps each usable
    // answer in the feed cache. Fails only when the settings or the cached location cannot be read.
    static QCoro::Task<void> warmFeedCache();
};
