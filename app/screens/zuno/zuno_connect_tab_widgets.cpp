/*
 * Shared building blocks for the Zuno screens: an event filter that reruns a rebuild callback, a
 * visibility check, factories for wrapping labels, card heading rows and a confirm dialog awaited
 * as a coroutine, and a wrapping layout. rebuildOnChange installs a RebuildTrigger on a widget,
 * and that filter calls back on palette, locale or language changes, and optionally on show.
 * ZunoWrapLayout keeps its own item list. Both setGeometry and heightForWidth go through arrange,
 * which either places the items or only measures them, so the height reported for a width matches
 * the later layout.
 */
#include "screens/zuno/zuno_connect_tab_widgets.h"

#include "screens/zuno/zuno_connect_tab.h"

#include "utils/extensions.h"

#include <toolkit/dialog.h>
#include <toolkit/icon.h>
#include <toolkit/label.h>
#include <toolkit/navigator.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// Never consumes events. It runs the stored callback and then lets the event reach the watched
// object as usual.
class RebuildTrigger : public QObject
{
public:
    RebuildTrigger(std::function<void()> rebuild, bool onShow, QObject *parent)
        : QObject(parent), _rebuild(std::move(rebuild)), _onShow(onShow)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Show counts only when onShow was given, so hiding and showing a widget again triggers a
        // rebuild only in that mode.
        const bool changed = type == QEvent::PaletteChange || type == QEvent::LocaleChange
                             || type == QEvent::LanguageChange || (_onShow && type == QEvent::Show);
        // _busy stops re-entry: if the rebuild itself changes the palette or shows the widget,
        // that nested event passes through without a second rebuild.
        if (changed && !_busy) {
            _busy = true;
            _rebuild();
            _busy = false;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _rebuild;
    bool _onShow;
    bool _busy = false;
};

} // namespace

namespace ZunoConnectUi {

void rebuildOnChange(QWidget *w, QObject *owner, std::function<void()> rebuild, bool onShow)
{
    // The filter is parented to owner, not to w, so the filter and the callback's captures live as
    // long as owner does.
    w->installEventFilter(new RebuildTrigger(std::move(rebuild), onShow, owner));
}

bool isShown(const QWidget *w)
{
    // Walks from w up through every ancestor. A discard flag on any of them marks the whole
    // subtree as not shown; rebuild() sets that flag on a tab body that is about to be deleted.
    for (const QWidget *a = w; a; a = a->parentWidget()) {
        if (a->property(ZunoConnectTab::discardedProperty).toBool())
            return false;
    }
    return tk::Navigator::isStillShown(w);
}

QColor grey(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF9CA3AF : 0xFF6B7280);
}

tk::Label *text(const QString &objectName, int pixelSize, int weight, QWidget *parent)
{
    // Starts with no text, which the caller sets. Word wrap makes long text grow the label in
    // height rather than widen its parent.
    auto *label = new tk::Label({}, tk::TextRole::bodyMedium, parent);
    label->setObjectName(objectName);
    label->setPixelSize(pixelSize);
    label->setWeight(weight);
    label->setWordWrap(true);
    return label;
}

// title is written unconditionally, so it must point to valid storage. The caller gets the label
// back through it and can set its text.
QWidget *cardHeading(const QString &objectName, const QString &iconName, tk::Label **title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(objectName);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *icon = new tk::IconView(iconName, 22);
    icon->setObjectName(objectName + u"Icon"_s);
    icon->setColor(tk::ColorRole::primary);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    *title = text(objectName + u"Title"_s, 16, QFont::Bold);
    // Stretch 1 gives the title the remaining width to wrap in, while the icon keeps its 22 px
    // size.
    layout->addWidget(*title, 1, Qt::AlignVCenter);
    return row;
}

QCoro::Task<bool> confirm(const QWidget *context, QString objectName, QString title, QString body, QString cancel,
                          QString ok)
{
    auto *dialog = new tk::Dialog(context);
    dialog->setObjectName(objectName);
    dialog->setTitle(title);
    dialog->titleLabel()->setWeight(QFont::Bold);
    dialog->titleLabel()->setPixelSize(20);
    dialog->setText(body);
    dialog->addAction(cancel, tk::ButtonVariant::text, false)->setObjectName(objectName + u"Cancel"_s);
    dialog->addAction(ok, tk::ButtonVariant::filled, true)->setObjectName(objectName + u"Confirm"_s);
    // Suspends until the dialog closes. Only a bool true counts as yes; an empty or non-bool
    // answer gives false.
    const QVariant answer = co_await dialog->open();
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

} // namespace ZunoConnectUi

ZunoWrapLayout::ZunoWrapLayout(QWidget *parent, int spacing, int runSpacing)
    : QLayout(parent), _spacing(spacing), _runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

ZunoWrapLayout::~ZunoWrapLayout()
{
    // The layout owns its items and deletes each one it takes out. Deleting a layout item does not
    // delete the widget it wraps.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void ZunoWrapLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *ZunoWrapLayout::takeAt(int index)
{
    // Out-of-range indexes give null, which is what ends the destructor's loop.
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

QSize ZunoWrapLayout::minimumSize() const
{
    QSize size;
    // The minimum is the widest and the tallest single item, because wrapping can put each item on
    // a row of its own.
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize ZunoWrapLayout::sizeHint() const
{
    // One row of everything; the height follows the width through heightForWidth.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        // Spacing goes only between visible items, so the first one adds none. Example: hints 40
        // and 60 wide with spacing 8 give a width of 108.
        width += (width ? _spacing : 0) + item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void ZunoWrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ZunoWrapLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // A wrap happens only when the row already holds something, so an item wider than the area
        // still gets its own row. right()+1 is the exclusive edge: in a 100-wide area starting at
        // 0, a 40-wide item at x=60 ends at 100 and still fits.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + _runSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height())));
        x += hint.width() + _spacing;
        rowHeight = qMax(rowHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // Height counts from rect's top and includes the top margin through area.y(). Example: two
    // rows 20 high, run spacing 8, zero margins: y ends at 28 and the result is 48.
    return y + rowHeight - rect.y() + m.bottom();
}
