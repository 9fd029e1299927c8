/*
 * Shows transient message bars, one at a time per messenger. A SnackBar is a wrapping plain-text
 * label with an optional action button on a square or rounded background. A SnackBarMessenger is a
 * translucent overlay that queues option sets and builds one bar at a time. It places the bar over
 * the bottom of its host, above any visible scaffold bottom bar, and fades it in; the dismiss
 * timer starts when the fade ends. The bar then fades out and the next queued bar follows. The
 * messenger is found through a dynamic property on its host and follows the host's top-level
 * window. showSnackBar routes each message to the nearest messenger or to an application-wide
 * fallback.
 */
#include "toolkit/snack_bar.h"

#include "style_util.h"
#include "toolkit/button.h"
#include "toolkit/label.h"
#include "toolkit/scaffold.h"
#include "toolkit/theme.h"

#include <QAccessible>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace tk {

namespace {

constexpr int kEdge = 8;        // distance from the window's edges
// The widest a floating bar gets; also the width used by SnackBar's size hint.
constexpr int kMaxWidth = 672;
constexpr int kShadow = 6;      // room around the bar for its shadow
// The messenger that serves a widget, kept on the widget: the messenger itself may live in the
// top-level window.
constexpr const char *kMessengerProperty = "tkSnackBarMessenger";

// The application-wide fallback messenger. The QPointer becomes null once that messenger is
// destroyed.
QPointer<SnackBarMessenger> &appMessenger()
{
    static QPointer<SnackBarMessenger> messenger;
    return messenger;
}

// Weighs the channels with Rec. 709 luminance factors, using gamma-encoded values directly. For
// example, pure blue gives 0.0722, so white text; yellow gives 0.9278, so near-black text.
QColor readableOn(const QColor &bg)
{
    const qreal lum = 0.2126 * bg.redF() + 0.7152 * bg.greenF() + 0.0722 * bg.blueF();
    return lum < 0.55 ? QColor(Qt::white) : QColor(0x1C, 0x1B, 0x1F);
}

// Runs an animation of ms from 0 to 1 (at once when animations are off), then done.
void animate(QObject *owner, int ms, std::function<void(qreal)> step, std::function<void()> done)
{
    // When the duration is 0 or less, step and done run before animate returns, so callers must
    // already be in a state where done can act.
    ms = animationMs(ms);
    if (ms <= 0) {
        step(1.0);
        done();
        return;
    }
    auto *anim = new QVariantAnimation(owner);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    anim->setDuration(ms);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [step](const QVariant &v) { step(v.toReal()); });
    QObject::connect(anim, &QVariantAnimation::finished, owner, [done] { done(); });
    // The animation deletes itself once stopped. Its connections are bound to owner, so step and
    // done stop firing if owner is destroyed first.
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

SnackBar::SnackBar(const SnackBarOptions &options, QWidget *parent)
    : QWidget(parent)
    , _behavior(options.behavior)
    , _onAction(options.onAction)
{
    const Theme theme = Theme::of(parent);
    _background = options.background.value_or(theme.snackBarColor());
    _duration = options.duration.value_or(std::chrono::milliseconds(theme.durations.snackBar));
    // Priority order: an explicit foreground, then a color that contrasts with a custom
    // background, then the theme's inverseOnSurface to match the default background.
    const QColor fg = options.foreground.value_or(options.background ? readableOn(_background)
                                                                     : theme.colorScheme.inverseOnSurface);
    setObjectName(options.objectName.isEmpty() ? u"tkSnackBar"_s : options.objectName);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(options.text);

    auto *row = new QHBoxLayout(this);
    // The right margin drops to 8 when an action button ends the row.
    row->setContentsMargins(16, 6, options.actionLabel.isEmpty() ? 16 : 8, 6);
    row->setSpacing(8);
    auto *label = new Label(options.text, TextRole::bodyMedium, this);
    label->setObjectName(u"tkSnackBarText"_s);
    label->setTextFormat(Qt::PlainText); // messages carry outside text (names, server errors)
    label->setColor(fg);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setMinimumHeight(36);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setContentsMargins(0, 4, 0, 4);
    _label = label;
    row->addWidget(label, 1);
    if (!options.actionLabel.isEmpty()) {
        auto *action = new Button(options.actionLabel, ButtonVariant::text, this);
        action->setObjectName(u"tkSnackBarAction"_s);
        // On a custom background the action takes the text color; otherwise it uses
        // inversePrimary.
        action->setForeground(options.background ? fg : theme.colorScheme.inversePrimary);
        // The click is re-emitted as actionTriggered; the messenger decides what happens next.
        connect(action, &QPushButton::clicked, this, &SnackBar::actionTriggered);
        row->addWidget(action, 0, Qt::AlignVCenter);
        _action = action;
    }
}

QString SnackBar::text() const
{
    // The cast relies on _label being the Label created in the constructor.
    return static_cast<Label *>(_label)->fullText();
}

QSize SnackBar::sizeHint() const
{
    // Width is the floating maximum; height is at least 48.
    return {kMaxWidth, qMax(48, heightForWidth(kMaxWidth))};
}

// Subtracts the margins, and any action button plus spacing, then wraps the text in at least 40
// px. For example, width 672 with no action leaves 640; a 20 px text height is raised to 36, plus
// 12 of margins, giving 48.
int SnackBar::heightForWidth(int width) const
{
    const QMargins m = layout()->contentsMargins();
    int avail = width - m.left() - m.right();
    if (_action)
        avail -= _action->sizeHint().width() + layout()->spacing();
    const int text = _label->heightForWidth(qMax(40, avail));
    return qMax(48, qMax(text, 36) + m.top() + m.bottom());
}

void SnackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    // Fixed bars are square; floating bars use the theme's snack-bar radius.
    const qreal r = _behavior == SnackBarBehavior::fixed ? 0 : Theme::of(this).radii.snackBar;
    p.drawRoundedRect(QRectF(rect()), r, r);
}

