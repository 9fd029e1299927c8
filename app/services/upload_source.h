#pragma once

#include <QCoroTask>
#include <QIODevice>
#include <QString>

#include <memory>

// A local file read for an upload on a thread of its own, a few pieces ahead of the network: Qt
// reads an upload's body on the thread of its reply (the UI thread), where a file on a slow share
// or on a mount would stall the window at every piece. Memory stays flat whatever the file's size.
//
// A file that changes while it is read is noticed: an end that comes early, or another size or
// modification time once the last piece is read. That piece is then held back and the device
// fails, so a server never gets the whole of a cut or mixed file.
class UploadSource : public QIODevice
{
    Q_OBJECT

public:
    // Opens path off the UI thread; none when it cannot be opened or has no size to announce (a
    // pipe, a device).
    static QCoro::Task<std::unique_ptr<UploadSource>> open(QString path);
    // Never waits for the reader: one stuck on a stalled share ends on its own later.
    ~UploadSource() override;

    // The bytes to send: the file's size when it was opened.
    qint64 length() const { return _length; }
    // The file changed while it was read (grew, shrank or was written to).
    bool changed() const;
    // The file could not be read to its end.
    bool readFailed() const;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

Q_SIGNALS:
    void opened();

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    struct Shared;
    UploadSource();
    static void readFile(std::shared_ptr<Shared> shared, QString path);

    std::shared_ptr<Shared> _shared;
    qint64 _length = -1;
};
