#include "view_controller.h"
#include "engine.h"
#include "engine_view.h"
#include "view_host.h"

#include "engine/binding.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>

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
    if (!engine->loadAppLibrary())
        return;
    engine->reloadFonts();

    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    _view = new EngineView((QSizeF(pixelSize) / ratio).toSize());
    engine->setView(_view);
    ViewHost::setCurrentView(_view);
    engine->runEntryPointSoon();
    _engine = std::move(engine);
}

ViewController::~ViewController()
{
    delete _view.data();
    _engine.reset();
}

void ViewController::forceRedraw()
{
    if (_view)
        _view->scheduleFrame();
}

bool ViewController::handleTopLevelWindowMessage(quintptr, quint32, quintptr, qintptr, qintptr *)
{
    return false;
}

} // namespace engine
