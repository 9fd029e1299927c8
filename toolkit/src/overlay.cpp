#include "toolkit/overlay.h"

#include "completion.h"
#include "style_util.h"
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
        _previousFocus = QApplication::focusWidget();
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
        // A text input takes the keyboard at once; otherwise the overlay holds it (Escape, Tab).
        QWidget *input = nullptr;
        for (QWidget *w : findChildren<QWidget *>()) {
            if ((w->inherits("QLineEdit") || w->inherits("QPlainTextEdit") || w->inherits("QTextEdit"))
                && w->isVisibleTo(this) && w->isEnabled()) {
                input = w;
                break;
            }
        }
        if (input)
            input->setFocus(Qt::PopupFocusReason);
        else
            setFocus(Qt::PopupFocusReason);
    }
    return result();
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
    hide();
    if (_previousFocus && _previousFocus->isVisible())
        _previousFocus->setFocus(Qt::OtherFocusReason);
    deleteLater();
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
