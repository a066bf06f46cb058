/*
 * Mounts a tmpfs of limited size over the application folder, so tests can meet a full or
 * read-only disk. Later calls depend on the mount having succeeded.
 */
#include "tests/support/TmpfsAppFolder.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace gvtest {

namespace {
QByteArray Options(qint64 SizeBytes)
{
    return "size=" + QByteArray::number(SizeBytes) + ",mode=0777";
}
} // namespace

TmpfsAppFolder::TmpfsAppFolder(qint64 SizeBytes)
    : FSize(SizeBytes)
{
    const QByteArray path = QFile::encodeName(Path());
    FMounted = ::mount("tmpfs", path.constData(), "tmpfs", 0, Options(SizeBytes).constData()) == 0;
    if (!FMounted)
        FError = QString::fromLocal8Bit(std::strerror(errno));
}

TmpfsAppFolder::~TmpfsAppFolder()
{
    // MNT_DETACH takes the mount away even while files on it are still open.
    if (FMounted)
        ::umount2(QFile::encodeName(Path()).constData(), MNT_DETACH);
}

bool TmpfsAppFolder::SetReadOnly(bool ReadOnly)
{
    // A remount changes the flags in place, so existing files stay.
    const unsigned long flags = MS_REMOUNT | (ReadOnly ? MS_RDONLY : 0);
    return FMounted
        && ::mount("tmpfs", QFile::encodeName(Path()).constData(), "tmpfs", flags, Options(FSize).constData())
        == 0;
}

qint64 TmpfsAppFolder::FreeBytes() const
{
    struct statvfs status { };
    if (::statvfs(QFile::encodeName(Path()).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

bool TmpfsAppFolder::Fill(qint64 Leave)
{
    QFile filler(FilePath(QString::fromLatin1(FillerName)));
    // Unbuffered writes reach the file system at once, so FreeBytes sees them.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray page(4096, '\0');
    while (FreeBytes() > Leave) {
        // With 4096 bytes free and Leave 1000, this writes 3096; tmpfs hands out whole pages, so
        // less than Leave may remain.
        const qint64 want = std::min<qint64>(page.size(), FreeBytes() - Leave);
        if (filler.write(page.constData(), want) != want)
            break;
    }
    return FreeBytes() <= Leave;
}

void TmpfsAppFolder::Unfill()
{
    QFile::remove(FilePath(QString::fromLatin1(FillerName)));
}

} // namespace gvtest
