/*
 * Shows a modal panel that slides up from the bottom of its overlay, with rounded top corners, an
 * optional drag handle and a content layout. Its position is one number, _offset, from 0 (resting)
 * to 1 (fully below the bottom edge); layoutPanel shifts the resting rectangle down by that
 * fraction of its height, and the scrim opacity is kept at 1 minus the offset. animateIn and
 * animateOut move the offset with an animation, while dragging the panel sets it from the
 * pointer's vertical travel. On release a sheet dragged more than 30% down is dismissed and
 * otherwise snaps back to rest.
 */
#include "toolkit/bottom_sheet.h"

#include "toolkit/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

// The panel's widest size; on a wider overlay it is centred.
constexpr int kMaxWidth = 640;

class SheetPanel : public QWidget
{
public:
    explicit SheetPanel(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
    // Changed through BottomSheet::setBackground, which casts _sheet back to this type.
    ColorRef color = ColorRole::surfaceContainerLow;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Theme t = Theme::of(this);
        const qreal r = t.radii.sheet;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF b = rect();
        // The path runs from one pixel below bottom() to right()+1 because QRect's bottom and
        // right lie one pixel inside the edge; only the two top corners are rounded. With width
        // 640 and radius 28, the corner squares are 56 across, at x 0 and x 584.
        path.moveTo(b.left(), b.bottom() + 1);
        path.lineTo(b.left(), b.top() + r);
        // Starting at 180 degrees and sweeping -90 goes clockwise from the left side to the top,
        // tracing the top-left corner.
        path.arcTo(QRectF(b.left(), b.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(b.right() + 1 - r, b.top());
        path.arcTo(QRectF(b.right() + 1 - 2 * r, b.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(b.right() + 1, b.bottom() + 1);
        path.closeSubpath();
        p.fillPath(path, t.resolve(color));
    }
};

class DragHandle : public QWidget
{
public:
    explicit DragHandle(QWidget *parent) : QWidget(parent)
    {
        // 36 px tall leaves room for the 4 px bar drawn 16 px from the top plus space beneath it.
        setFixedHeight(36);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(Theme::of(this).colorScheme.onSurfaceVariant, 0.4));
        // A 32×4 pill, centred horizontally, in onSurfaceVariant at 40% opacity.
        p.drawRoundedRect(QRectF((width() - 32) / 2.0, 16, 32, 4), 2, 2);
    }
};

} // namespace

BottomSheet::BottomSheet(const QWidget *context)
    : ModalOverlay(context)
{
    setObjectName(u"tkBottomSheet"_s);
    _sheet = new SheetPanel(this);
    _sheet->setObjectName(u"tkBottomSheetPanel"_s);
    auto *outer = new QVBoxLayout(_sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _handle = new DragHandle(_sheet);
    _handle->setObjectName(u"tkDragHandle"_s);
    outer->addWidget(_handle);
    _contentLayout = new QVBoxLayout;
    _contentLayout->setContentsMargins(24, 8, 24, 24);
    _contentLayout->setSpacing(8);
    outer->addLayout(_contentLayout);
    // Mouse events on the panel itself, including its drag handle and any a child ignores, pass
    // through eventFilter for dragging.
    _sheet->installEventFilter(this);
    // Starts fully below the bottom edge; animateIn brings it to 0.
    _offset = 1;
}

void BottomSheet::setShowDragHandle(bool show)
{
    _handle->setVisible(show);
    // Without the handle the top margin grows from 8 to 24, matching the other three sides.
    _contentLayout->setContentsMargins(24, show ? 8 : 24, 24, 24);
}

void BottomSheet::setBackground(const ColorRef &color)
{
    // An unset colour resets to the default role, so the panel never paints from an unset
    // reference.
    static_cast<SheetPanel *>(_sheet)->color = color.isSet() ? color : ColorRef(ColorRole::surfaceContainerLow);
    _sheet->update();
}

QRect BottomSheet::restingGeometry() const
{
    const QRect area = rect();
    const int w = qMin(area.width(), kMaxWidth);
    // Sheets with _scrollControlled may take the full overlay height; others are capped at 9/16 of
    // it, e.g. 450 px of an 800 px overlay.
    const int maxH = _scrollControlled ? area.height() : area.height() * 9 / 16;
    // Activating the layout first makes the size hints below reflect the current content, even
    // though this method is const.
    _sheet->layout()->activate();
    // heightForWidth is preferred so wrapping content gets the height it needs at width w.
    int h = _sheet->hasHeightForWidth() ? _sheet->heightForWidth(w) : _sheet->sizeHint().height();
    // Clamped below by the minimum size hint and above by maxH; when they conflict the cap wins
    // because qMin is applied last.
    h = qMin(qMax(h, _sheet->minimumSizeHint().height()), maxH);
    // Centred horizontally, with the panel's bottom flush with the overlay's bottom edge.
    return {area.left() + (area.width() - w) / 2, area.bottom() + 1 - h, w, h};
}

void BottomSheet::layoutPanel()
{
    QRect g = restingGeometry();
    // With offset 0.5 and height 300, the panel moves 150 px down, half of it below the edge.
    g.translate(0, qRound(_offset * g.height()));
    _sheet->setGeometry(g);
}

void BottomSheet::animateIn()
{
    const int ms = animationMs(Theme::of(this).durations.medium);
    // A non-positive duration skips the animation and places the panel at rest straight away.
    if (ms <= 0) {
        _offset = 0;
        layoutPanel();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _offset = v.toReal();
        setScrimOpacity(1 - _offset);
        layoutPanel();
    });
    // The animation deletes itself when it stops.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void BottomSheet::animateOut()
{
    const int ms = animationMs(Theme::of(this).durations.short_);
    if (ms <= 0) {
        finish();
        return;
    }
    auto *anim = new QVariantAnimation(this);
    // Starting from the current offset lets a dismissal during entry or after a drag carry on from
    // where the panel is instead of jumping back.
    anim->setStartValue(_offset);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::InCubic);
    connect(anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _offset = v.toReal();
        setScrimOpacity(1 - _offset);
        layoutPanel();
    });
    // finish runs only once the panel has left the screen, or at once when there is no animation.
    connect(anim, &QVariantAnimation::finished, this, [this] { finish(); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

bool BottomSheet::isOutsidePanel(const QPoint &pos) const
{
    return !_sheet->geometry().contains(pos);
}

void BottomSheet::resizeEvent(QResizeEvent *event)
{
    ModalOverlay::resizeEvent(event);
    layoutPanel();
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging works only when enabled and while the sheet is not closed, so a closing sheet
    // ignores the pointer.
    if (watched == _sheet && _dragEnabled && !isClosed()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->button() == Qt::LeftButton) {
                _dragStartY = qRound(me->globalPosition().y());
                _dragStartOffset = _offset;
            }
            // Every press on the panel is consumed whatever the button; only a left press records
            // a drag start.
            return true;
        }
        case QEvent::MouseMove: {
            // A negative start marks no drag in progress; a release sets it back to -1.
            if (_dragStartY < 0)
                break;
            auto *me = static_cast<QMouseEvent *>(event);
            // qMax with 1 avoids dividing by zero for an empty panel.
            const int h = qMax(1, restingGeometry().height());
            // The offset moves by pointer travel as a fraction of panel height: 120 px down on a
            // 400 px panel from rest gives 0.3. It is clamped so the panel never rises above rest
            // or falls past fully hidden.
            _offset = qBound(0.0, _dragStartOffset + (me->globalPosition().y() - _dragStartY) / h, 1.0);
            setScrimOpacity(1 - _offset);
            layoutPanel();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (_dragStartY < 0)
                break;
            _dragStartY = -1;
            // Only more than 30% counts; exactly 0.3 still snaps back.
            if (_offset > 0.3) {
                dismiss();
            } else {
                // The snap back is immediate, not animated, and restores the full scrim.
                _offset = 0;
                setScrimOpacity(1);
                layoutPanel();
            }
            return true;
        }
        default:
            break;
        }
    }
    // Other events and other watched objects go to ModalOverlay unchanged.
    return ModalOverlay::eventFilter(watched, event);
}

} // namespace tk
