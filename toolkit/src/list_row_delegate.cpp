/*
 * Paints list rows from model data read through configurable roles, where a negative role means
 * that part is absent. In each row it draws, in order: the hover or focus layer and the focus
 * ring, an optional tinted rounded square with the leading icon, an optional trailing icon with a
 * hover circle when it acts as a button, then the title (with an optional small icon) and the
 * subtitle centred as a pair. Every row but the last of its parent gets a divider. The trailing
 * box comes from trailingRect, so the text's right limit follows from it.
 */
#include "toolkit/list_row_delegate.h"

#include "toolkit/icon.h"
#include "toolkit/list_view.h"
#include "toolkit/theme.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace tk {

namespace {

QString textOf(const QModelIndex &index, int role)
{
    // A negative role gives an empty string without asking the model.
    return role < 0 ? QString() : index.data(role).toString();
}

} // namespace

ListRowDelegate::ListRowDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect ListRowDelegate::trailingRect(const QRect &row, const QModelIndex &index) const
{
    if (textOf(index, _roles.trailingIcon).isEmpty())
        return {};
    const int box = _metrics.trailingBox;
    // The box reaches 8 px into the right padding. With row right 399, padding 16 and box 40, it
    // spans x 352 to 391, centred vertically.
    return QRect(row.right() - _metrics.horizontalPadding + 8 - box + 1, row.top() + (row.height() - box) / 2, box,
                 box);
}

bool ListRowDelegate::trailingIsButton(const QModelIndex &index) const
{
    // True only when the role exists, its data is true and there is an icon to show.
    return _roles.trailingIsButton >= 0 && index.data(_roles.trailingIsButton).toBool() &&
           !textOf(index, _roles.trailingIcon).isEmpty();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width follows the view, with 320 when the option has no width yet; the height is always
    // the metric row height.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 320, _metrics.rowHeight);
}

void ListRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const Theme theme = Theme::of(option.widget);
    const ColorScheme &scheme = theme.colorScheme;
    const QRect row = option.rect;
    const Metrics &m = _metrics;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);

    // State layers: hover 8 %, keyboard focus 12 %.
    const bool hovered = option.state & QStyle::State_MouseOver;
    const auto *list = qobject_cast<const ListView *>(option.widget);
    // The focus look needs a ListView that reports it shows keyboard focus; any other view gets
    // only the hover layer.
    const bool focused = (option.state & QStyle::State_HasFocus) && list && list->showsKeyboardFocus();
    // Focus wins over hover: 12 % rather than 8 %.
    if (focused || hovered)
        painter->fillRect(row, withOpacity(scheme.onSurface, focused ? 0.12 : 0.08));
    if (focused) {
        // The keyboard's focus ring, as around the kit's other controls, inside the row.
        painter->setPen(QPen(scheme.primary, 3));
        painter->setBrush(Qt::NoBrush);
        // Inset 3.5 keeps the 3 px pen inside the row, its outer edge 2 px in.
        painter->drawRoundedRect(QRectF(row).adjusted(3.5, 3.5, -3.5, -3.5), 8, 8);
    }

    int x = row.left() + m.horizontalPadding;
    if (_roles.leadingIcon >= 0) {
        const QString icon = textOf(index, _roles.leadingIcon);
        const QVariant colorValue = _roles.leadingColor >= 0 ? index.data(_roles.leadingColor) : QVariant();
        // The role's colour is used when it converts to a QColor, otherwise primary; the square is
        // that colour at _tint opacity.
        const QColor color = colorValue.canConvert<QColor>() ? colorValue.value<QColor>() : scheme.primary;
        const QRectF box(x, row.top() + (row.height() - m.leadingBox) / 2.0, m.leadingBox, m.leadingBox);
        QPainterPath square;
        square.addRoundedRect(box, m.leadingRadius, m.leadingRadius);
        painter->fillPath(square, withOpacity(color, _tint));
        // Centres the icon in its square: box 40 and icon 24 give an inset of 8.
        const qreal inset = (m.leadingBox - m.leadingIconSize) / 2.0;
        Icon::paint(painter, box.adjusted(inset, inset, -inset, -inset), icon, color);
        x += m.leadingBox + m.gap;
    }

    const QRect trailing = trailingRect(row, index);
    if (!trailing.isEmpty()) {
        const QColor color = theme.resolve(_trailingColor, scheme.onSurfaceVariant);
        // The circle shows only on a mouse-over row whose trailing box holds the cursor; the
        // cursor is mapped into the viewport, where the row rects lie.
        if (trailingIsButton(index) && option.widget && (option.state & QStyle::State_MouseOver)) {
            const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
            const QWidget *surface = view ? view->viewport() : option.widget;
            if (trailing.contains(surface->mapFromGlobal(QCursor::pos()))) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(withOpacity(scheme.onSurface, 0.08));
                painter->drawEllipse(trailing);
            }
        }
        const qreal inset = (m.trailingBox - m.trailingIconSize) / 2.0;
        Icon::paint(painter, QRectF(trailing).adjusted(inset, inset, -inset, -inset),
                    textOf(index, _roles.trailingIcon), color);
    }
    // Text stops 8 px before the trailing box, or at the padding when there is none.
    const int right = trailing.isEmpty() ? row.right() - m.horizontalPadding : trailing.left() - 8;

    // Title (and its small icon) above the subtitle, the pair centred in the row.
    QFont titleFont = theme.font(TextRole::bodyLarge);
    titleFont.setWeight(QFont::DemiBold);
    QFont subtitleFont = theme.font(TextRole::bodySmall);
    const QFontMetrics tfm(titleFont);
    const QFontMetrics sfm(subtitleFont);
    const QString subtitle = textOf(index, _roles.subtitle);
    const int gapBetween = 2;
    // With a 24 px title and a 16 px subtitle: 24 + 2 + 16 = 42, which in a 56 px row starts 7 px
    // down.
    const int textHeight = tfm.height() + (subtitle.isEmpty() ? 0 : gapBetween + sfm.height());
    const int top = row.top() + (row.height() - textHeight) / 2;

    const QString titleIcon = textOf(index, _roles.titleIcon);
    // Room for the title icon and its 6 px gap is taken from the title's width before eliding.
    const int iconRoom = titleIcon.isEmpty() ? 0 : m.titleIconSize + 6;
    const int titleWidth = qMax(0, right - x - iconRoom);
    const QString title = tfm.elidedText(textOf(index, _roles.title), Qt::ElideRight, titleWidth);
    painter->setFont(titleFont);
    painter->setPen(theme.resolve(_titleColor, scheme.onSurface));
    const QRect titleRect(x, top, titleWidth, tfm.height());
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
    if (!titleIcon.isEmpty()) {
        // The icon follows the elided title's real advance, not the end of its rect.
        const int after = x + tfm.horizontalAdvance(title) + 6;
        const QRectF iconRect(after, top + (tfm.height() - m.titleIconSize) / 2.0, m.titleIconSize, m.titleIconSize);
        Icon::paint(painter, iconRect, titleIcon, theme.resolve(_subtitleColor, scheme.onSurfaceVariant));
    }
    if (!subtitle.isEmpty()) {
        painter->setFont(subtitleFont);
        painter->setPen(theme.resolve(_subtitleColor, scheme.onSurfaceVariant));
        const QRect subRect(x, top + tfm.height() + gapBetween, qMax(0, right - x), sfm.height());
        painter->drawText(subRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          sfm.elidedText(subtitle, Qt::ElideRight, subRect.width()));
    }

    // No divider under the last row of its parent.
    if (_dividers && index.row() + 1 < index.model()->rowCount(index.parent())) {
        // With a leading icon the divider starts where the text starts.
        const int indent = _roles.leadingIcon >= 0 ? m.horizontalPadding + m.leadingBox + m.gap : m.horizontalPadding;
        // Antialiasing off keeps the 1 px line on whole pixels.
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->fillRect(QRect(row.left() + indent, row.bottom(), row.width() - indent, 1),
                          theme.resolve(_dividerColor, scheme.outlineVariant));
    }
    painter->restore();
}

} // namespace tk