// Starts hidden. It registers itself in the window's property so of() and ensure() can find it,
// and filters the window's events.
SnackBarMessenger::SnackBarMessenger(QWidget *window)
    : QWidget(window)
    , _host(window)
{
    setObjectName(u"tkSnackBarMessenger"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    QWidget::hide();
    if (window) {
        window->installEventFilter(this);
        window->setProperty(kMessengerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
        // Living in the top-level window, the messenger still goes with the widget it serves.
        connect(window, &QObject::destroyed, this, [this, window] {
            // While still a child of the window, Qt's child deletion removes it. After rehoming it
            // deletes itself, clearing _host first so the destructor leaves the dying window
            // alone.
            if (parent() != window) {
                _host = nullptr;
                delete this;
            }
        });
    }
}

// Clears the host's property so of() and ensure() stop returning a deleted messenger.
SnackBarMessenger::~SnackBarMessenger()
{
    // Event filters of a deleted object go by themselves.
    if (_host)
        _host->setProperty(kMessengerProperty, QVariant());
}

// Reparents the messenger into the host's current top-level window and filters that window's
// resizes and moves. It drops the filter from a previous top-level other than the host, and
// returns early when already in place.
void SnackBarMessenger::rehome()
{
    if (!_host)
        return;
    QWidget *top = _host->window();
    if (parentWidget() == top)
        return;
    if (parentWidget() && parentWidget() != _host)
        parentWidget()->removeEventFilter(this);
    setParent(top); // hidden until a bar shows
    if (top != _host) {
        top->installEventFilter(this);
        // A screen with a theme of its own keeps it in its bars.
        if (auto local = detail::localTheme(_host, top))
            applyTheme(this, *local);
    }
}

// Raises, above their siblings, the messengers that are direct children of w's window and
// currently hold a bar.
void SnackBarMessenger::raiseBars(const QWidget *w)
{
    if (!w)
        return;
    for (auto *m : w->window()->findChildren<SnackBarMessenger *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (m->_current)
            m->raise();
    }
}

void SnackBarMessenger::show(const SnackBarOptions &options)
{
    // The current bar fades out while the new options wait in the queue; finishHide shows them.
    if (options.hideCurrent)
        hideCurrent();
    _queue.push_back(options);
    // While a bar is fading out, finishHide picks up the queue instead.
    if (!_current && !_hiding)
        showNext();
}

void SnackBarMessenger::showNext()
{
    if (_queue.empty() || _current)
        return;
    // Copied before pop_front, which destroys the front element.
    const SnackBarOptions options = _queue.front();
    _queue.pop_front();
    // Rehomed before the bar is built, so the bar and its geometry belong to the current top-level
    // window.
    rehome();
    auto *bar = new SnackBar(options, this);
    _current = bar;
    _hiding = false;
    // Clicks from a bar that is no longer current are ignored. onAction is copied first because
    // the bar is deleted after hiding; the callback runs after the fade-out has begun.
    connect(bar, &SnackBar::actionTriggered, this, [this, bar] {
        if (bar != _current)
            return;
        auto onAction = bar->_onAction;
        hideCurrent();
        if (onAction)
            onAction();
    });
    // Placed before showing, so the first frame already has the final geometry.
    place();
    bar->show();
    QWidget::show();
    raise();
    // A screen reader says the message as it appears: focus stays where the user is.
    QAccessibleEvent alert(bar, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);

    // The fade is set on the whole messenger, starting transparent, so the shadow it paints fades
    // with the bar.
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    const Theme theme = Theme::of(this);
    // The guard becomes null if the bar is deleted, for instance by removeCurrent.
    QPointer<SnackBar> guard(bar);
    animate(bar, theme.durations.medium,
            [this, guard](qreal t) {
                if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()); e && guard == _current)
                    e->setOpacity(t);
            },
            [this, guard] {
                if (!guard || guard != _current)
                    return;
                // The dismiss timer starts only once the fade-in completes. It is parented to the
                // bar and named so hideCurrent can find and stop it.
                setGraphicsEffect(nullptr);
                auto *timer = new QTimer(guard);
                timer->setObjectName(u"tkSnackBarTimer"_s);
                timer->setSingleShot(true);
                connect(timer, &QTimer::timeout, this, [this, guard] {
                    if (guard && guard == _current)
                        hideCurrent();
                });
                // The bar's duration comes from the options or the theme default.
                timer->start(guard->duration());
            });
    // Emitted at once, before the fade-in has run.
    Q_EMIT snackBarShown(bar);
}

