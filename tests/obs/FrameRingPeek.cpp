#include "tests/obs/FrameRingPeek.h"

#include "gvengine/TgvFrameRingWriter.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace obstest {

namespace {

// A read-write mapping of a whole ring, or nothing.
class TMapping {
public:
    explicit TMapping(const QString& Name)
    {
        const int fd = shm_open(Name.toLocal8Bit().constData(), O_RDWR, 0);
        if (fd < 0)
            return;
        struct stat status { };
        if (fstat(fd, &status) == 0 && status.st_size >= off_t(sizeof(gv_frame_ring_header))) {
            void* memory = mmap(nullptr, size_t(status.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (memory != MAP_FAILED) {
                FMemory = memory;
                FSize = size_t(status.st_size);
            }
        }
        close(fd);
    }
    ~TMapping()
    {
        if (FMemory)
            munmap(FMemory, FSize);
    }
    const gv_frame_ring_header* Header() const
    {
        const char* why = nullptr;
        auto* header = static_cast<const gv_frame_ring_header*>(FMemory);
        return header && gv_frame_ring_header_valid(header, FSize, &why) ? header : nullptr;
    }

private:
    void* FMemory = nullptr;
    size_t FSize = 0;
};

} // namespace

QImage PeekNewestFrame(const QString& Name)
{
    TMapping ring(Name);
    const gv_frame_ring_header* header = ring.Header();
    if (!header)
        return QImage();
    const uint64_t latest = __atomic_load_n(&header->Latest, __ATOMIC_ACQUIRE);
    if (latest == 0 || latest > header->SlotCount)
        return QImage();
    auto* base
        = reinterpret_cast<const uint8_t*>(header) + header->SlotOffset + (latest - 1) * header->SlotSize;
    auto* slot = reinterpret_cast<const gv_frame_slot_header*>(base);
    const uint64_t before = __atomic_load_n(&slot->Sequence, __ATOMIC_ACQUIRE);
    QImage frame(int(header->Width), int(header->Height), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height(); ++y)
        std::memcpy(frame.scanLine(y), base + sizeof(gv_frame_slot_header) + size_t(y) * header->Stride,
            size_t(header->Width) * 4u);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if ((before & 1u) != 0 || __atomic_load_n(&slot->Sequence, __ATOMIC_RELAXED) != before)
        return QImage();
    return frame;
}

bool RingHasReader(const QString& Name)
{
    TMapping ring(Name);
    const gv_frame_ring_header* header = ring.Header();
    if (!header)
        return false;
    const uint64_t beat = __atomic_load_n(&header->ReaderBeatNs, __ATOMIC_ACQUIRE);
    return beat != 0 && gvMonotonicNs() - beat < GV_FRAME_RING_READER_GONE_NS;
}

bool WriteDamagedRing(const QString& Name)
{
    const QByteArray name = Name.toLocal8Bit();
    shm_unlink(name.constData());
    const int fd = shm_open(name.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // A header that claims a huge picture in a small object.
    gv_frame_ring_header header {};
    header.Magic = GV_FRAME_RING_MAGIC;
    header.Version = GV_FRAME_RING_VERSION;
    header.Width = 1920;
    header.Height = 1080;
    header.Stride = 1920 * 4;
    header.SlotCount = GV_FRAME_RING_SLOTS;
    header.SlotOffset = sizeof(header);
    header.SlotSize = 1920ull * 4 * 1080;
    const bool written = write(fd, &header, sizeof(header)) == ssize_t(sizeof(header));
    close(fd);
    return written;
}

} // namespace obstest
