#pragma once

#include "models/page.h"

#include <QCoroTask>
#include <QObject>

// The selected page's detail, kept under "selected_page_detail_data" only (not in memory).
// Persists before it notifies.
class PageStore : public QObject
{
    Q_OBJECT

public:
    static PageStore &instance();

    // Checks the stored detail; a damaged one is reported on the debug console and left in place.
    QCoro::Task<void> init();
    QCoro::Task<void> setPageDetail(Page page);
    QCoro::Task<void> clear();

Q_SIGNALS:
    void changed();

private:
    PageStore() = default;
};
