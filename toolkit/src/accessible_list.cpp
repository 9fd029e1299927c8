// What assistive technology sees of the kit's list view: the painted rows as its children, each a
// list item named by its title, with a press that opens it as a tap does and, where the row has
// one, its trailing menu button as a child.

#include "accessibility_p.h"
#include "toolkit/list_row_delegate.h"
#include "toolkit/list_view.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace tk::detail {

namespace {

// A negative role means the delegate has no such role, and the text is empty.
QString textAt(const QModelIndex &index, int role)
{
    return role >= 0 ? index.data(role).toString() : QString();
}

class RowInterface;

// The trailing button of one row.
class TrailingInterface : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // _row is a raw pointer: the row owns this interface and deletes it in its destructor.
    TrailingInterface(ListView *view, RowInterface *row) : _view(view), _row(row) {}

    bool isValid() const override;
    // Painted, so no QObject stands behind it.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    // "Menu: " and the row's name: every row has one, so the name says whose it is.
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ButtonMenu; }
    // Invisible while the button rect is empty, that is, while its row is scrolled out of the
    // viewport.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.hasPopup = true;
        if (rect().isEmpty())
            s.invisible = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // Show-menu and press both open the row's menu.
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &name) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<ListView> _view;
    RowInterface *_row;
};

