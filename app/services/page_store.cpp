/*
 * Keeps the selected page's detail as JSON text in the preferences alone, checks it at start-up
 * and emits changed after every store or clear.
 */
#include "services/page_store.h"
#include "models/errors.h"
#include "models/json_read.h"
#include "services/preferences_store.h"

#include <QDebug>

#include <exception>

using namespace Qt::StringLiterals;

namespace {
const QString kPageDetail = u"selected_page_detail_data"_s;
}

PageStore &PageStore::instance()
{
    static PageStore store;
    return store;
}

QCoro::Task<void> PageStore::init()
{
    auto &prefs = PreferencesStore::instance();
    try {
        const std::optional<QString> text = prefs.getString(kPageDetail);
        if (!text)
            co_return;
        // Valid JSON that is not an object becomes a TypeError, so it takes the same reporting
        // path as a parse failure.
        const QVariant json = JsonRead::decodeTree(*text);
        if (!JsonRead::isObject(json))
            throw TypeError(u"the stored page detail is not a JSON object"_s);
        Page::fromJson(json.toMap()); // only a check: the detail lives in the preferences
    } catch (const std::exception &e) {
        qDebug().noquote() << u"Error decoding page detail: "_s + QString::fromUtf8(e.what());
        co_return;
    }
    // Reached only with a stored detail that parses; a missing or damaged one returns without the
    // signal.
    Q_EMIT changed();
}

QCoro::Task<void> PageStore::setPageDetail(Page page)
{
    // Written before the signal, so a listener reading the preferences sees the new detail.
    PreferencesStore::instance().setString(kPageDetail, QString::fromUtf8(page.toJsonText()));
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> PageStore::clear()
{
    // changed fires even when nothing was stored.
    PreferencesStore::instance().remove(kPageDetail);
    Q_EMIT changed();
    co_return;
}
