/*
 * Ties the engine's view controller to the native window's lifetime: it is made in
 * OnWindowCreated, ended in OnWindowDestroyed or the destructor, and consulted first by
 * HandleMessage for every message.
 */
#include "engine_window.h"

#include <registrant/plugin_registrant.h>

#include <string>
#include <vector>

EngineWindow::EngineWindow(const EngineProject &project) : _project(project) {}

EngineWindow::~EngineWindow()
{
    // The base destructor's call to OnWindowDestroyed no longer reaches this override, so the
    // controller ends here.
    _viewController.reset();
}

bool EngineWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;

    const RECT frame = ClientRect();
    std::vector<std::string> paths;
    std::vector<const char *> argv;
    // paths and argv end with this function, so the record serves the create call only.
    const ZunoEngineProject project = _project.ToEngine(paths, argv);
    // Client size in physical pixels, as the window was created already scaled.
    _viewController.reset(ZunoViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, &project));

    ZunoEngineRef engine = ZunoViewControllerGetEngine(_viewController.get());
    ZunoViewRef view = ZunoViewControllerGetView(_viewController.get());
    if (!engine || !view)
        return false;

    RegisterAllPlugins(engine);
    AttachChildContent(reinterpret_cast<HWND>(ZunoViewGetNativeWindow(view)));

    ZunoEngineSetNextFrameCallback(engine, &EngineWindow::ShowOnFirstFrame, this);
    ZunoViewControllerForceRedraw(_viewController.get());
    return true;
}

void EngineWindow::OnWindowDestroyed()
{
    // The field is cleared first: messages that come while the engine ends find no engine.
    if (ZunoViewControllerRef controller = _viewController.release())
        ZunoViewControllerDestroy(controller);
    Win32Window::OnWindowDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (_viewController) {
        intptr_t result = 0;
        if (ZunoViewControllerHandleTopLevelWindowMessage(_viewController.get(), ZunoNativeWindow(window), message,
                                                          wparam, lparam, &result))
            return result;
    }

    // Reached only when the engine left the message unhandled.
    if (message == WM_FONTCHANGE && _viewController)
        ZunoEngineReloadSystemFonts(ZunoViewControllerGetEngine(_viewController.get()));

    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

// The window was created hidden; this shows it once the engine reports the frame.
void EngineWindow::ShowOnFirstFrame(void *window)
{
    static_cast<EngineWindow *>(window)->ShowNormal();
}
