#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"

#include <QStyledItemDelegate>

#include <optional>

namespace tk {

// Paints one list row from the model's roles, so that a list view builds no widget per row:
// a leading icon on a rounded square tinted with the icon's colour, a one-line title (cut with
// an ellipsis) with an optional small icon after it, a grey subtitle, an optional trailing
// icon, and a thin divider under every row but the last, starting past the icon column.
// Rows share one height (for QListView::setUniformItemSizes).
class TOOLKIT_EXPORT ListRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Which model role carries each part; -1 leaves the part out.
    struct Roles
    {
        int title = Qt::DisplayRole;
        int subtitle = -1;
        int leadingIcon = -1;      // a Material icon name
        int leadingColor = -1;     // QColor; default primary
        int titleIcon = -1;        // an icon name shown after the title ("" for none)
        int trailingIcon = -1;     // an icon name at the end ("" for none)
        int trailingIsButton = -1; // bool: the trailing icon is a button (see ListView)
    };

    struct Metrics
    {
        int rowHeight = 64;
        int horizontalPadding = 16;
        int leadingBox = 40;
        qreal leadingRadius = 10;
        int leadingIconSize = 22;
        int gap = 14;             // between the leading box and the texts
        int titleIconSize = 14;
        int trailingBox = 40;     // the trailing icon's square (a button's touch area)
        int trailingIconSize = 22;
    };

    explicit ListRowDelegate(QObject *parent = nullptr);

    void setRoles(const Roles &roles) { _roles = roles; }
    const Roles &roles() const { return _roles; }
    void setMetrics(const Metrics &metrics) { _metrics = metrics; }
    const Metrics &metrics() const { return _metrics; }

    // Opacity of the leading square's tint (default 0.12).
    void setLeadingTintOpacity(qreal opacity) { _tint = opacity; }
    // Colours; unset ones follow the theme (onSurface, onSurfaceVariant, outlineVariant).
    void setTitleColor(const ColorRef &color) { _titleColor = color; }
    void setSubtitleColor(const ColorRef &color) { _subtitleColor = color; }
    void setTrailingColor(const ColorRef &color) { _trailingColor = color; }
    void setDividerColor(const ColorRef &color) { _dividerColor = color; }
    void setShowDividers(bool show) { _dividers = show; }

    // Where the trailing icon sits in a row of the given rectangle (empty when the row has none).
    QRect trailingRect(const QRect &row, const QModelIndex &index) const;
    bool trailingIsButton(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    Roles _roles;
    Metrics _metrics;
    qreal _tint = 0.12;
    ColorRef _titleColor, _subtitleColor, _trailingColor, _dividerColor;
    bool _dividers = true;
};

} // namespace tk
