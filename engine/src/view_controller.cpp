#include "view_controller.h"
#include "engine.h"
#include "engine_view.h"
#include "view_host.h"

#include "engine/binding.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <thread>

#ifdef Q_OS_WIN
#  include "windows/view_embedding.h"
#endif

namespace engine {

ViewController::ViewController(QSize pixelSize, EngineProject project)
{
    Binding::ensureInitialized();
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "[engine] The engine needs a QApplication; the process has another kind "
                             "of application object\n");
        return;
    }
    auto engine = std::make_unique<Engine>(std::move(project));
    // The bundle's fonts go in on a thread of their own while the application library loads: each
    // takes a few milliseconds. Nothing of the process draws text before both are done (the font
    // database may be filled from any thread).
    std::thread fonts([e = engine.get()] { e->reloadFonts(); });
    const bool loaded = engine->loadAppLibrary();
    fonts.join();
    if (!loaded)
        return;

    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    _view = new EngineView((QSizeF(pixelSize) / ratio).toSize());
#ifdef Q_OS_WIN
    // The host adopts a native child window of ours, with the view's own window inside it.
    _embedding = std::make_unique<windows::ViewEmbedding>(_view, pixelSize);
    if (!_embedding->nativeWindow()) {
        std::fprintf(stderr, "[engine] The view's native window could not be created\n");
        delete _view.data();
        return;
    }
    _view->setNativeContainer(WId(_embedding->nativeWindow()));
#endif
    engine->setView(_view);
    ViewHost::setCurrentView(_view);
    engine->runEntryPointSoon();
    _engine = std::move(engine);
}

ViewController::~ViewController()
{
    delete _view.data();
#ifdef Q_OS_WIN
    _embedding.reset(); // after the view: the view's window is a child of the embedding's
#endif
    _engine.reset();
}

void ViewController::forceRedraw()
{
    if (_view)
        _view->scheduleFrame();
}

bool ViewController::handleTopLevelWindowMessage(quintptr window, quint32 message, quintptr wparam,
                                                 qintptr lparam, qintptr *result)
{
#ifdef Q_OS_WIN
    if (_embedding && _view)
        return _embedding->handleTopLevelWindowMessage(window, message, wparam, lparam, result);
#else
    Q_UNUSED(window)
    Q_UNUSED(message)
    Q_UNUSED(wparam)
    Q_UNUSED(lparam)
    Q_UNUSED(result)
#endif
    return false;
}

} // namespace engine
