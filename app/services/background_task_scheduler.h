#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>

// Stands for the platform's background task scheduler: the scheduler calls the one installed
// callback with a task's name and input, and the callback answers whether the task succeeded.
// Nothing in this edition installs a callback or schedules a task.
class BackgroundTaskScheduler
{
public:
    using TaskCallback = std::function<QCoro::Task<bool>(QString taskName, QVariantMap inputData)>;

    static BackgroundTaskScheduler &instance();

    BackgroundTaskScheduler(const BackgroundTaskScheduler &) = delete;
    BackgroundTaskScheduler &operator=(const BackgroundTaskScheduler &) = delete;

    // Replaces any callback installed before.
    void installCallback(TaskCallback callback);
    bool hasCallback() const { return bool(_callback); }
    void removeCallback() { _callback = nullptr; }

    // Runs one task the way the scheduler does: the callback's answer, false without a callback.
    QCoro::Task<bool> runTask(QString taskName, QVariantMap inputData = {});

private:
    BackgroundTaskScheduler() = default;

    TaskCallback _callback;
};
