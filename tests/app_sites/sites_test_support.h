#pragma once

#include "run_task.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <utility>

namespace SitesTest {

// The message of the E that the task threw; "(completed)" when it did not throw, and
// "(other) " + the text when it threw something else, so that a table row shows what went wrong.
template<typename E, typename T>
QString failureAs(QCoro::Task<T> task)
{
    try {
        TestSupport::runToEnd(std::move(task));
    } catch (const E &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("(other) ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("(completed)");
}

} // namespace SitesTest
