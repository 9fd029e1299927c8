#pragma once

#include "engine/engine_project.h"

#include <QPointer>
#include <QSize>

#include <memory>

namespace engine {

class Engine;
class EngineView;
#ifdef Q_OS_WIN
namespace windows {
class ViewEmbedding;
}
#endif

// What a host holds: the engine and its view, made from a project record and a size in physical
// pixels. When the engine cannot be made both stay null.
class ViewController
{
public:
    ViewController(QSize pixelSize, EngineProject project);
    ~ViewController(); // the view (with the app's content) first, then the engine

    Engine *engine() const { return _engine.get(); }
    EngineView *view() const { return _view; }

    void forceRedraw();

    // Where Qt does the windowing it receives the top-level window's messages itself and this answers
    // false; inside a Win32 host's window Qt's handling sees them here first.
    bool handleTopLevelWindowMessage(quintptr window, quint32 message, quintptr wparam,
                                     qintptr lparam, qintptr *result);

private:
    std::unique_ptr<Engine> _engine;
    QPointer<EngineView> _view;
#ifdef Q_OS_WIN
    std::unique_ptr<windows::ViewEmbedding> _embedding; // the native child window a Win32 host adopts
#endif
};

} // namespace engine
