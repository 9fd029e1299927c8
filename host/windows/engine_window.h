#pragma once

#include "engine_project.h"
#include "win32_window.h"

#include <engine/embedder.h>

#include <memory>
#include <type_traits>

// The main window with the engine inside: the engine's view controller is made when the native
// window exists, the plug-ins are registered, the view becomes the child content, and the window
// shows itself when the engine has drawn its first frame. The engine sees every message first.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(const EngineProject &project);
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool OnWindowCreated() override;
    void OnWindowDestroyed() override;

private:
    struct ViewControllerDeleter
    {
        void operator()(ZunoViewControllerRef controller) const { ZunoViewControllerDestroy(controller); }
    };
    using ViewController = std::unique_ptr<std::remove_pointer_t<ZunoViewControllerRef>, ViewControllerDeleter>;

    // The engine's one-shot callback after its next frame.
    static void ShowOnFirstFrame(void *window);

    EngineProject _project;
    ViewController _viewController;
};
