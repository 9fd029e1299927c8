#pragma once

#include "engine/export.h"

#include <QString>
#include <QStringList>

namespace engine {

// Adds a font file to the application's font database, once per file for the whole process, and
// gives the families it declares (empty when it cannot be read). A family asked for by the name
// its files are spelt with ("FiraCode" for FiraCode-Bold.ttf, whose family is "Fira Code") then
// resolves to the declared family, on every platform.
ENGINE_EXPORT QStringList addFontFile(const QString &path);

// addFontFile for every .ttf and .otf file of dir, in name order: the families they declare, each
// once. The files that could not be read go to unreadable when given.
ENGINE_EXPORT QStringList addFontFolder(const QString &dir, QStringList *unreadable = nullptr);

} // namespace engine
