/*
 * Runs an open-file dialog as a coroutine and can read the chosen file on a worker thread.
 * pickFile opens the dialog without blocking and waits for a one-shot DialogEnd signal, sent after
 * the dialog finishes or is destroyed. It then reads the result through a guarded pointer. A
 * process-wide flag chooses between the platform's dialog and Qt's own.
 */
#include "common/file_picker.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Read when each dialog is created, so a change affects only dialogs opened afterwards.
bool useNative = true;

// Ends the wait for a dialog: once, from the event loop, when it finished or was destroyed.
class DialogEnd : public QObject
{
    Q_OBJECT
public:
    void end()
    {
        // Both finished and destroyed can fire for one dialog. The flag makes the second call do
        // nothing, so ended is sent once.
        if (_ended)
            return;
        _ended = true;
        // Queued, so the waiting coroutine resumes from the event loop and not inside the dialog's
        // own signal.
        QMetaObject::invokeMethod(this, &DialogEnd::ended, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void ended();

private:
    bool _ended = false;
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

std::optional<QByteArray> readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // A regular file must have come in whole; devices and pipes have no size to compare with.
    if (!file.isSequential() && bytes.size() != file.size())
        return std::nullopt;
    return bytes;
}

} // namespace

void FilePicker::setUseNativeDialog(bool native)
{
    useNative = native;
}

bool FilePicker::usesNativeDialog()
{
    return useNative;
}

QCoro::Task<std::optional<QByteArray>> FilePicker::readFile(QString path)
{
    if (path.isEmpty())
        co_return std::nullopt;
    co_return co_await QtConcurrent::run(readWhole, path);
}

QCoro::Task<std::optional<PickedFile>> FilePicker::pickFile(const QWidget *context, bool withData)
{
    QWidget *window = context ? const_cast<QWidget *>(context)->window() : nullptr;
    QPointer<QFileDialog> dialog = new QFileDialog(window);
    dialog->setObjectName(QString::fromLatin1(dialogObjectName));
    dialog->setAccessibleName(QFileDialog::tr("Open"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !useNative);
    dialog->setWindowModality(Qt::WindowModal);

    // The coroutine resumes inside ender's ended signal, so ender is freed with deleteLater
    // instead of being deleted during that signal.
    std::unique_ptr<DialogEnd, DeleteLater> end(new DialogEnd);
    DialogEnd *ender = end.get();
    QObject::connect(dialog, &QDialog::finished, ender, [ender] { ender->end(); });
    QObject::connect(dialog, &QObject::destroyed, ender, [ender] { ender->end(); });
    // open() shows it window-modal and returns at once: no nested event loop.
    dialog->open();
    co_await qCoro(ender, &DialogEnd::ended);

    // The guarded pointer is null when the dialog was destroyed before its result could be read,
    // for example together with its window.
    if (!dialog)
        co_return std::nullopt;
    const bool accepted = dialog->result() == QDialog::Accepted;
    const QString path = accepted ? dialog->selectedFiles().value(0) : QString();
    dialog->deleteLater();
    if (path.isEmpty())
        co_return std::nullopt;

    PickedFile picked;
    picked.path = path;
    picked.name = QFileInfo(path).fileName();
    if (withData)
        picked.bytes = co_await readFile(path);
    co_return picked;
}

#include "file_picker.moc"
