#pragma once

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A private folder for the process-wide preferences store, so that a test never reads or writes
// the user's own file. Nothing happens until openFresh: some tests need the store untouched first.
class TemporaryPreferences
{
public:
    bool isValid() const { return _dir.isValid(); }

    // Reopens the store on a new, empty file in the folder; gives its path.
    QString openFresh();

    // A path in the same folder, for a file the test writes itself.
    QString filePath(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
    int _files = 0;
};

} // namespace TestSupport
