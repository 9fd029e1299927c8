#include "windows/monitor_dpi.h"

#include <windows.h>

namespace engine::windows {

namespace {

constexpr uint32_t defaultDpi = 96;
constexpr int effectiveDpi = 0; // MDT_EFFECTIVE_DPI

using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);

// Looked up at run time: the shell scaling library is not on every system this might run on.
GetDpiForMonitorFunction getDpiForMonitor()
{
    static const GetDpiForMonitorFunction function = [] {
        HMODULE library = ::LoadLibraryW(L"shcore.dll");
        FARPROC address = library ? ::GetProcAddress(library, "GetDpiForMonitor") : nullptr;
        // The library stays loaded for the life of the process, like the function pointer.
        return reinterpret_cast<GetDpiForMonitorFunction>(reinterpret_cast<void (*)()>(address));
    }();
    return function;
}

uint32_t systemDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? uint32_t(dpi) : defaultDpi;
}

} // namespace

uint32_t monitorDpi(void *monitor)
{
    HMONITOR handle = static_cast<HMONITOR>(monitor);
    if (!handle)
        handle = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (const GetDpiForMonitorFunction query = getDpiForMonitor(); query && handle) {
        UINT dpiX = 0;
        UINT dpiY = 0;
        if (SUCCEEDED(query(handle, effectiveDpi, &dpiX, &dpiY)) && dpiX > 0)
            return dpiX;
    }
    return systemDpi();
}

} // namespace engine::windows
