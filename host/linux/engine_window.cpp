#include "engine_window.h"

#include <registrant/plugin_registrant.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

EngineWindow::EngineWindow(const ZunoEngineProject &project) : _project(project) {}

EngineWindow::~EngineWindow()
{
    onWindowDestroyed();
}

bool EngineWindow::openWindow(const QString &title, QPoint origin, QSize size)
{
    onWindowDestroyed();
    setWindowTitle(title);
    // Qt scales logical pixels by the monitor's factor itself.
    move(origin);
    resize(size);
    winId(); // the native window, still hidden
    if (!windowHandle())
        return false;
    return onWindowCreated();
}

bool EngineWindow::onWindowCreated()
{
    const qreal scale = ZunoGetDpiForMonitor(screen()) / 96.0;
    _viewController = ZunoViewControllerCreate(int(width() * scale), int(height() * scale), &_project);
    ZunoEngineRef engine = ZunoViewControllerGetEngine(_viewController);
    ZunoViewRef view = ZunoViewControllerGetView(_viewController);
    if (!engine || !view)
        return false;

    RegisterAllPlugins(engine);

    // The view lives in this process: its native window id names a widget we can adopt.
    QWidget *child = QWidget::find(WId(ZunoViewGetNativeWindow(view)));
    if (!child)
        return false;
    attachChildContent(child);

    ZunoEngineSetNextFrameCallback(engine, &EngineWindow::showOnFirstFrame, this);
    ZunoViewControllerForceRedraw(_viewController);
    return true;
}

void EngineWindow::onWindowDestroyed()
{
    if (ZunoViewControllerRef controller = std::exchange(_viewController, nullptr))
        ZunoViewControllerDestroy(controller);
}

void EngineWindow::attachChildContent(QWidget *child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    setFocusProxy(child);
    child->setFocus();
}

void EngineWindow::showOnFirstFrame(void *window)
{
    static_cast<EngineWindow *>(window)->showNormal();
}

void EngineWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Not inside the close itself: it may come from the app's own code, whose widgets go with the view.
    QMetaObject::invokeMethod(
        this,
        [this] {
            onWindowDestroyed();
            if (_quitWhenClosed)
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
}
