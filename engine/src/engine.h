#pragma once

#include "engine/app_entry.h"
#include "engine/engine_project.h"
#include "engine/plugin_registrar.h"

#include <QLibrary>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class EngineView;

// Runs one application library: loads it, calls its entry point, hands out plug-in registrars and
// reports frames of its view. Owned by the view controller.
class Engine : public QObject
{
    Q_OBJECT

public:
    // The project's relative paths are taken relative to the running executable's folder.
    explicit Engine(EngineProject project);
    ~Engine() override;

    const EngineProject &project() const { return _project; }

    // False, with a line on stderr, when the library cannot be loaded or lacks the entry point.
    bool loadAppLibrary();

    // Calls the entry point on the next turn of the event loop, after the host has registered its
    // plug-ins; nothing runs when the engine is gone by then.
    void runEntryPointSoon();

    void setView(EngineView *view);
    EngineView *view() const { return _view; }

    PluginRegistrar *registrar(const QString &name);

    // Adds the fonts of the assets folder's "fonts" not added yet.
    void reloadFonts();

    void setNextFrameCallback(std::function<void()> callback);

private:
    void runEntryPoint();

    EngineProject _project;
    QLibrary _library;
    AppEntryFunction _entry = nullptr;
    QPointer<EngineView> _view;
    std::vector<std::unique_ptr<PluginRegistrar>> _registrars;
};

} // namespace engine
