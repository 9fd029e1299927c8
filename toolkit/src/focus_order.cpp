#include "focus_order.h"

#include "toolkit/overlay.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace tk::detail {

namespace {

bool takesTab(const QWidget *w, const QWidget *root)
{
    // A scroll area is no stop of its own: Tab goes to what it holds, and scrolls to it.
    if (qobject_cast<const QScrollArea *>(w))
        return false;
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled()
           && w->isVisibleTo(root);
}

// The shown children of parent in reading order: rows from top to bottom, each row from the start.
QList<QWidget *> shownChildren(const QWidget *parent)
{
    QList<QWidget *> kids;
    for (QObject *o : parent->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // An overlay keeps the keyboard inside itself while it is open.
        if (w && !w->isWindow() && !w->isHidden() && !qobject_cast<ModalOverlay *>(w))
            kids << w;
    }
    std::stable_sort(kids.begin(), kids.end(), [](const QWidget *a, const QWidget *b) {
        return a->geometry().center().y() < b->geometry().center().y();
    });
    const bool rtl = parent->layoutDirection() == Qt::RightToLeft;
    QList<QWidget *> ordered;
    int start = 0;
    while (start < kids.size()) {
        // A row: what overlaps the height of its first (highest) member.
        const QRect band = kids[start]->geometry();
        int end = start + 1;
        while (end < kids.size() && kids[end]->geometry().top() < band.bottom()
               && kids[end]->geometry().bottom() > band.top())
            ++end;
        QList<QWidget *> row = kids.mid(start, end - start);
        std::stable_sort(row.begin(), row.end(), [rtl](const QWidget *a, const QWidget *b) {
            return rtl ? a->geometry().right() > b->geometry().right() : a->geometry().left() < b->geometry().left();
        });
        ordered << row;
        start = end;
    }
    return ordered;
}

void collect(const QWidget *parent, const QWidget *root, QList<QWidget *> &out)
{
    for (QWidget *w : shownChildren(parent)) {
        if (takesTab(w, root))
            out << w;
        collect(w, root, out);
    }
}

} // namespace

QList<QWidget *> visualFocusOrder(QWidget *root)
{
    QList<QWidget *> out;
    if (root)
        collect(root, root, out);
    return out;
}

bool moveFocusVisually(QWidget *root, bool next, std::optional<Qt::FocusReason> reason)
{
    const QList<QWidget *> order = visualFocusOrder(root);
    if (order.isEmpty())
        return false;
    // From inside a control that Tab does not stop at (a field's box), the control that holds it.
    int index = -1;
    for (QWidget *f = QApplication::focusWidget(); f && index < 0 && f != root; f = f->parentWidget())
        index = int(order.indexOf(f));
    const int n = int(order.size());
    const int target = index < 0 ? (next ? 0 : n - 1) : ((index + (next ? 1 : -1)) % n + n) % n;
    QWidget *w = order[target];
    w->setFocus(reason.value_or(next ? Qt::TabFocusReason : Qt::BacktabFocusReason));
    for (QWidget *a = w->parentWidget(); a && a != root; a = a->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(a); scroll && scroll->widget()
            && scroll->widget()->isAncestorOf(w))
            scroll->ensureWidgetVisible(w, 16, 16);
    }
    return true;
}

} // namespace tk::detail
