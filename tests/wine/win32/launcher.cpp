// Starts a program with a command line that a Unix shell cannot hand over (an unpaired surrogate),
// waits for it and ends with its exit code.
//   standin_launcher [--console] [--detached] [--debugger] <program> <arguments>
// In <arguments>, \uXXXX stands for the UTF-16 code unit XXXX; the rest is passed as it stands.
// --console: the launcher makes a console of its own first, as a console window would have.
// --detached: the program gets no console of the launcher's to attach to.
// --debugger: the program runs under this launcher as its debugger.

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace {

std::wstring unescaped(const std::wstring &text)
{
    std::wstring result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, L"\\u") == 0 && i + 6 <= text.size()) {
            result += wchar_t(std::wcstoul(text.substr(i + 2, 4).c_str(), nullptr, 16));
            i += 5;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Lets the debugged program run to its end; its exit code.
DWORD debugUntilExit()
{
    for (;;) {
        DEBUG_EVENT event{};
        if (!::WaitForDebugEvent(&event, INFINITE))
            return 123;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile)
                ::CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile)
                ::CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's first breakpoint is the debugger's; anything else is the program's own.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, DBG_CONTINUE);
            return event.u.ExitProcess.dwExitCode;
        default:
            break;
        }
        ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
}

} // namespace

int wmain()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments)
        return 120;
    int next = 1;
    bool console = false;
    bool debugger = false;
    bool detached = false;
    for (; next < count; ++next) {
        const std::wstring option = arguments[next];
        if (option == L"--console")
            console = true;
        else if (option == L"--debugger")
            debugger = true;
        else if (option == L"--detached")
            detached = true;
        else
            break;
    }
    if (count - next != 2)
        return 120;
    const std::wstring program = arguments[next];
    std::wstring commandLine = L"\"" + program + L"\" " + unescaped(arguments[next + 1]);
    ::LocalFree(arguments);

    // Wine gives a program started from Unix a console of its own kind: a new one in its place.
    if (console) {
        ::FreeConsole();
        if (!::AllocConsole())
            return 124;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const DWORD flags = (debugger ? DEBUG_ONLY_THIS_PROCESS : 0) | (detached ? DETACHED_PROCESS : 0);
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &startup, &process))
        return 121;
    DWORD exitCode = 122;
    if (debugger) {
        exitCode = debugUntilExit();
    } else {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &exitCode);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return int(exitCode);
}
