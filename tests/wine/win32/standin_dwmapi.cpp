// Stands in for the system's DWM library: records every window attribute the host sets.

#include "standin_log.h"

#include <windows.h>

#include <string>

extern "C" HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    std::string line = "dwm attribute=" + std::to_string(attribute) + " size=" + std::to_string(size);
    if (value && size == sizeof(BOOL))
        line += " value=" + std::to_string(*static_cast<const BOOL *>(value));
    wchar_t className[256] = {};
    ::GetClassNameW(window, className, int(std::size(className)));
    line += " class=" + standin::hex(standin::utf8(className));
    standin::record(line);
    return S_OK;
}
