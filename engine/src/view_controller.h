#pragma once

#include "engine/engine_project.h"

#include <QPointer>
#include <QSize>

#include <memory>

namespace engine {

class Engine;
class EngineView;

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

    // Qt receives the top-level window's messages itself; nothing here needs one first.
    bool handleTopLevelWindowMessage(quintptr window, quint32 message, quintptr wparam,
                                     qintptr lparam, qintptr *result);

private:
    std::unique_ptr<Engine> _engine;
    QPointer<EngineView> _view;
};

} // namespace engine
