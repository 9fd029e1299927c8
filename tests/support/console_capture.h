#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtGlobal>

namespace TestSupport {

// Records, while it lives, every Qt message (they do not reach the test log) and everything
// written to the process's stderr (file descriptor 2). One at a time.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();

    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Ends the recording; the readers below end it too.
    void stop();

    // The Qt message lines.
    QStringList messages();
    // What reached stderr directly.
    QString stderrText();
    // Every message line, then what reached stderr.
    QString text();

private:
    static void record(QtMsgType, const QMessageLogContext &, const QString &message);

    bool _recording = false;
    QtMessageHandler _previousHandler = nullptr;
    QTemporaryFile _stderrFile;
    int _savedStderr = -1;
    QString _stderrText;
};

} // namespace TestSupport
