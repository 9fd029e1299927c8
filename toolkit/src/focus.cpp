/*
 * Tags widgets with string focus keys kept in a dynamic property and finds them again to restore
 * or move keyboard focus. focusKeysOf collects the keys of a widget and its ancestors up to the
 * window, nearest first, and findFocusKey returns the first focusable descendant matching those
 * keys in that order. moveFocusOn steps focus within an open overlay or else in visual order over
 * the window, and canTakeFocus decides which widgets count.
 */
#include "toolkit/focus.h"

#include "focus_order.h"
#include "toolkit/overlay.h"

#include <QVariant>
#include <QWidget>

namespace tk {

namespace {

const char *const keyProperty = "tkFocusKey";

} // namespace

void setFocusKey(QWidget *w, const QString &key)
{
    if (w)
        w->setProperty(keyProperty, key);
}

QString focusKey(const QWidget *w)
{
    return w ? w->property(keyProperty).toString() : QString();
}

QStringList focusKeysOf(const QWidget *w)
{
    QStringList keys;
    for (const QWidget *a = w; a && !a->isWindow(); a = a->parentWidget()) {
        const QString key = focusKey(a);
        if (!key.isEmpty())
            keys << key;
    }
    return keys;
}

QWidget *findFocusKey(const QWidget *root, const QStringList &keys)
{
    if (!root || keys.isEmpty())
        return nullptr;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    // Keys form the outer loop, so a nearer key wins even when a farther key's widget comes
    // earlier in the tree.
    for (const QString &key : keys) {
        for (QWidget *w : all) {
            if (focusKey(w) != key || !detail::canTakeFocus(w))
                continue;
            return w;
        }
    }
    return nullptr;
}

bool moveFocusOn(QWidget *w, bool next)
{
    if (!w)
        return false;
    // An overlay that is open and not closing keeps focus moving within itself.
    if (ModalOverlay *overlay = ModalOverlay::of(w); overlay && overlay->isOpen() && !overlay->isClosed())
        return overlay->focusNextPrevChild(next);
    return detail::moveFocusVisually(w->window(), next);
}

namespace detail {

bool canTakeFocus(const QWidget *w)
{
    // A NoFocus widget still counts when it has a focus proxy.
    if (!w || !w->isVisible() || !w->isEnabled() || (w->focusPolicy() == Qt::NoFocus && !w->focusProxy()))
        return false;
    // A layer on its way out takes nothing back.
    const ModalOverlay *layer = ModalOverlay::of(w);
    return !layer || !layer->isClosed();
}

} // namespace detail

} // namespace tk
