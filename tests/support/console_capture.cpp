/*
 * Implements ConsoleCapture. The constructor installs a Qt message handler that appends to a list
 * shared by the whole process, then points file descriptor 2 at a temporary file. stop undoes both
 * only once and reads the file back, and each reader calls stop first.
 */
#include "console_capture.h"

#include <cstdio>
#include <unistd.h>

namespace TestSupport {

namespace {

QStringList &recordedMessages()
{
    // Static, because the handler is a plain function with no object to reach.
    static QStringList lines;
    return lines;
}

} // namespace

ConsoleCapture::ConsoleCapture()
{
    recordedMessages().clear();
    _recording = true;
    _previousHandler = qInstallMessageHandler(&ConsoleCapture::record);
    // Flushed before redirecting, so output already buffered goes to the old stderr, not the file.
    std::fflush(stderr);
    if (_stderrFile.open()) {
        _savedStderr = ::dup(STDERR_FILENO);
        ::dup2(_stderrFile.handle(), STDERR_FILENO);
    }
}

ConsoleCapture::~ConsoleCapture()
{
    stop();
}

void ConsoleCapture::stop()
{
    if (!_recording)
        return;
    _recording = false;
    qInstallMessageHandler(_previousHandler);
    if (_savedStderr >= 0) {
        std::fflush(stderr);
        ::dup2(_savedStderr, STDERR_FILENO);
        ::close(_savedStderr);
        _savedStderr = -1;
        // The file's descriptor shares its offset with the writes through descriptor 2, so it must
        // be rewound before reading.
        _stderrFile.seek(0);
        _stderrText = QString::fromUtf8(_stderrFile.readAll());
    }
}

QStringList ConsoleCapture::messages()
{
    stop();
    return recordedMessages();
}

QString ConsoleCapture::stderrText()
{
    stop();
    return _stderrText;
}

QString ConsoleCapture::text()
{
    stop();
    return recordedMessages().join(u'\n') + u'\n' + _stderrText;
}

void ConsoleCapture::record(QtMsgType, const QMessageLogContext &, const QString &message)
{
    recordedMessages().append(message);
}

} // namespace TestSupport
