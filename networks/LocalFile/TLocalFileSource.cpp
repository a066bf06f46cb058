/*
 * Feeds the rundown from one file on disk and keeps it equal to that file. Loading, confirmed
 * configuration and the file watcher's signals all start one timer, whose timeout calls
 * RefreshData. That starts a read, or sets FReadAgain while one is under way. The reader from
 * NewAnswerReader parses the bytes, and MergeItems adds the posts, then removes those the file no
 * longer holds. OnFindings decides through FReadClean whether that removal may happen.
 */
#include "networks/LocalFile/TLocalFileSource.h"

#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "feeds/LocalPictureFolders.h"
#include "foundation/AppFolder.h"
#include "networks/LocalFile/LocalFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

namespace {

TNetworkKind LocalFileKind()
{
    TNetworkKind kind;
    kind.Feed = { QStringLiteral("Local File"), QStringLiteral("Local File"), 1, 99999, nullptr };
    kind.DefaultRate = 10;
    kind.AddressCaption = QStringLiteral("File:");
    kind.AddressIsFile = true;
    kind.Credential = QStringLiteral("the file's permissions");
    return kind;
}

} // namespace

TLocalFileSource::TLocalFileSource()
    : TNetworkSource(LocalFileKind())
{
    // Single shot: starting it again while it is pending restarts it, so a burst of changes ends
    // in one read.
    FSettle.setSingleShot(true);
    FSettle.setInterval(SettleMs);
    QObject::connect(&FSettle, &QTimer::timeout, Handle(), [this] { RefreshData(); });
}

// Defined here because the header only forward-declares the types its unique_ptr members destroy.
TLocalFileSource::~TLocalFileSource() = default;

QString TLocalFileSource::FilePath() const
{
    const QString path = Config().URL().trimmed();
    // An empty address stays empty instead of turning into the application folder itself. A
    // relative "in/../posts.csv" becomes "posts.csv" directly under that folder.
    return path.isEmpty() ? QString() : QDir::cleanPath(QDir(ApplicationFolder()).absoluteFilePath(path));
}

void TLocalFileSource::LoadFromXML(IXML* Xml)
{
    TNetworkSource::LoadFromXML(Xml);
    Watch();
    // A local file costs nothing to read: the rundown shows its posts from the start.
    FSettle.start(0);
}

bool TLocalFileSource::Configure()
{
    // A cancelled dialog leaves the current watcher and picture grant as they are.
    const bool confirmed = TNetworkSource::Configure();
    if (confirmed) {
        Watch();
        FSettle.start(0);
    }
    return confirmed;
}

void TLocalFileSource::Watch()
{
    const QString path = FilePath();
    const QString folder = QFileInfo(path).absolutePath();
    FPictures = path.isEmpty() ? nullptr : std::make_unique<TLocalPictureGrant>(folder);
    // A new watcher drops the old one's paths and connections, so a former file can no longer
    // trigger a read.
    FWatcher = std::make_unique<QFileSystemWatcher>();
    if (path.isEmpty())
        return;
    // The folder too: saving often replaces the file, which ends a watch on the file alone.
    FWatcher->addPath(folder);
    if (QFileInfo::exists(path))
        FWatcher->addPath(path);
    const auto changed = [this] {
        // A file that was replaced or has just appeared is not on the watch list, so it is added
        // again here; otherwise later edits inside it would go unseen.
        const QString file = FilePath();
        if (QFileInfo::exists(file) && !FWatcher->files().contains(file))
            FWatcher->addPath(file);
        FSettle.start();
    };
    QObject::connect(FWatcher.get(), &QFileSystemWatcher::fileChanged, Handle(), changed);
    QObject::connect(FWatcher.get(), &QFileSystemWatcher::directoryChanged, Handle(), changed);
}

void TLocalFileSource::RefreshData()
{
    if (Busy()) {
        // Requests made during a read collapse into this one flag, which MergeItems turns into a
        // single further read.
        FReadAgain = true;
        return;
    }
    const QString path = FilePath();
    if (path.isEmpty())
        return;
    const qint64 maxBytes = MaxAnswerBytes();
    // Path and limit are captured by value, so the job uses nothing of this object while it runs
    // on the worker thread.
    StartReading(path, [path, maxBytes](QByteArray& Body, QString& Problem) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Problem = file.errorString();
            return false;
        }
        if (file.size() > maxBytes) {
            Problem = QStringLiteral("the file is larger than %1 bytes").arg(maxBytes);
            return false;
        }
        // The read is bounded as well, so a file that grows after the size check brings in at most
        // one byte above the limit.
        Body = file.read(maxBytes + 1);
        return true;
    });
}

TFeedSource::TAnswerReader TLocalFileSource::NewAnswerReader()
{
    const QString path = FilePath();
    // For "posts.en.csv" the name passed on is "posts.en": only the last suffix is cut.
    return ReaderFor([folder = QFileInfo(path).absolutePath(), name = QFileInfo(path).completeBaseName()](
                         const QByteArray& Body, TFeedReading& Reading, TNetworkFindings& Findings) {
        ReadLocalFile(Body, folder, name, Reading, Findings);
    });
}

void TLocalFileSource::OnFindings(const TNetworkFindings& Findings)
{
    TNetworkSource::OnFindings(Findings);
    FReadClean = Findings.Problem.isEmpty();
}

void TLocalFileSource::MergeItems(IDataSource& Link, TItems& Items, bool ReadWhole)
{
    QSet<QString> inFile;
    for (const auto& item : Items)
        inFile.insert(item->ID().toLower());
    // Cleared before the base merge, so the removal below runs only if OnFindings sets it during
    // that call. The IDs are gathered even earlier because the base gets Items by non-const
    // reference and may change it.
    FReadClean = false;
    TNetworkSource::MergeItems(Link, Items, ReadWhole);
    auto* source = dynamic_cast<TBaseDataSource*>(&Link);
    // A file caught half written (no header yet) must not empty the rundown.
    if (ReadWhole && FReadClean && source) {
        // From the end, so removing keeps the positions still to visit.
        for (int i = source->Count() - 1; i >= 0; --i) {
            // IDs are compared in lower case, so "Post1" in the file keeps "post1" in the rundown.
            // A clean whole reading without posts removes everything that Remove lets go.
            TContentItem* item = source->ByIndex(i);
            if (!inFile.contains(item->ID().toLower()))
                Link.Remove(item);
        }
    }
    if (std::exchange(FReadAgain, false))
        FSettle.start(0);
}
