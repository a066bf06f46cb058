#include "gvengine/TgvFrameRingWriter.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFrameRing, "gvengine.framering")

namespace {

quint64 RealtimeNs()
{
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

} // namespace

quint64 gvMonotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

TgvFrameRingWriter::~TgvFrameRingWriter()
{
    if (!FHeader)
        return;
    munmap(FHeader, FMappedSize);
    shm_unlink(FName.toLocal8Bit().constData());
}

bool TgvFrameRingWriter::Open(const QString& Name, int Width, int Height, int FramesPerSecond)
{
    if (Width <= 0 || Height <= 0 || uint32_t(Width) > GV_FRAME_RING_MAX_SIDE
        || uint32_t(Height) > GV_FRAME_RING_MAX_SIDE) {
        qCWarning(lcFrameRing).noquote() << "No frame ring for a picture of" << Width << "x" << Height;
        return false;
    }
    const QByteArray name = Name.toLocal8Bit();
    // A reader may still map the old object; a fresh one tells it that this is a new run.
    shm_unlink(name.constData());
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        qCWarning(lcFrameRing).noquote() << "Cannot create the frame ring" << Name << ":" << strerror(errno);
        return false;
    }
    const uint64_t size = gv_frame_ring_object_size(uint32_t(Width), uint32_t(Height));
    void* memory = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) == 0)
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    close(fd);
    if (memory == MAP_FAILED) {
        qCWarning(lcFrameRing).noquote() << "Cannot map the frame ring" << Name << ":" << strerror(error);
        shm_unlink(name.constData());
        return false;
    }
    FName = Name;
    FMappedSize = size;
    FHeader = static_cast<gv_frame_ring_header*>(memory);
    FHeader->Version = GV_FRAME_RING_VERSION;
    FHeader->Width = uint32_t(Width);
    FHeader->Height = uint32_t(Height);
    FHeader->Stride = uint32_t(Width) * 4u;
    FHeader->SlotCount = GV_FRAME_RING_SLOTS;
    FHeader->SlotOffset = sizeof(gv_frame_ring_header);
    FHeader->SlotSize = sizeof(gv_frame_slot_header) + uint64_t(FHeader->Stride) * uint32_t(Height);
    FHeader->FramesPerSecond = uint32_t(FramesPerSecond);
    FHeader->WriterPid = uint32_t(getpid());
    Beat();
    // The magic goes last: a reader that opens the object meanwhile refuses it rather than reading
    // a header half written.
    __atomic_store_n(&FHeader->Magic, GV_FRAME_RING_MAGIC, __ATOMIC_RELEASE);
    return true;
}

QSize TgvFrameRingWriter::Size() const
{
    return FHeader ? QSize(int(FHeader->Width), int(FHeader->Height)) : QSize();
}

void TgvFrameRingWriter::Beat()
{
    if (FHeader)
        __atomic_store_n(&FHeader->WriterBeatNs, gvMonotonicNs(), __ATOMIC_RELEASE);
}

bool TgvFrameRingWriter::ReaderPresent() const
{
    if (!FHeader)
        return false;
    const quint64 beat = __atomic_load_n(&FHeader->ReaderBeatNs, __ATOMIC_ACQUIRE);
    return beat != 0 && gvMonotonicNs() - beat < GV_FRAME_RING_READER_GONE_NS;
}

bool TgvFrameRingWriter::Publish(const QImage& Picture, quint64 FrameNumber)
{
    if (!FHeader || Picture.size() != Size() || Picture.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const uint64_t latest = __atomic_load_n(&FHeader->Latest, __ATOMIC_ACQUIRE);
    const uint64_t index = latest % FHeader->SlotCount; // the slot after the newest
    auto* base = reinterpret_cast<uint8_t*>(FHeader) + FHeader->SlotOffset + index * FHeader->SlotSize;
    auto* slot = reinterpret_cast<gv_frame_slot_header*>(base);
    const uint64_t sequence = __atomic_load_n(&slot->Sequence, __ATOMIC_RELAXED);
    __atomic_store_n(&slot->Sequence, sequence | 1u, __ATOMIC_RELAXED);
    // Readers must see the odd sequence before any pixel changes.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    uint8_t* pixels = base + sizeof(gv_frame_slot_header);
    const qsizetype row = qsizetype(FHeader->Width) * 4;
    for (uint32_t y = 0; y < FHeader->Height; ++y)
        std::memcpy(pixels + qsizetype(y) * FHeader->Stride, Picture.constScanLine(int(y)), size_t(row));
    slot->FrameNumber = FrameNumber;
    slot->TimeNs = RealtimeNs();
    __atomic_store_n(&slot->Sequence, (sequence | 1u) + 1u, __ATOMIC_RELEASE);
    __atomic_store_n(&FHeader->Latest, index + 1u, __ATOMIC_RELEASE);
    return true;
}
