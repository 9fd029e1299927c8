#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// One file chosen in the open-file dialog.
struct PickedFile
{
    QString name;                    // without folders
    QString path;                    // where it lies; may be empty
    std::optional<QByteArray> bytes; // the content, when it was asked for and could be read
};

// The platform's open-file dialog, opened by the app itself and awaited without a nested event
// loop: one file of any type. Reading happens off the UI thread.
class FilePicker
{
public:
    // None when the dialog was cancelled (or its window went away). withData: read the chosen
    // file; its bytes stay none when it cannot be read.
    static QCoro::Task<std::optional<PickedFile>> pickFile(const QWidget *context, bool withData = true);

    // The whole file, read on a worker thread; none when it cannot be opened or read in full.
    static QCoro::Task<std::optional<QByteArray>> readFile(QString path);

    // Tests drive Qt's own dialog (found by its object name) instead of the platform's.
    static void setUseNativeDialog(bool native);
    static bool usesNativeDialog();
    static constexpr const char *dialogObjectName = "zunoOpenFileDialog";
};
