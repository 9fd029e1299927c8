#pragma once

#include <QByteArrayList>
#include <QString>

namespace engine {

// What an engine runs: where the assets, the ICU data and the application library lie, and the
// arguments for the library's entry point.
struct EngineProject
{
    QString assetsPath;
    QString icuDataPath;
    QString appLibraryPath;
    QByteArrayList entrypointArguments; // UTF-8, in order, handed over untouched
};

} // namespace engine
