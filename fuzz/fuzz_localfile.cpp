// Feeds arbitrary files to the Local File reader (CSV, or a feed document), in a real folder whose
// pictures it may name, with a folder beside it that it must never reach.
#include "fuzz/FuzzNetworkReading.h"
#include "networks/LocalFile/LocalFileReader.h"
#include "networks/TNetworkSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>

namespace {

struct TFolders {
    QTemporaryDir Root;
    QString Show;
    TFolders()
    {
        QDir(Root.path()).mkpath(QStringLiteral("show/pictures"));
        QDir(Root.path()).mkpath(QStringLiteral("private"));
        QFile(Root.filePath(QStringLiteral("show/pictures/a.png"))).open(QIODevice::WriteOnly);
        QFile(Root.filePath(QStringLiteral("private/key.png"))).open(QIODevice::WriteOnly);
        QFile::link(
            Root.filePath(QStringLiteral("private/key.png")), Root.filePath(QStringLiteral("show/link.png")));
        Show = QFileInfo(Root.filePath(QStringLiteral("show"))).canonicalFilePath();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    static TFolders folders;
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
    TFeedReading reading(Size % 2 == 0, Size % 3 == 0);
    TNetworkFindings findings;
    ReadLocalFile(body, folders.Show, QStringLiteral("posts"), reading, findings);
    CheckNetworkPosts(reading, folders.Show);
    return 0;
}
