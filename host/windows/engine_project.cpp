/*
 * Builds the engine's paths from one data folder and turns them, with the entry point's arguments,
 * into the engine's record, whose text pointers borrow from storage the caller supplies.
 */
#include "engine_project.h"

#include "utils.h"

namespace {
// The engine's own name for its assets folder inside the data folder.
constexpr wchar_t assetsFolderName[] = L"assets";
} // namespace

// For dataFolder "data" the paths are "data\assets", "data\icudtl.dat" and "data\app.so".
EngineProject::EngineProject(const std::wstring &dataFolder)
    : _assetsPath(dataFolder + L"\\" + assetsFolderName),
      _icuDataPath(dataFolder + L"\\icudtl.dat"),
      _appLibraryPath(dataFolder + L"\\app.so")
{
}

ZunoEngineProject EngineProject::ToEngine(std::vector<std::string> &utf8Paths,
                                          std::vector<const char *> &argv) const
{
    utf8Paths = {Utf16ToUtf8(_assetsPath.c_str()), Utf16ToUtf8(_icuDataPath.c_str()),
                 Utf16ToUtf8(_appLibraryPath.c_str())};
    argv.clear();
    for (const std::string &argument : _entrypointArguments)
        argv.push_back(argument.c_str());
    // A null ends the array and is not counted: two arguments give three entries and argc 2.
    argv.push_back(nullptr);

    ZunoEngineProject project{};
    project.assets_path = utf8Paths[0].c_str();
    project.icu_data_path = utf8Paths[1].c_str();
    project.app_library_path = utf8Paths[2].c_str();
    project.entrypoint_argc = int(_entrypointArguments.size());
    project.entrypoint_argv = argv.data();
    return project;
}