// One row of the list.
class RowInterface : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // A row is kept by its number, not by a persistent index, so after rows move it describes
    // whatever row now has that number.
    RowInterface(ListView *view, int row) : _view(view), _row(row) {}
    // Deletes the trailing interface that child() registered on demand; 0 means none was made.
    ~RowInterface() override
    {
        if (_trailing)
            QAccessible::deleteAccessibleInterface(_trailing);
    }

    // Looks up the row under the view's root index; gives an invalid index once the view or its
    // model is gone.
    QModelIndex index() const
    {
        return _view && _view->model() ? _view->model()->index(_row, 0, _view->rootIndex()) : QModelIndex();
    }
    ListView *view() const { return _view; }
    bool hasTrailing() const { return _view && _view->rowDelegate()->trailingIsButton(index()); }

    // Goes invalid as soon as the model has fewer rows than _row.
    bool isValid() const override { return index().isValid(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return _view ? _view->window()->windowHandle() : nullptr; }
    // The trailing button is the only child, so a point on the rest of the row gives nullptr.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        QAccessibleInterface *trailing = child(0);
        return trailing && trailing->rect().contains(x, y) ? trailing : nullptr;
    }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(_view.data()); }
    // The trailing interface is registered on first request and its id is kept, so the same object
    // comes back every time; const_cast is needed because Qt declares child() const.
    QAccessibleInterface *child(int i) const override
    {
        if (i != 0 || !hasTrailing())
            return nullptr;
        if (!_trailing) {
            auto *self = const_cast<RowInterface *>(this);
            self->_trailing = QAccessible::registerAccessibleInterface(new TrailingInterface(_view, self));
        }
        return QAccessible::accessibleInterface(_trailing);
    }
    int childCount() const override { return hasTrailing() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        return c && c == child(0) ? 0 : -1;
    }
    // The model's accessible text and description win; without them the delegate's title and
    // subtitle roles are used, so a row titled "Inbox" is named "Inbox".
    QString text(QAccessible::Text t) const override
    {
        const QModelIndex i = index();
        if (!i.isValid() || !_view)
            return {};
        const ListRowDelegate::Roles &roles = _view->rowDelegate()->roles();
        if (t == QAccessible::Name) {
            const QString own = i.data(Qt::AccessibleTextRole).toString();
            return own.isEmpty() ? textAt(i, roles.title) : own;
        }
        if (t == QAccessible::Description) {
            const QString own = i.data(Qt::AccessibleDescriptionRole).toString();
            return own.isEmpty() ? textAt(i, roles.subtitle) : own;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    // Clipped to the viewport and mapped to screen coordinates; a row scrolled fully out gives an
    // empty rect.
    QRect rect() const override
    {
        if (!_view)
            return {};
        const QRect r = _view->visualRect(index()).intersected(_view->viewport()->rect());
        return r.isEmpty() ? QRect() : QRect(_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    // Focused only while the view has focus and its current index is this row.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.focusable = true;
        if (_view && _view->hasFocus() && _view->currentIndex() == index())
            s.focused = true;
        if (rect().isEmpty()) {
            s.invisible = true;
            s.offscreen = true;
        }
        if (hasTrailing())
            s.hasPopup = true;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    // The first action is the default one: open, as a tap or Enter does.
    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        if (hasTrailing())
            names << showMenuAction();
        return names << setFocusAction();
    }
    // Set-focus acts at once; press and show-menu are deferred, and the persistent index and
    // QPointer skip a row or view removed in the meantime.
    void doAction(const QString &name) override
    {
        QPointer<ListView> view = _view;
        const QPersistentModelIndex i = index();
        if (!view || !i.isValid())
            return;
        if (name == setFocusAction()) {
            view->setCurrentIndex(i);
            view->setFocus(Qt::OtherFocusReason);
        } else if (name == pressAction()) {
            runAccessibleAction(view, [view, i] {
                if (view && i.isValid())
                    view->activateRow(i);
            });
        } else if (name == showMenuAction()) {
            openMenu();
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    // Deferred like a press; activateTrailing opens the same menu the row's button does.
    void openMenu() const
    {
        QPointer<ListView> view = _view;
        const QPersistentModelIndex i = index();
        runAccessibleAction(view, [view, i] {
            if (view && i.isValid())
                view->activateTrailing(i);
        });
    }
    // Clipped and mapped to the screen like rect(); empty when the button is scrolled out of view.
    QRect trailingRect() const
    {
        if (!_view)
            return {};
        const QRect r = _view->trailingButtonRect(index()).intersected(_view->viewport()->rect());
        return r.isEmpty() ? QRect() : QRect(_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }

private:
    QPointer<ListView> _view;
    int _row;
    // Accessible id of the trailing interface; 0 until child(0) registers one.
    QAccessible::Id _trailing = 0;
};

// Goes invalid when the view is gone or its row no longer has a trailing button.
bool TrailingInterface::isValid() const { return _view && _row->hasTrailing(); }
// For a row named "Inbox" this gives the menu key's name, ": ", then "Inbox"; a row with no name
// gives the key's name alone.
QString TrailingInterface::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return {};
    const QString row = _row->text(QAccessible::Name);
    return row.isEmpty() ? menuButtonName() : menuButtonName() + u": " + row;
}
QAccessibleInterface *TrailingInterface::parent() const { return _row; }
QRect TrailingInterface::rect() const { return _row->trailingRect(); }
// Show-menu and press both open the menu; any other action does nothing.
void TrailingInterface::doAction(const QString &name)
{
    if (name == showMenuAction() || name == pressAction())
        _row->openMenu();
}

// The view: its rows, and the current one as its focused child.
class ListInterface : public QAccessibleWidget
{
public:
    explicit ListInterface(ListView *view) : QAccessibleWidget(view, QAccessible::List) {}
    // Deletes every row interface registered by child(), which in turn deletes their trailing
    // ones.
    ~ListInterface() override
    {
        for (QAccessible::Id id : std::as_const(_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    ListView *view() const { return static_cast<ListView *>(widget()); }
    // Rows under the root index; 0 while there is no model.
    int rows() const { return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0; }

    // The rows, then the menu a row's button opened while it is open.
    int childCount() const override { return rows() + (openMenuOf(view()->viewport()) ? 1 : 0); }
    // The open menu comes after the rows at index rows(); row interfaces are made on first request
    // and cached by row number.
    QAccessibleInterface *child(int i) const override
    {
        if (QWidget *menu = openMenuOf(view()->viewport()); menu && i == rows())
            return QAccessible::queryAccessibleInterface(menu);
        if (i < 0 || i >= rows())
            return nullptr;
        auto it = _rows.constFind(i);
        if (it == _rows.cend())
            it = _rows.insert(i, QAccessible::registerAccessibleInterface(new RowInterface(view(), i)));
        return QAccessible::accessibleInterface(*it);
    }
    // A cached row whose number now lies past the model's row count gives -1.
    int indexOfChild(const QAccessibleInterface *c) const override
    {
        if (QWidget *menu = openMenuOf(view()->viewport()); menu && c && c->object() == menu)
            return rows();
        for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
            if (QAccessible::accessibleInterface(*it) == c)
                return it.key() < rows() ? it.key() : -1;
        }
        return -1;
    }
    // Converts the screen point into viewport coordinates before asking the view which row is
    // there.
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex i = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return i.isValid() ? child(i.row()) : nullptr;
    }
    // Reports a row only while the view has focus and a current index exists.
    QAccessibleInterface *focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
    }

private:
    // Mutable because child() fills this cache from a const method.
    mutable QHash<int, QAccessible::Id> _rows;
};

} // namespace

// kitInterface calls this only after qobject_cast has confirmed view is a ListView, which is what
// the static_cast relies on.
QAccessibleInterface *listViewInterface(QWidget *view)
{
    return new ListInterface(static_cast<ListView *>(view));
}

} // namespace tk::detail
