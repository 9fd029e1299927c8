#include "toolkit/popup_menu.h"

#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/theme.h"

#include "accessibility_p.h"
#include "completion.h"

#include <QMenu>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

const char *const textColorProperty = "tkMenuTextColor";

// A menu whose entries each carry their own text colour, so that one entry (a delete) can be red
// while the others keep the theme's colour; the one style sheet cannot tell entries apart.
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    using QMenu::QMenu;

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        QMenu::initStyleOption(option, action);
        const QVariant color = action ? action->property(textColorProperty) : QVariant();
        if (!color.isValid())
            return;
        // Plain and highlighted (under the pointer or the keyboard) alike; a disabled entry keeps
        // the style sheet's colour.
        const QColor c = color.value<QColor>();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::ButtonText, c);
            option->palette.setColor(group, QPalette::HighlightedText, c);
        }
    }
};

} // namespace

QCoro::Task<QVariant> showPopupMenu(QWidget *anchor, std::vector<MenuItem> items, bool alignRight)
{
    return showPopupMenu(anchor, anchor ? anchor->rect() : QRect(), std::move(items), alignRight);
}

QCoro::Task<QVariant> showPopupMenu(QWidget *context, const QRect &rect, std::vector<MenuItem> items, bool alignRight)
{
    QWidget *anchor = context;
    auto outcome = std::make_shared<detail::Outcome>();
    if (!anchor) {
        detail::complete(outcome, QVariant());
        return detail::awaitOutcome(outcome);
    }
    const Theme theme = Theme::of(anchor);
    auto *menu = new PopupMenu(anchor);
    menu->setObjectName(u"tkPopupMenu"_s);
    // Rounded corners need a translucent, frameless popup window.
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    menu->setFont(theme.font(TextRole::bodyLarge));
    for (const MenuItem &item : items) {
        QAction *a = menu->addAction(item.text);
        a->setEnabled(item.enabled);
        a->setData(item.value);
        a->setObjectName(item.objectName);
        const ColorScheme &scheme = theme.colorScheme;
        const std::optional<QColor> accent = item.color ? item.color
                                             : item.destructive ? std::optional<QColor>(scheme.error)
                                                                : std::nullopt;
        a->setProperty(textColorProperty, accent.value_or(scheme.onSurface));
        if (!item.iconName.isEmpty())
            a->setIcon(Icon::icon(item.iconName, accent.value_or(scheme.onSurfaceVariant), 24));
    }
    QObject::connect(menu, &QMenu::triggered, menu, [outcome, menu](QAction *a) {
        detail::complete(outcome, a->data());
        // An entry triggered by assistive technology leaves the menu open; a chosen entry closes it.
        menu->hide();
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [outcome, menu] {
        // triggered() comes before aboutToHide() only for a choice; settle "no choice" a bit later.
        QTimer::singleShot(0, menu, [outcome, menu] {
            detail::complete(outcome, QVariant());
            menu->deleteLater();
        });
    });
    const QSize size = menu->sizeHint();
    QPoint pos = anchor->mapToGlobal(QPoint(alignRight ? rect.right() + 1 - size.width() : rect.left(), rect.bottom() + 1));
    menu->popup(pos);
    return detail::awaitOutcome(outcome);
}

IconButton *makeMenuButton(std::vector<MenuItem> items, std::function<void(QVariant)> onSelected, QWidget *parent,
                           const QString &iconName)
{
    auto *button = new IconButton(iconName, parent);
    button->setObjectName(u"tkMenuButton"_s);
    detail::setAccessibleRole(button, QAccessible::ButtonMenu);
    button->setAccessibleName(detail::menuButtonName());
    QObject::connect(button, &QToolButton::clicked, button, [button, items, onSelected] {
        QPointer<IconButton> guard(button);
        QCoro::connect(showPopupMenu(button, items), button, [guard, onSelected](const QVariant &value) {
            if (guard && value.isValid() && onSelected)
                onSelected(value);
        });
    });
    return button;
}

} // namespace tk

#include "popup_menu.moc"
