#include "foundation/AtomicFile.h"

#include "foundation/TUnreadableFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes straight to the temporary file's descriptor. Qt's buffer would keep a small file until
// commit(), which then reports success although the bytes found no room, and a write that stops
// part-way leaves Qt without the system's reason.
class TDirectWriter : public QIODevice {
public:
    explicit TDirectWriter(int Descriptor)
        : FDescriptor(Descriptor)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    qint64 Written() const { return FWritten; }
    bool Failed() const { return FFailed; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override
    {
        for (qint64 done = 0; done < Size;) {
            const ssize_t n = ::write(FDescriptor, Data + done, size_t(Size - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                FFailed = true;
                setErrorString(SystemErrorText(n < 0 ? errno : ENOSPC));
                return -1;
            }
            done += n;
            FWritten += n;
        }
        return Size;
    }

private:
    int FDescriptor;
    qint64 FWritten = 0;
    bool FFailed = false;
};

} // namespace

QString SystemErrorText(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

bool SyncFolder(const QString& Folder)
{
    const int dir = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool synced = ::fsync(dir) == 0;
    ::close(dir);
    return synced;
}

bool ReplaceFile(
    const QString& FileName, const std::function<QString(QIODevice&)>& Write, QString& Error, bool OwnerOnly)
{
    if (!TUnreadableFiles::ReadyToReplace(FileName, Error))
        return false;
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Error = file.errorString();
        return false;
    }
    const auto fail = [&](const QString& Reason) {
        Error = Reason;
        file.cancelWriting();
        return false;
    };
    // On the temporary file, so the content is never readable by others, not even for a moment.
    if (OwnerOnly && !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return fail(file.errorString());
    TDirectWriter writer(file.handle());
    QString reason;
    try {
        reason = Write(writer);
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (writer.Failed())
        return fail(writer.errorString());
    if (!reason.isEmpty())
        return fail(reason);
    // Every byte must be in the file and on the disk before the rename puts it in place.
    struct stat status { };
    if (::fstat(file.handle(), &status) != 0)
        return fail(SystemErrorText(errno));
    if (status.st_size != writer.Written())
        return fail(
            QStringLiteral("only %1 of %2 bytes reached the file").arg(status.st_size).arg(writer.Written()));
    if (::fsync(file.handle()) != 0)
        return fail(SystemErrorText(errno));
    if (!file.commit()) {
        Error = file.errorString();
        return false;
    }
    // The rename is durable only once the folder itself reached the disk.
    SyncFolder(QFileInfo(FileName).absolutePath());
    return true;
}
