#pragma once
#include "content/IItemPictures.h"
#include "content/TContentItem.h"
#include "foundation/TAutoResetEvent.h"
#include "foundation/TEventLinks.h"
#include "foundation/TmkThread.h"

#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QFile;
class QNetworkAccessManager;

// One picture request, with what only the cache needs beside the picture itself.
class TImageCacheObject : public TItemPicture {
public:
    using TItemPicture::TItemPicture;

private:
    friend class TImageCache;

    // Set by an Expedite that waits; shared so the waiter and the worker may drop it in any order.
    std::shared_ptr<TAutoResetEvent> FReadyEvent;
};

// Downloads the pictures of content items into a folder, one at a time and in queue order, on its
// own thread with its own HTTP client. Announces evDownloadStarted, evDownloadReady and
// evDownloadFailed (Data: the TItemPicture) on EventLinks: from the worker thread for
// downloads, from the caller's thread when Add finds the file present. Add, Delete and Expedite
// are thread-safe.
//
// Only http and https addresses are fetched, and file: addresses of pictures beside the local files
// that data sources read (TLocalPictureGrant); no other file is ever read. A download fails on a transport
// error, an HTTP status of 400 or above, when no data moves for TransferTimeoutMs, when it is not complete
// after DeadlineMs, or when its answer announces or grows past MaxDownloadBytes (it is then stopped at once);
// a failed download leaves no file and writes a log line with its reason. At start the folder is emptied only
// when it carries the cache's marker file; a folder the cache did not make (and that held files) is used as
// it is and never emptied.
class TImageCache final : public TmkThread, public IItemPictures {
public:
    // The name of the marker file that makes a folder the cache's own.
    static constexpr const char* MarkerFileName = ".gvTallisImageCache";

    // Starts the worker under Name; Folder is the configured cache folder (relative folders lie
    // under the application folder).
    TImageCache(const QByteArray& Name, const QString& Folder);
    // Stops the worker promptly: a download in progress is aborted. Queued requests are dropped.
    ~TImageCache() override;

    // Asks for a picture; when its file exists already, raises evDownloadReady at once on this
    // thread instead. An empty URL is dropped silently by the worker.
    void Add(
        const QString& ID, const QString& URL, TCachedImageType ImageType, const QString& Extension) override;
    // Drops the first queued request with exactly this ID (case-sensitive); the download in
    // progress and later requests of the ID stay.
    void Delete(const QString& ID) override;
    // Moves the first queued request of ID to the head when it is not there already and, when
    // TimeOut > 0, waits up to TimeOut ms for it. True only when it became ready in that time.
    bool Expedite(const QString& ID, int TimeOut) override;

    TEventLinks* EventLinks() const override { return FEventLinks.get(); }
    // The absolute cache folder, without a trailing "/".
    QString Folder() const { return FFolder; }
    // Where the picture of an item is (or will be) stored.
    QString FileName(const QString& ID, TCachedImageType ImageType, const QString& Extension) const;

    // Longest pause without data before a download fails; 30000 unless set.
    int TransferTimeoutMs() const { return FTransferTimeoutMs; }
    void SetTransferTimeoutMs(int Value) { FTransferTimeoutMs = Value; }
    // Longest time a whole download may take; 60000 unless set (applies to the next download).
    int DeadlineMs() const { return FDeadlineMs; }
    void SetDeadlineMs(int Value) { FDeadlineMs = Value; }
    // The largest picture downloaded; DefaultMaxDownloadBytes unless set.
    qint64 MaxDownloadBytes() const { return FMaxDownloadBytes; }
    void SetMaxDownloadBytes(qint64 Value) { FMaxDownloadBytes = Value; }

    static constexpr qint64 DefaultMaxDownloadBytes = 20 * 1024 * 1024;

protected:
    void Execute() override;

private:
    using TRequest = std::shared_ptr<TImageCacheObject>;

    void PrepareFolder();
    void Download(TImageCacheObject& Request, QNetworkAccessManager& Http);
    // Copies the picture at Path into Copy when it lies in a granted folder; the failure, or empty.
    QString CopyLocalPicture(const QString& Path, QFile& Copy) const;

    const QString FFolder;
    std::recursive_mutex FLock;
    // Held by the worker for the whole handling of each request.
    std::mutex FRenderLock;
    TAutoResetEvent FEvent;
    std::deque<TRequest> FQueue;
    std::unique_ptr<TEventLinks> FEventLinks;
    std::atomic<int> FTransferTimeoutMs { 30000 };
    std::atomic<int> FDeadlineMs { 60000 };
    std::atomic<qint64> FMaxDownloadBytes { DefaultMaxDownloadBytes };
};
