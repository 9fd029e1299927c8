#include "engine/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHash>

using namespace Qt::StringLiterals;

namespace engine {

namespace {

// Application fonts are process-wide: each file is added once, whoever asks.
QHash<QString, QStringList> &loadedFonts()
{
    static QHash<QString, QStringList> families;
    return families;
}

} // namespace

QStringList addFontFile(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    if (const auto known = loadedFonts().constFind(file); known != loadedFonts().constEnd())
        return *known;
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (!families.isEmpty())
        loadedFonts().insert(file, families);

    // "FiraCode-Bold.ttf" -> "FiraCode": the name a product asks for when it names fonts by their files.
    const QString spelt = QFileInfo(file).completeBaseName().section(u'-', 0, 0);
    if (!families.isEmpty() && !spelt.isEmpty() && !families.contains(spelt))
        QFont::insertSubstitution(spelt, families.first()); // Qt keeps each substitute once
    return families;
}

QStringList addFontFolder(const QString &dir, QStringList *unreadable)
{
    QStringList families;
    const QFileInfoList files = QDir(dir).entryInfoList({u"*.ttf"_s, u"*.otf"_s}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QStringList declared = addFontFile(file.absoluteFilePath());
        if (declared.isEmpty() && unreadable)
            unreadable->append(file.absoluteFilePath());
        for (const QString &family : declared)
            if (!families.contains(family))
                families << family;
    }
    return families;
}

} // namespace engine
