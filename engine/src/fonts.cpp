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

// Qt lets the font registered last speak for a family and style, and registers the system's fonts
// only when first asked: asked before ours go in, so that ours win over a system copy of the same
// family (the icon font's WOFF2 file, which would be unpacked on every start).
void registerSystemFontsFirst()
{
    static bool done = false;
    if (!done) {
        done = true;
        QFontDatabase::families();
    }
}

} // namespace

QStringList addFontFile(const QString &path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    if (const auto known = loadedFonts().constFind(file); known != loadedFonts().constEnd())
        return *known;
    registerSystemFontsFirst();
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
    // Picked by suffix here: name filters would compile two regular expressions on every start.
    const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        const QString suffix = file.suffix();
        if (suffix.compare(u"ttf"_s, Qt::CaseInsensitive) != 0 && suffix.compare(u"otf"_s, Qt::CaseInsensitive) != 0)
            continue;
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
