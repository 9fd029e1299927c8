#include "toolkit/overlay.h"

#include "completion.h"
#include "focus_order.h"
#include "style_util.h"
#include "toolkit/focus.h"
#include "toolkit/snack_bar.h"
#include "toolkit/theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace tk {

struct ModalOverlay::State
{
    std::shared_ptr<detail::Outcome> outcome = std::make_shared<detail::Outcome>();
};

ModalOverlay::ModalOverlay(const QWidget *context)
    : QWidget(context ? context->window() : nullptr)
    , _state(std::make_shared<State>())
    , _window(context ? context->window() : nullptr)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // A screen with a theme of its own keeps it in the dialogs and sheets it opens.
    if (auto local = detail::localTheme(context, _window))
        applyTheme(this, *local);
    _scrim = withOpacity(Theme::of(context).colorScheme.scrim, 0.32);
    QWidget::hide();
}

ModalOverlay::~ModalOverlay()
{
    qApp->removeEventFilter(this);
    detail::complete(_state->outcome, QVariant());
}

void ModalOverlay::setScrimColor(const QColor &color)
{
    _scrim = color;
    update();
}

QCoro::Task<QVariant> ModalOverlay::open()
{
    if (!_open && !_closed) {
        _open = true;
        // Opened while another layer goes away (a sheet's choice opens a dialog as the sheet slides
        // out): the keyboard goes back where that layer would have given it.
        QWidget *focus = QApplication::focusWidget();
        if (const ModalOverlay *leaving = of(focus); leaving && leaving != this && leaving->_closed) {
            _previousFocus = leaving->_previousFocus;
            _previousKeys = leaving->_previousKeys;
        } else {
            _previousFocus = focus;
            _previousKeys = focusKeysOf(focus);
        }
        if (_window)
            _window->installEventFilter(this);
        qApp->installEventFilter(this);
        cover();
        show();
        raise();
        // Messages stay above every layer: a failure reported under a dialog would go unseen.
        SnackBarMessenger::raiseBars(this);
        layoutPanel();
        animateIn();
        // A text input takes the keyboard at once, else the initial or the first control; with no
        // control the overlay holds it (Escape).
        QWidget *target = nullptr;
        for (QWidget *w : findChildren<QWidget *>()) {
            if ((w->inherits("QLineEdit") || w->inherits("QPlainTextEdit") || w->inherits("QTextEdit"))
                && w->isVisibleTo(this) && w->isEnabled()) {
                target = w;
                break;
            }
        }
        if (!target && _initialFocus && _initialFocus->isVisibleTo(this) && _initialFocus->isEnabled())
            target = _initialFocus;
        if (!target)
            target = defaultFocus();
        if (target)
            target->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }
    return result();
}

QWidget *ModalOverlay::defaultFocus()
{
    return detail::visualFocusOrder(this).value(0);
}

QCoro::Task<QVariant> ModalOverlay::result()
{
    return detail::awaitOutcome(_state->outcome);
}

void ModalOverlay::done(const QVariant &result)
{
    if (_closed)
        return;
    _closed = true;
    detail::complete(_state->outcome, result);
    Q_EMIT closed(result);
    if (_open)
        animateOut();
    else
        finish();
}

void ModalOverlay::finish()
{
    qApp->removeEventFilter(this);
    if (_window)
        _window->removeEventFilter(this);
    // Before hiding: a hidden layer that still has the keyboard would hand it on as Tab does.
    const QWidget *focus = QApplication::focusWidget();
    const ModalOverlay *holder = of(focus);
    const bool newerLayerHasIt = holder && holder != this && !holder->_closed;
    if (!newerLayerHasIt)
        restoreFocus();
    hide();
    deleteLater();
}

void ModalOverlay::restoreFocus()
{
    QWidget *target = detail::canTakeFocus(_previousFocus) && !isAncestorOf(_previousFocus) ? _previousFocus.data()
                                                                                           : nullptr;
    if (!target && _window)
        target = findFocusKey(_window, _previousKeys);
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control that opened the layer is gone: the keyboard goes to the window's first control
    // rather than nowhere.
    if (_window && (!QApplication::focusWidget() || isAncestorOf(QApplication::focusWidget()))) {
        if (QWidget *first = detail::visualFocusOrder(_window).value(0))
            first->setFocus(Qt::OtherFocusReason);
    }
}

void ModalOverlay::setScrimOpacity(qreal opacity)
{
    _scrimOpacity = opacity;
    update();
}

void ModalOverlay::cover()
{
    if (_window)
        setGeometry(_window->rect());
}

ModalOverlay *ModalOverlay::topmostOf(const QWidget *w)
{
    if (!w)
        return nullptr;
    const QWidget *win = w->window();
    const auto kids = win->children();
    for (auto it = kids.crbegin(); it != kids.crend(); ++it) {
        auto *o = qobject_cast<ModalOverlay *>(*it);
        if (o && o->_open && !o->_closed)
            return o;
    }
    return nullptr;
}

ModalOverlay *ModalOverlay::of(const QWidget *w)
{
    for (const QWidget *a = w; a; a = a->parentWidget())
        if (auto *o = qobject_cast<ModalOverlay *>(const_cast<QWidget *>(a)))
            return o;
    return nullptr;
}

void ModalOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), withOpacity(_scrim, _scrimOpacity));
}

void ModalOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (_dismissible && !_closed && isOutsidePanel(event->position().toPoint()))
        dismiss();
}

void ModalOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (_dismissible)
            dismiss();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Resize && !_closed) {
        cover();
        layoutPanel();
    } else if (event->type() == QEvent::FocusIn && _open && !_closed) {
        // Keep the keyboard inside the topmost overlay of this window.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == window() && topmostOf(this) == this && !isAncestorOf(w) && w != this
            && !qobject_cast<ModalOverlay *>(w) && !ModalOverlay::of(w)) {
            QMetaObject::invokeMethod(this, [this] {
                if (!_closed && !focusNextPrevChild(true))
                    setFocus(Qt::OtherFocusReason);
            }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ModalOverlay::focusNextPrevChild(bool next)
{
    QList<QWidget *> chain;
    for (QWidget *w : findChildren<QWidget *>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()
            && !w->focusProxy())
            chain << w;
    }
    if (chain.isEmpty())
        return false;
    // findChildren gives creation order; follow Qt's focus chain order where it differs.
    QList<QWidget *> ordered;
    QWidget *start = chain.first();
    QWidget *w = start;
    do {
        if (chain.contains(w) && !ordered.contains(w))
            ordered << w;
        w = w->nextInFocusChain();
    } while (w && w != start && ordered.size() < chain.size());
    for (QWidget *c : chain)
        if (!ordered.contains(c))
            ordered << c;
    QWidget *focus = QApplication::focusWidget();
    int index = ordered.indexOf(focus);
    if (index < 0)
        index = next ? -1 : 0;
    const int n = int(ordered.size());
    const int target = ((index + (next ? 1 : -1)) % n + n) % n;
    ordered[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace tk
