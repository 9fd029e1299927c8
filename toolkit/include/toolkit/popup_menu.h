#pragma once

#include "toolkit/export.h"

#include <QCoroTask>
#include <QColor>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tk {

class IconButton;

struct TOOLKIT_EXPORT MenuItem
{
    MenuItem() = default;
    MenuItem(QString text, QVariant value, QString iconName = {}, std::optional<QColor> color = std::nullopt)
        : text(std::move(text)), value(std::move(value)), iconName(std::move(iconName)), color(color)
    {
    }

    QString text;
    QVariant value;
    QString iconName;                   // empty: no icon
    std::optional<QColor> color;        // text and icon colour; unset: onSurface text, onSurfaceVariant icon
    // An action that destroys something: text and icon in the theme's error colour unless color is set.
    bool destructive = false;
    bool enabled = true;
    QString objectName;
};

// Shows a rounded popup menu (items 48 high) below anchor, aligned with its right edge when
// alignRight, and gives the chosen item's value, or an invalid QVariant when closed without
// a choice.
TOOLKIT_EXPORT QCoro::Task<QVariant> showPopupMenu(QWidget *anchor, std::vector<MenuItem> items,
                                                   bool alignRight = true);
// The same below a rectangle of context (in context's coordinates), for controls that are painted
// rather than widgets (a list row's menu button).
TOOLKIT_EXPORT QCoro::Task<QVariant> showPopupMenu(QWidget *context, const QRect &anchor,
                                                   std::vector<MenuItem> items, bool alignRight = true);

// A "more" icon button that opens a popup menu; onSelected gets the chosen item's value.
TOOLKIT_EXPORT IconButton *makeMenuButton(std::vector<MenuItem> items,
                                          std::function<void(QVariant)> onSelected,
                                          QWidget *parent = nullptr,
                                          const QString &iconName = QStringLiteral("more_vert"));

} // namespace tk
