#include "engine_view.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace engine {

EngineView::EngineView(QSize size)
{
    setObjectName(u"engineView"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(size);
}

void EngineView::setContent(QWidget *root)
{
    if (_content && _content != root)
        delete _content.data();
    if (root->parentWidget() != this)
        root->setParent(this);
    layout()->addWidget(root);
    root->show();
    _content = root;
    scheduleFrame();
}

void EngineView::setNextFrameCallback(std::function<void()> callback)
{
    _nextFrameCallback = std::move(callback);
    watchPaints(bool(_nextFrameCallback));
    scheduleFrame();
}

void EngineView::scheduleFrame()
{
    if (_frameScheduled)
        return;
    _frameScheduled = true;
    QTimer::singleShot(0, this, &EngineView::drawFrame);
}

void EngineView::drawFrame()
{
    _frameScheduled = false;
    if (!_content)
        return;
    // Shown but not on screen (inside a native window still hidden): no paint would come.
    const QWindow *surface = window()->windowHandle();
    if (isVisible() && surface && surface->isExposed())
        update();
    else if (_nextFrameCallback)
        paintOffScreen();
}

void EngineView::paintOffScreen()
{
    // Every widget of the content paints, as it would on screen, into a picture of one pixel: the
    // picture is not the point, and one of the view's size would only be thrown away (its fresh
    // memory costs more than the painting).
    QImage sink(1, 1, QImage::Format_ARGB32_Premultiplied);
    render(&sink);
}

WId EngineView::nativeWindow()
{
    if (_nativeContainer)
        return _nativeContainer;
    if (isWindow() && !testAttribute(Qt::WA_WState_Created))
        create();
    return internalWinId() ? internalWinId() : winId();
}

bool EngineView::event(QEvent *event)
{
    // A Qt host adopts the top-level view: its own window goes first, so it joins the host's window
    // as a plain child instead of a foreign native window.
    if (event->type() == QEvent::ParentAboutToChange && isWindow()
        && testAttribute(Qt::WA_WState_Created) && !testAttribute(Qt::WA_NativeWindow))
        destroy();
    return QWidget::event(event);
}

bool EngineView::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application only while a callback waits: a paint of any widget of the content
    // is a frame, since opaque children may leave the root widget itself without a paint event.
    if (event->type() == QEvent::Paint && _content && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == _content || _content->isAncestorOf(widget)) {
            watchPaints(false);
            // After the paint has finished, not inside it: the callback may show a window.
            QMetaObject::invokeMethod(this, &EngineView::frameDrawn, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EngineView::frameDrawn()
{
    if (auto callback = std::exchange(_nextFrameCallback, {})) {
        callback();
        releaseStartMemory();
    }
}

void EngineView::releaseStartMemory()
{
#if defined(__GLIBC__)
    // Building the first screen frees a lot (decoded pictures, style and font tables), and glibc
    // keeps freed memory in its heaps once it has raised its thresholds past such blocks: handed
    // back to the system once, when the event loop is idle after the first frame.
    static bool done = false;
    if (!std::exchange(done, true))
        QTimer::singleShot(0, [] { malloc_trim(0); });
#endif
}

void EngineView::watchPaints(bool on)
{
    if (on == _watchingPaints)
        return;
    _watchingPaints = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

} // namespace engine
