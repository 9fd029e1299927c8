#pragma once

#include "models/cart_item.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

// The local cart under "local_cart_items", loaded at most once per process.
class CartStore : public QObject
{
    Q_OBJECT

public:
    static CartStore &instance();

    // Loads the stored cart unless already loaded. Throws FormatError on a damaged stored cart
    // (and then stays unloaded).
    QCoro::Task<void> init();
    // Loads first when never loaded, then stores an empty cart.
    QCoro::Task<void> clear();

    // Sum of the quantities (saturating at the 64-bit limits).
    qint64 itemCount() const;
    bool loaded() const { return _loaded; }
    const QList<CartItem> &items() const { return _items; }

    // The count holder: the published item count, with its own change signal.
    qint64 count() const { return _count; }

Q_SIGNALS:
    void changed();
    void countChanged(qint64 count);

private:
    CartStore() = default;
    void _save();
    void _publish();

    bool _loaded = false;
    qint64 _count = 0;
    QList<CartItem> _items;
};
