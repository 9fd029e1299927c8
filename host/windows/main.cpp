#include "engine_project.h"
#include "engine_window.h"
#include "utils.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    // A parent's console when there is one (started from a console window); a console of its own
    // only under a debugger; none when started from Explorer.
    if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent())
        AttachDebugConsole();

    // For the plug-ins and the engine, which may use COM on this UI thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.SetEntrypointArguments(CommandLineArgumentsUtf8());

    EngineWindow window(project);
    const Win32Window::Point origin{10, 10};
    const Win32Window::Size size{1280, 720};
    if (!window.OpenWindow(L"vantry_desktop", origin, size))
        return EXIT_FAILURE;
    window.SetQuitWhenClosed(true);

    MSG message;
    // 0 is the quit message; -1 (an error of the wait itself) ends the loop as well.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    return EXIT_SUCCESS;
}
