#pragma once

#include "toolkit/export.h"
#include "toolkit/focus.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace tk {

// A modal layer over a whole window: a scrim that blocks the page below, keeps keyboard focus
// inside, and holds one panel (a dialog, a sheet). It closes with a result (done) or without
// one (dismiss: a tap on the scrim when dismissible, Escape, or the window going away); the
// task of result() then completes with the result or an invalid QVariant. The overlay deletes
// itself (deleteLater) once closed. Base of Dialog and BottomSheet.
// Assistive technology sees it as a modal dialog named by its accessible name, else by its title
// (a Dialog's) or its first text. When it opens, the keyboard goes to its first text field, else to
// the initial focus, else to its first control; when it has closed, back to the control that had
// it before (or the control that took its place, tk::setFocusKey), unless a newer layer holds it.
class TOOLKIT_EXPORT ModalOverlay : public QWidget
{
    Q_OBJECT
public:
    // The overlay covers context's window; it is not shown until open().
    explicit ModalOverlay(const QWidget *context);
    ~ModalOverlay() override;

    void setBarrierDismissible(bool dismissible) { _dismissible = dismissible; }
    bool isBarrierDismissible() const { return _dismissible; }
    void setScrimColor(const QColor &color);   // default: the scheme's scrim at 32 %
    // The control that takes the keyboard when the overlay opens, in place of its first one.
    void setInitialFocus(QWidget *w) { _initialFocus = w; }

    // Shows the overlay (at once) and gives the task that completes when it closes.
    QCoro::Task<QVariant> open();
    // The task of an overlay already opened.
    QCoro::Task<QVariant> result();

    bool isOpen() const { return _open; }
    bool isClosed() const { return _closed; }

    // Closes with result (an invalid result counts as none).
    void done(const QVariant &result);
    // Closes without a result.
    void dismiss() { done(QVariant()); }

    // The topmost open overlay of w's window, or nullptr.
    static ModalOverlay *topmostOf(const QWidget *w);
    // The overlay that holds w (w's nearest ancestor overlay), or nullptr.
    static ModalOverlay *of(const QWidget *w);

Q_SIGNALS:
    // Emitted once, when the overlay starts closing.
    void closed(const QVariant &result);

protected:
    // The panel: placed by layoutPanel(), animated by the subclasses.
    virtual void layoutPanel() = 0;
    virtual void animateIn() {}
    // Runs the exit animation and then calls finish(); default: finish() at once.
    virtual void animateOut() { finish(); }
    void finish();
    // Scrim opacity 0..1 as the subclass animates.
    void setScrimOpacity(qreal opacity);
    // Whether a press at pos (overlay coordinates) is outside the panel.
    virtual bool isOutsidePanel(const QPoint &pos) const = 0;
    // The control that takes the keyboard at open when no text field and no initial focus does;
    // default: the first control in the order shown.
    virtual QWidget *defaultFocus();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend bool moveFocusOn(QWidget *w, bool next);
    struct State;
    void cover();
    void restoreFocus();

    std::shared_ptr<State> _state;
    QPointer<QWidget> _window;
    QPointer<QWidget> _previousFocus;
    QStringList _previousKeys; // of the control that had the keyboard (tk::setFocusKey)
    QPointer<QWidget> _initialFocus;
    QColor _scrim;
    qreal _scrimOpacity = 1.0;
    bool _dismissible = true;
    bool _open = false;
    bool _closed = false;
};

} // namespace tk
