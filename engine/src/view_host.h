#pragma once

namespace engine {

class EngineView;

// Internal: the view the binding puts the app's root widget into. The view controller registers it.
namespace ViewHost {
EngineView *currentView();
void setCurrentView(EngineView *view);
} // namespace ViewHost

} // namespace engine
