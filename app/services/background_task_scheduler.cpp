#include "services/background_task_scheduler.h"

BackgroundTaskScheduler &BackgroundTaskScheduler::instance()
{
    static BackgroundTaskScheduler scheduler;
    return scheduler;
}

void BackgroundTaskScheduler::installCallback(TaskCallback callback)
{
    _callback = std::move(callback);
}

QCoro::Task<bool> BackgroundTaskScheduler::runTask(QString taskName, QVariantMap inputData)
{
    // A copy: the callback may be replaced while the task runs.
    const TaskCallback callback = _callback;
    if (!callback)
        co_return false;
    co_return co_await callback(std::move(taskName), std::move(inputData));
}
