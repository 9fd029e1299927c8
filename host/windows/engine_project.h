#pragma once

#include <engine/embedder.h>

#include <string>
#include <utility>
#include <vector>

// The project record the host hands the engine: where the assets, the ICU data and the application
// library lie (relative paths, taken from the executable's folder), and the entry point's arguments.
class EngineProject
{
public:
    // The record for the engine's layout inside dataFolder: its assets folder, "icudtl.dat" and "app.so".
    explicit EngineProject(const std::wstring &dataFolder);

    const std::wstring &assetsPath() const { return _assetsPath; }
    const std::wstring &icuDataPath() const { return _icuDataPath; }
    const std::wstring &appLibraryPath() const { return _appLibraryPath; }

    // UTF-8 texts handed to the application library's entry point as they are, in order.
    void SetEntrypointArguments(std::vector<std::string> arguments) { _entrypointArguments = std::move(arguments); }
    const std::vector<std::string> &entrypointArguments() const { return _entrypointArguments; }

    // The engine's form of the record. Its texts point into this record, into the UTF-8 paths held
    // beside it and into argv, so it is valid while all three live unchanged.
    ZunoEngineProject ToEngine(std::vector<std::string> &utf8Paths, std::vector<const char *> &argv) const;

private:
    std::wstring _assetsPath;
    std::wstring _icuDataPath;
    std::wstring _appLibraryPath;
    std::vector<std::string> _entrypointArguments;
};
