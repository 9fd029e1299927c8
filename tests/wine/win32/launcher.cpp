// Starts a program with a command line that a Unix shell cannot hand over (an unpaired surrogate),
// waits for it and ends with its exit code.
//   standin_launcher <program> <arguments>
// In <arguments>, \uXXXX stands for the UTF-16 code unit XXXX; the rest is passed as it stands.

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

} // namespace

int wmain()
{
    int count = 0;
    wchar_t **arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!arguments || count != 3)
        return 120;
    const std::wstring program = arguments[1];
    std::wstring commandLine = L"\"" + program + L"\" " + unescaped(arguments[2]);
    ::LocalFree(arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        return 121;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 122;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return int(exitCode);
}
