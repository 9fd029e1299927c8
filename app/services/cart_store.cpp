/*
 * Keeps the cart in memory after one load from its preferences string and writes the whole list
 * back on each save. Each load or save publishes: changed always fires, countChanged only when the
 * quantity sum has moved.
 */
#include "services/cart_store.h"
#include "services/preferences_store.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace {
const QString kCartItems = u"local_cart_items"_s;
}

CartStore &CartStore::instance()
{
    static CartStore store;
    return store;
}

QCoro::Task<void> CartStore::init()
{
    if (_loaded)
        co_return;
    // Decoded before any member changes, so a throw leaves the store unloaded and its items as
    // they were.
    QList<CartItem> items = CartItem::decodeList(PreferencesStore::instance().getString(kCartItems));
    _items = std::move(items);
    _loaded = true;
    _publish();
}

QCoro::Task<void> CartStore::clear()
{
    co_await init();
    _items.clear();
    _save();
}

qint64 CartStore::itemCount() const
{
    // Stored quantities are outside input: add without overflowing.
    qint64 sum = 0;
    for (const CartItem &item : _items) {
        qint64 next = 0;
        // With sum at max minus 2 and a quantity of 5 the addition overflows and the sum becomes
        // max; a negative quantity that overflows gives min.
        if (__builtin_add_overflow(sum, item.quantity, &next))
            next = item.quantity > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
        sum = next;
    }
    return sum;
}

void CartStore::_publish()
{
    const qint64 count = itemCount();
    if (count != _count) {
        _count = count;
        Q_EMIT countChanged(count);
    }
    Q_EMIT changed();
}

void CartStore::_save()
{
    PreferencesStore::instance().setString(kCartItems, CartItem::encodeList(_items));
    _publish();
}
