#include "feeds/TImageCache.h"

#include "content/CacheFileName.h"
#include "content/gsEvents.h"
#include "feeds/LocalPictureFolders.h"
#include "feeds/TBoundedReply.h"
#include "foundation/CurrentException.h"
#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// How often a running download looks whether the cache is being destroyed.
constexpr int AbortPollMs = 20;
} // namespace

TImageCache::TImageCache(const QByteArray& Name, const QString& Folder)
    : TmkThread(Name)
    , FFolder(CacheFolderPath(Folder))
    , FEventLinks(std::make_unique<TEventLinks>())
{
    Start();
}

TImageCache::~TImageCache()
{
    Terminate();
    FEvent.Set();
    WaitFor();
}

QString TImageCache::FileName(const QString& ID, TCachedImageType ImageType, const QString& Extension) const
{
    return FFolder + QLatin1Char('/') + SafeCacheName(ID, ImageType, Extension);
}

void TImageCache::Add(
    const QString& ID, const QString& URL, TCachedImageType ImageType, const QString& Extension)
{
    {
        std::lock_guard guard(FLock);
        auto request = std::make_shared<TImageCacheObject>(ID, URL, ImageType, Extension);
        if (QFileInfo::exists(FileName(ID, ImageType, Extension)))
            FEventLinks->Notify(evDownloadReady, static_cast<TItemPicture*>(request.get()));
        else
            FQueue.push_back(std::move(request));
    }
    FEvent.Set();
}

void TImageCache::Delete(const QString& ID)
{
    std::lock_guard guard(FLock);
    const auto it
        = std::find_if(FQueue.begin(), FQueue.end(), [&](const TRequest& R) { return R->ID() == ID; });
    if (it != FQueue.end())
        FQueue.erase(it);
}

bool TImageCache::Expedite(const QString& ID, int TimeOut)
{
    std::shared_ptr<TAutoResetEvent> ready;
    {
        std::lock_guard guard(FLock);
        const auto it
            = std::find_if(FQueue.begin(), FQueue.end(), [&](const TRequest& R) { return R->ID() == ID; });
        if (it == FQueue.end() || it == FQueue.begin())
            return false;
        TRequest request = *it;
        FQueue.erase(it);
        FQueue.push_front(request);
        if (TimeOut > 0) {
            ready = std::make_shared<TAutoResetEvent>();
            request->FReadyEvent = ready;
        }
    }
    return ready && ready->WaitFor(TimeOut);
}

void TImageCache::PrepareFolder()
{
    QDir folder(FFolder);
    const QString marker = FFolder + QLatin1Char('/') + QLatin1String(MarkerFileName);
    if (folder.exists()) {
        if (QFileInfo::exists(marker)) {
            folder.removeRecursively();
        } else if (!folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            Log(QStringLiteral("Image cache folder %1 was not made by the cache; it is used but not emptied")
                    .arg(FFolder));
            return;
        }
    }
    if (QDir().mkpath(FFolder)) {
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
    }
}

void TImageCache::Execute()
{
    QNetworkAccessManager http;
    PrepareFolder();
    const auto queueEmpty = [this] {
        std::lock_guard guard(FLock);
        return FQueue.empty();
    };
    while (!Terminated()) {
        FEvent.WaitFor(-1);
        while (!Terminated() && !queueEmpty()) {
            try {
                std::lock_guard render(FRenderLock);
                TRequest current;
                {
                    std::lock_guard guard(FLock);
                    if (!FQueue.empty()) {
                        current = FQueue.front();
                        FQueue.pop_front();
                    }
                }
                if (current)
                    Download(*current, http);
            } catch (...) {
                // A failing subscriber must not stop the downloads of everyone else.
                LogCurrentException(QStringLiteral("the image cache's download thread"));
            }
            QThread::msleep(1);
        }
    }
}

QString TImageCache::CopyLocalPicture(const QString& Path, QFile& Copy) const
{
    if (!IsGrantedLocalPicture(Path))
        return QStringLiteral("the file lies outside the folders of the local files read");
    QFile picture(Path);
    if (!picture.open(QIODevice::ReadOnly))
        return picture.errorString();
    if (picture.size() > FMaxDownloadBytes)
        return QStringLiteral("the file is larger than the limit of %1")
            .arg(ByteCountText(FMaxDownloadBytes));
    if (!Copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Copy.errorString();
    const QByteArray bytes = picture.read(FMaxDownloadBytes);
    return Copy.write(bytes) == bytes.size() ? QString() : Copy.errorString();
}

void TImageCache::Download(TImageCacheObject& Request, QNetworkAccessManager& Http)
{
    if (Request.URL().isEmpty())
        return;
    FEventLinks->Notify(evDownloadStarted, static_cast<TItemPicture*>(&Request));

    const QString target = FileName(Request.ID(), Request.ImageType(), Request.Extension());
    // Written beside the target and renamed when complete, so a reader (and Add's existence test)
    // never sees half a picture. Cache names never start with ".", so this cannot meet one.
    const QString partial = FFolder + QStringLiteral("/.")
        + SafeCacheName(Request.ID(), Request.ImageType(), Request.Extension()) + QStringLiteral(".part");

    bool done = false;
    const QUrl url(Request.URL());
    QFile file(partial);
    QString failure;
    // Addresses come from feeds: anything but the web (file:, qrc:, ...) could copy local files. The
    // one exception is a picture beside a local file that a data source reads.
    const bool web = url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https");
    const bool local = url.isLocalFile();
    if (local) {
        failure = CopyLocalPicture(url.toLocalFile(), file);
    } else if (web) {
        QNetworkRequest request(url);
        request.setRawHeader("Connection", "Keep-Alive");
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(FTransferTimeoutMs);
        std::unique_ptr<QNetworkReply> reply(Http.get(request));
        // The file is made with the first data, so a refused answer leaves nothing behind.
        auto* bounded
            = new TBoundedReply(*reply, FMaxDownloadBytes, FDeadlineMs, [&](const QByteArray& Chunk) {
                  return (file.isOpen() || file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                      && file.write(Chunk) == Chunk.size();
              });
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer watch;
        watch.setInterval(AbortPollMs);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (Terminated())
                bounded->Abort(QStringLiteral("the program is closing"));
        });
        watch.start();
        if (!reply->isFinished())
            loop.exec();
        bounded->Finish();

        failure = bounded->TransferFailure();
        if (failure.isEmpty())
            failure = bounded->StatusFailure();
    }
    if (web || local) {
        // An empty body still makes an (empty) file.
        if (failure.isEmpty() && !file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            failure = file.errorString();
        file.close();
        if (failure.isEmpty()
            && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData())
                != 0)
            failure = QString::fromLocal8Bit(std::strerror(errno));
        done = failure.isEmpty();
        if (!done) {
            QFile::remove(partial);
            if (!Terminated())
                Log(QStringLiteral("Picture %1 for item %2 not downloaded: %3")
                        .arg(url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment),
                            Request.ID(), failure));
        }
    }

    if (done) {
        // The waiter is woken first: a subscriber may be slow or wait for the waiting thread.
        if (Request.FReadyEvent)
            Request.FReadyEvent->Set();
        FEventLinks->Notify(evDownloadReady, static_cast<TItemPicture*>(&Request));
    } else {
        FEventLinks->Notify(evDownloadFailed, static_cast<TItemPicture*>(&Request));
    }
}
