#include "gvengine/TgvSharedFrameOutput.h"

#include "gvengine/TgvPaintList.h"
#include "gvengine/TgvRuntime.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPainter>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcSharedOutput, "gvengine.sharedoutput")

// Whether the ring Name was left by a writer that no longer runs: its beat is stale and its
// process is gone. Anything unreadable or foreign counts as alive, so it is never removed.
bool LeftByDeadWriter(const QByteArray& Name)
{
    const int fd = shm_open(Name.constData(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat status { };
    void* memory = MAP_FAILED;
    if (fstat(fd, &status) == 0 && status.st_uid == geteuid()
        && status.st_size >= off_t(sizeof(gv_frame_ring_header)))
        memory = mmap(nullptr, sizeof(gv_frame_ring_header), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return false;
    const auto* header = static_cast<const gv_frame_ring_header*>(memory);
    const bool ours = __atomic_load_n(&header->Magic, __ATOMIC_ACQUIRE) == GV_FRAME_RING_MAGIC;
    const bool stale
        = gvMonotonicNs() - __atomic_load_n(&header->WriterBeatNs, __ATOMIC_ACQUIRE) > GV_FRAME_RING_STALE_NS;
    const bool gone = kill(pid_t(header->WriterPid), 0) != 0 && errno == ESRCH;
    munmap(memory, sizeof(gv_frame_ring_header));
    return ours && stale && gone;
}

constexpr QPainter::RenderHints RenderHints
    = QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform;

bool SamePixels(const QImage& A, const QImage& B)
{
    return A.size() == B.size() && A.format() == B.format() && A.bytesPerLine() == B.bytesPerLine()
        && std::memcmp(A.constBits(), B.constBits(), size_t(A.sizeInBytes())) == 0;
}

} // namespace

TgvSharedFrameOutput::TgvSharedFrameOutput(
    std::shared_ptr<const TgvRuntime> Runtime, const QString& Folder, int FramesPerSecond)
    : FRuntime(std::move(Runtime))
{
    // A killed program cannot remove its rings, and each holds the frames it wrote.
    RemoveDeadRings();
    const QSizeF design = FRuntime->DesignSize();
    const int width = qRound(design.width());
    const int height = qRound(design.height());
    QStringList scenes { QString() };
    if (const TgvProjectDef* project = FRuntime->Project())
        for (const std::shared_ptr<const TgvSceneDef>& scene : project->Scenes)
            scenes << scene->Name;
    for (const QString& scene : scenes) {
        auto ring = std::make_unique<TRing>();
        ring->Scene = scene;
        if (ring->Writer.Open(RingName(Folder, scene), width, height, FramesPerSecond))
            FRings.push_back(std::move(ring));
    }
    if (!FRings.empty())
        FWorker = std::thread([this] { RunWorker(); });
}

TgvSharedFrameOutput::~TgvSharedFrameOutput()
{
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    if (FWorker.joinable())
        FWorker.join();
}

QString TgvSharedFrameOutput::CanonicalFolder(const QString& Folder)
{
    const QString canonical = QFileInfo(Folder).canonicalFilePath();
    QString folder = canonical.isEmpty() ? QDir::cleanPath(QDir(Folder).absolutePath()) : canonical;
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString TgvSharedFrameOutput::RingName(const QString& Folder, const QString& Scene)
{
    char name[GV_FRAME_RING_NAME_SIZE];
    gv_frame_ring_name(
        name, sizeof(name), CanonicalFolder(Folder).toUtf8().constData(), Scene.toUtf8().constData());
    return QString::fromLatin1(name);
}

int TgvSharedFrameOutput::RemoveDeadRings()
{
    int removed = 0;
    // Linux keeps the POSIX shared-memory objects as files here.
    const QStringList names = QDir(QStringLiteral("/dev/shm"))
                                  .entryList({ QStringLiteral("gvtallis-*") }, QDir::Files | QDir::System);
    for (const QString& entry : names) {
        const QByteArray name = QByteArray("/") + entry.toLocal8Bit();
        if (LeftByDeadWriter(name) && shm_unlink(name.constData()) == 0)
            ++removed;
    }
    if (removed > 0)
        qCInfo(lcSharedOutput) << "Removed" << removed << "frame rings that killed programs left behind";
    return removed;
}

QStringList TgvSharedFrameOutput::RingNames() const
{
    QStringList names;
    for (const auto& ring : FRings)
        names << ring->Writer.Name();
    return names;
}

quint64 TgvSharedFrameOutput::PublishedCount() const
{
    std::lock_guard lock(FMutex);
    return FPublished;
}

QImage TgvSharedFrameOutput::TakeBuffer(QSize Size)
{
    while (!FFreeBuffers.empty()) {
        QImage buffer = std::move(FFreeBuffers.back());
        FFreeBuffers.pop_back();
        if (buffer.size() == Size)
            return buffer;
    }
    // Reused afterwards, so the frame after the first costs no allocation and no page faults.
    QImage buffer(Size, QImage::Format_ARGB32_Premultiplied);
    buffer.fill(Qt::transparent);
    return buffer;
}

void TgvSharedFrameOutput::OnTick()
{
    if (FRings.empty() || FRuntime->UpdateCount() != 0)
        return;
    const QSizeF design = FRuntime->DesignSize();
    for (const auto& ring : FRings) {
        if (!ring->Writer.ReaderPresent())
            continue;
        // What is on air at this frame, resolved here and painted by the worker.
        auto snapshot = std::make_unique<TgvPaintList>(QTransform::fromScale(
            ring->Writer.Size().width() / design.width(), ring->Writer.Size().height() / design.height()));
        FRuntime->SnapshotOutput(*snapshot, ring->Scene);
        {
            std::lock_guard lock(FMutex);
            // A snapshot the worker has not reached yet is simply replaced by the newer one.
            if (!ring->Pending)
                ++FBusy;
            ring->Pending = std::move(snapshot);
            ring->PendingFrame = quint64(FRuntime->FrameCount());
        }
        FWake.notify_one();
    }
}

void TgvSharedFrameOutput::WaitIdle()
{
    std::unique_lock lock(FMutex);
    FIdle.wait(lock, [this] { return FBusy == 0; });
}

void TgvSharedFrameOutput::RunWorker()
{
    std::unique_lock lock(FMutex);
    for (;;) {
        // The beat comes from here, not the engine's clock: a stopped clock still holds a valid
        // picture, while a killed program stops beating at once.
        FWake.wait_for(lock, std::chrono::milliseconds(100), [this] {
            if (FStopping)
                return true;
            for (const auto& ring : FRings)
                if (ring->Pending)
                    return true;
            return false;
        });
        if (FStopping)
            return;
        for (const auto& ring : FRings)
            ring->Writer.Beat();
        for (const auto& ring : FRings) {
            if (!ring->Pending)
                continue;
            const std::unique_ptr<TgvPaintList> snapshot = std::move(ring->Pending);
            const quint64 frame = ring->PendingFrame;
            lock.unlock();
            // Cleared already: every buffer is cleared before it goes back.
            QImage picture = TakeBuffer(ring->Writer.Size());
            {
                QPainter painter(&picture);
                painter.setRenderHints(RenderHints);
                snapshot->Paint(painter);
            }
            const bool changed = !SamePixels(picture, ring->LastPublished);
            if (changed)
                ring->Writer.Publish(picture, frame);
            QImage released
                = changed ? std::exchange(ring->LastPublished, std::move(picture)) : std::move(picture);
            if (!released.isNull()) {
                released.fill(Qt::transparent);
                FFreeBuffers.push_back(std::move(released));
            }
            lock.lock();
            if (changed)
                ++FPublished;
            if (--FBusy == 0)
                FIdle.notify_all();
        }
    }
}