void SnackBarMessenger::hideCurrent()
{
    // Repeated calls while a bar is fading out do nothing.
    if (!_current || _hiding)
        return;
    _hiding = true;
    QPointer<SnackBar> bar = _current;
    // Stops the auto-dismiss timer when the bar is hidden before it expires.
    if (auto *timer = bar->findChild<QTimer *>(u"tkSnackBarTimer"_s))
        timer->stop();
    auto *fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(1);
    setGraphicsEffect(fade);
    // Owned by the bar, so deleting the bar early also discards this animation and its callbacks.
    animate(bar, Theme::of(this).durations.short_,
            [this](qreal t) {
                if (auto *e = qobject_cast<QGraphicsOpacityEffect *>(graphicsEffect()))
                    e->setOpacity(1 - t);
            },
            [this, bar] {
                // If removeCurrent or clear already finished this bar, the pointer is null or
                // differs from _current, so it is not finished twice.
                if (bar && bar == _current)
                    finishHide();
            });
}

// Removes the current bar at once, with no fade.
void SnackBarMessenger::removeCurrent()
{
    if (_current)
        finishHide();
}

void SnackBarMessenger::clear()
{
    _queue.clear();
    removeCurrent();
}

// Deletes the bar later, resets the state and emits snackBarClosed. Then it shows the next queued
// bar, or hides the overlay when the queue is empty.
void SnackBarMessenger::finishHide()
{
    if (_current) {
        _current->hide();
        _current->deleteLater();
    }
    _current = nullptr;
    _hiding = false;
    setGraphicsEffect(nullptr);
    Q_EMIT snackBarClosed();
    if (!_queue.empty())
        showNext();
    else
        QWidget::hide();
}

SnackBar *SnackBarMessenger::current() const
{
    return _current;
}

// The reserved space below the bars, in host coordinates.
void SnackBarMessenger::setBottomInset(int inset)
{
    _bottomInset = inset;
    place();
}

void SnackBarMessenger::place()
{
    if (!_host || !_current)
        return;
    // Worked out in the host's own coordinates, then moved to where the host sits in the parent.
    const QPoint origin = parentWidget() && parentWidget() != _host ? _host->mapTo(parentWidget(), QPoint(0, 0))
                                                                    : QPoint(0, 0);
    const QRect area = _host->rect();
    // Bars stay above a bottom navigation bar of the page on screen, as the page's own content
    // does; a fixed bar spans that page (the largest visible scaffold), else the window.
    int bottom = area.bottom() + 1 - _bottomInset;
    QRect page;
    // Searches all descendants, not just direct children, for visible scaffolds.
    for (Scaffold *sc : _host->findChildren<Scaffold *>()) {
        if (!sc->isVisible())
            continue;
        const QRect r = QRect(sc->mapTo(_host, QPoint(0, 0)), sc->size()) & area;
        // Areas are compared in 64 bits so large rectangles cannot overflow int. The largest
        // visible scaffold, clipped to the host, wins.
        if (qint64(r.width()) * r.height() > qint64(page.width()) * page.height())
            page = r;
        QWidget *bar = sc->bottomBar();
        // The bars' bottom edge becomes the highest top edge among visible scaffold bottom bars.
        if (bar && bar->isVisible())
            bottom = qMin(bottom, bar->mapTo(_host, QPoint(0, 0)).y());
    }
    int x, y, width, height;
    // A fixed bar spans the full width of the page and rests on whichever is higher: the bottom
    // limit or the page's bottom.
    if (_current->behavior() == SnackBarBehavior::fixed) {
        if (page.isEmpty())
            page = area;
        x = page.left();
        width = page.width();
        height = _current->heightForWidth(width);
        y = qMin(bottom, page.bottom() + 1) - height;
    } else {
        // For example, a 1000 px wide host gives width min(984, 672) = 672 and x = 164. A 360 px
        // host gives width 344 and x = 8.
        width = qMin(area.width() - 2 * kEdge, kMaxWidth);
        height = _current->heightForWidth(width);
        x = area.left() + (area.width() - width) / 2;
        y = bottom - kEdge - height;
    }
    // The overlay is larger than the bar by kShadow on every side, leaving room for the shadow.
    // For example, a 672x48 bar gives a 684x60 messenger.
    setGeometry(origin.x() + x - kShadow, origin.y() + y - kShadow, width + 2 * kShadow, height + 2 * kShadow);
    _current->setGeometry(kShadow, kShadow, width, height);
}

