#pragma once

#include "toolkit/color_scheme.h"
#include "toolkit/export.h"
#include "toolkit/overlay.h"

#include <QCoroTask>

#include <QVBoxLayout>

namespace tk {

// A modal bottom sheet: rises from the window's bottom, 28 top corners, a 32 x 4 drag handle,
// at most 640 wide (centred) and, unless scroll-controlled, 9/16 of the window high. Closes
// with done(result), or without a result by a tap on the scrim, Escape or dragging it down.
//   auto *sheet = new tk::BottomSheet(this);
//   sheet->contentLayout()->addWidget(...);
//   const QVariant r = co_await sheet->open();
class TOOLKIT_EXPORT BottomSheet : public ModalOverlay
{
    Q_OBJECT
public:
    explicit BottomSheet(const QWidget *context);

    // The layout below the handle (margins 24, 0, 24, 24; spacing 8).
    QVBoxLayout *contentLayout() const { return _contentLayout; }
    QWidget *sheet() const { return _sheet; }

    void setShowDragHandle(bool show);
    void setEnableDrag(bool enable) { _dragEnabled = enable; }
    // Up to the full window height instead of 9/16.
    void setScrollControlled(bool on) { _scrollControlled = on; }
    // Default: surfaceContainerLow.
    void setBackground(const ColorRef &color);

protected:
    void layoutPanel() override;
    void animateIn() override;
    void animateOut() override;
    bool isOutsidePanel(const QPoint &pos) const override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect restingGeometry() const;

    QWidget *_sheet;
    QWidget *_handle;
    QVBoxLayout *_contentLayout;
    bool _dragEnabled = true;
    bool _scrollControlled = false;
    qreal _offset = 0;      // 0 resting, 1 fully below the window
    int _dragStartY = -1;
    qreal _dragStartOffset = 0;
};

} // namespace tk
