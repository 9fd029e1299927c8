/*
 * Process helpers for the Windows host: a debug console wired to the standard streams, the command
 * line split into UTF-8 arguments, and the UTF-16 to UTF-8 conversion the argument list uses.
 */
#include "utils.h"

#include <engine/embedder.h>

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

void AttachDebugConsole()
{
    if (!::AllocConsole())
        return;
    FILE *stream = nullptr;
    if (::freopen_s(&stream, "CONOUT$", "w", stdout) != 0)
        ::_dup2(::_fileno(stdout), 1);
    if (::freopen_s(&stream, "CONOUT$", "w", stderr) != 0)
        ::_dup2(::_fileno(stdout), 2);
    // After the C streams are reopened, the C++ streams and then the engine resync to them.
    std::ios::sync_with_stdio();
    ZunoResyncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> texts;
    // The first one is the program name.
    for (int i = 1; i < count; ++i)
        texts.push_back(Utf16ToUtf8(arguments[i]));
    ::LocalFree(arguments);
    return texts;
}

std::string Utf16ToUtf8(const wchar_t *utf16)
{
    if (!utf16)
        return {};
    // With the terminator: 0 is a failure (an unpaired surrogate), 1 an empty text.
    const int size = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0,
                                           nullptr, nullptr);
    if (size <= 1)
        return {};
    // For "ab" the size is 3 with the terminator, so the text holds 2 bytes and the second call,
    // given the length without terminator, writes exactly those 2.
    std::string text(std::size_t(size - 1), '\0');
    const int written = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, int(std::wcslen(utf16)),
                                              text.data(), size - 1, nullptr, nullptr);
    if (written == 0)
        return {};
    return text;
}