void SnackBarMessenger::paintEvent(QPaintEvent *)
{
    // The bar's shadow, painted here: the messenger fades with an opacity effect, and effects
    // do not nest.
    if (!_current)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Dark themes get a stronger shadow.
    const int alpha = Theme::of(this).isDark() ? 26 : 14;
    if (_current->behavior() == SnackBarBehavior::fixed) {
        // Only above: the bar rests on the edge below it.
        const QRect bar = _current->geometry();
        for (int i = 1; i <= kShadow; ++i) {
            // Rows fade from nearest to farthest with weights (7 - i) / 21, so together they sum
            // to about alpha. For example, with alpha 14, row 1 gets 4 and row 6 rounds down to 0.
            p.setBrush(QColor(0, 0, 0, alpha * 2 * (kShadow - i + 1) / (kShadow * (kShadow + 1))));
            p.drawRect(QRect(bar.left(), bar.top() - i, bar.width(), 1));
        }
        return;
    }
    // The shadow is shifted 2 px down, below the bar.
    const QRectF bar = QRectF(_current->geometry()).translated(0, 2);
    for (int i = kShadow; i >= 1; --i) {
        // Paints concentric rounded rectangles from the outermost, at alpha / 6, to the innermost,
        // at full alpha. The overlap darkens toward the bar; with alpha 26, i = 6 gives 4 and i =
        // 1 gives 26.
        p.setBrush(QColor(0, 0, 0, alpha * (kShadow - i + 1) / kShadow));
        p.drawRoundedRect(bar.adjusted(-i, -i, i, i), 4 + i, 4 + i);
    }
}

bool SnackBarMessenger::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The host moved to another parent while a bar is up. rehome's setParent hides the overlay, so
    // it is placed, shown and raised again.
    if (watched == _host && type == QEvent::ParentChange && _current) {
        rehome();
        place();
        QWidget::show();
        raise();
    } else if ((watched == _host || watched == parentWidget())
               && (type == QEvent::Resize || type == QEvent::Move || type == QEvent::LayoutRequest)) {
        // Any resize, move or layout request of the host or the current parent re-places the bar.
        place();
    }
    // Events are only observed here, never consumed.
    return QWidget::eventFilter(watched, event);
}

SnackBarMessenger *SnackBarMessenger::of(const QWidget *w)
{
    // Walks up from w and returns the first match: an ancestor that is itself a messenger (as for
    // a bar inside one), or an ancestor carrying the property.
    for (const QWidget *a = w; a; a = a->parentWidget()) {
        if (auto *m = qobject_cast<SnackBarMessenger *>(const_cast<QWidget *>(a)))
            return m;
        if (auto *m = qobject_cast<SnackBarMessenger *>(a->property(kMessengerProperty).value<QObject *>()))
            return m;
    }
    return nullptr;
}

void SnackBarMessenger::setApplicationMessenger(SnackBarMessenger *messenger)
{
    appMessenger() = messenger;
}

SnackBarMessenger *SnackBarMessenger::applicationMessenger()
{
    return appMessenger();
}

SnackBarMessenger *SnackBarMessenger::ensure(QWidget *window)
{
    if (!window)
        return nullptr;
    // Reuses the messenger registered on the window; otherwise creates one.
    if (auto *m = qobject_cast<SnackBarMessenger *>(window->property(kMessengerProperty).value<QObject *>()))
        return m;
    return new SnackBarMessenger(window);
}

void showSnackBar(const QWidget *context, const SnackBarOptions &options)
{
    try {
        // With no context, or no messenger among its ancestors, the application messenger is used.
        // Without that either, the message is dropped.
        SnackBarMessenger *m = context ? SnackBarMessenger::of(context) : nullptr;
        if (!m)
            m = SnackBarMessenger::applicationMessenger();
        if (m)
            m->show(options);
    } catch (...) {
        // A message is never worth a failure of its caller.
    }
}

} // namespace tk
