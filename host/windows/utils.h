#pragma once

#include <string>
#include <vector>

// Creates a console for the process and points standard output and error at it. Does nothing when
// no console can be made.
void AttachDebugConsole();

// The process's arguments after the program name, as the system splits its command line, in UTF-8
// and in order. An argument that cannot be converted keeps its place as the empty text; the list
// is empty when the command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// The UTF-8 form of a UTF-16 text; the empty text for no input or input that is not valid UTF-16
// (an unpaired surrogate).
std::string Utf16ToUtf8(const wchar_t *utf16);
