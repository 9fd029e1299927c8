/*
 * Holds the current view in a guarded pointer, so currentView returns null once that view is
 * deleted.
 */
#include "view_host.h"
#include "engine_view.h"

#include <QPointer>

namespace engine::ViewHost {

namespace {
QPointer<EngineView> g_view;
}

EngineView *currentView()
{
    return g_view;
}

void setCurrentView(EngineView *view)
{
    g_view = view;
}

} // namespace engine::ViewHost
