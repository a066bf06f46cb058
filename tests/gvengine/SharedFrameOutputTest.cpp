// The engine's frame rings: a reader never keeps a half-written frame, the engine renders only
// for a reader, publishes only a changed picture, and names each program's rings apart.
#include "gvengine/TgvEngine.h"
#include "gvengine/TgvFrameRingWriter.h"
#include "gvengine/TgvSharedFrameOutput.h"
#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/TempAppFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using namespace gvenginetest;

namespace {

// A reader's mapping of a ring, as the OBS source maps it.
class TReader {
public:
    explicit TReader(const QString& Name)
    {
        const int fd = shm_open(Name.toLocal8Bit().constData(), O_RDWR, 0);
        if (fd < 0)
            return;
        struct stat status { };
        fstat(fd, &status);
        FSize = size_t(status.st_size);
        void* memory = mmap(nullptr, FSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (memory != MAP_FAILED)
            FHeader = static_cast<gv_frame_ring_header*>(memory);
    }
    ~TReader()
    {
        if (FHeader)
            munmap(FHeader, FSize);
    }
    bool Valid() const
    {
        const char* why = nullptr;
        return FHeader && gv_frame_ring_header_valid(FHeader, FSize, &why);
    }
    void Beat() { __atomic_store_n(&FHeader->ReaderBeatNs, gvMonotonicNs(), __ATOMIC_RELEASE); }
    gv_frame_ring_header* Header() const { return FHeader; }
    // The newest frame's bytes when the copy was clean; empty otherwise.
    QByteArray Newest() const
    {
        const uint64_t latest = __atomic_load_n(&FHeader->Latest, __ATOMIC_ACQUIRE);
        if (latest == 0)
            return {};
        auto* base
            = reinterpret_cast<const char*>(FHeader) + FHeader->SlotOffset + (latest - 1) * FHeader->SlotSize;
        auto* slot = reinterpret_cast<const gv_frame_slot_header*>(base);
        const uint64_t before = __atomic_load_n(&slot->Sequence, __ATOMIC_ACQUIRE);
        QByteArray copy(base + sizeof(gv_frame_slot_header), qsizetype(FHeader->Stride) * FHeader->Height);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if ((before & 1u) || __atomic_load_n(&slot->Sequence, __ATOMIC_RELAXED) != before)
            return {};
        return copy;
    }

private:
    gv_frame_ring_header* FHeader = nullptr;
    size_t FSize = 0;
};

// The mean difference per channel, in per cent, between a ring's picture and the engine's render
// of the same frame on black: composited on black by the painter or by the arithmetic, one
// picture, rounding apart.
double PercentApartOnBlack(const QByteArray& Ring, const QImage& OnBlack)
{
    if (Ring.size() != OnBlack.sizeInBytes())
        return 100;
    const QImage published(reinterpret_cast<const uchar*>(Ring.constData()), OnBlack.width(),
        OnBlack.height(), QImage::Format_ARGB32_Premultiplied);
    const QImage a = published.convertToFormat(QImage::Format_RGB32);
    const QImage b = OnBlack.convertToFormat(QImage::Format_RGB32);
    qint64 difference = 0;
    for (qsizetype i = 0; i < a.sizeInBytes(); ++i)
        difference += std::abs(int(a.constBits()[i]) - int(b.constBits()[i]));
    return 100.0 * double(difference) / double(a.sizeInBytes()) / 255.0;
}

} // namespace

TEST(FrameRing, AReaderNeverKeepsAHalfWrittenFrame)
{
    TgvFrameRingWriter writer;
    const QString name = QStringLiteral("/gvtallis-test-%1-torn").arg(getpid());
    ASSERT_TRUE(writer.Open(name, 256, 128, 50));
    TReader reader(name);
    ASSERT_TRUE(reader.Valid());
    std::atomic<bool> stop { false };
    std::thread publisher([&] {
        QImage picture(256, 128, QImage::Format_ARGB32_Premultiplied);
        for (quint64 frame = 0; !stop; ++frame) {
            // Every byte of a frame holds the same value: a torn copy mixes two.
            std::memset(picture.bits(), int(frame % 251), size_t(picture.sizeInBytes()));
            writer.Publish(picture, frame);
        }
    });
    int clean = 0;
    int torn = 0;
    QDeadlineTimer deadline(60000);
    while (clean < 2000 && !deadline.hasExpired()) {
        const QByteArray frame = reader.Newest();
        if (frame.isEmpty())
            continue;
        ++clean;
        torn += frame.count(frame.at(0)) != frame.size();
    }
    stop = true;
    publisher.join();
    EXPECT_GT(clean, 0);
    EXPECT_EQ(torn, 0);
}

TEST(FrameRing, RefusesImpossibleHeaders)
{
    gv_frame_ring_header good {};
    good.Magic = GV_FRAME_RING_MAGIC;
    good.Version = GV_FRAME_RING_VERSION;
    good.Width = 64;
    good.Height = 32;
    good.Stride = 256;
    good.SlotCount = GV_FRAME_RING_SLOTS;
    good.SlotOffset = sizeof(good);
    good.SlotSize = sizeof(gv_frame_slot_header) + 256 * 32;
    const uint64_t size = gv_frame_ring_object_size(64, 32);
    const char* why = nullptr;
    ASSERT_TRUE(gv_frame_ring_header_valid(&good, size, &why));
    struct TCase {
        const char* What;
        std::function<void(gv_frame_ring_header&)> Damage;
        uint64_t Size;
    };
    const TCase cases[] = {
        { "magic", [](gv_frame_ring_header& H) { H.Magic = 0x12345678; }, size },
        { "version", [](gv_frame_ring_header& H) { H.Version = 99; }, size },
        { "stride", [](gv_frame_ring_header& H) { H.Stride = 100; }, size },
        { "width", [](gv_frame_ring_header& H) { H.Width = 100000; }, size },
        { "slots", [](gv_frame_ring_header& H) { H.SlotCount = 1000; }, size },
        { "short object", [](gv_frame_ring_header&) {}, size - 1 },
        { "slot size", [](gv_frame_ring_header& H) { H.SlotSize = 16; }, size },
    };
    for (const TCase& test : cases) {
        gv_frame_ring_header damaged = good;
        test.Damage(damaged);
        EXPECT_FALSE(gv_frame_ring_header_valid(&damaged, test.Size, &why)) << test.What;
    }
}

TEST(SharedFrameOutput, RendersForAReaderAndPublishesOnlyChangedPictures)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.UseDemoEngine(false));
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    TgvSharedFrameOutput* output = static_cast<TgvEngine*>(engine.get())->SharedOutput();
    ASSERT_TRUE(output);
    const QString program = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    ASSERT_EQ(output->RingNames().value(0), program);
    EXPECT_TRUE(
        output->RingNames().contains(TgvSharedFrameOutput::RingName(folder.Path(), QStringLiteral("Bug"))));
    const gvPtr<IgvEngineControl> control = engine->QueryControl();

    control->AdvanceFrames(5);
    output->WaitIdle();
    EXPECT_EQ(output->PublishedCount(), 0u) << "rendered with nobody reading";

    TReader reader(program);
    ASSERT_TRUE(reader.Valid());
    reader.Beat();
    control->AdvanceFrames(3);
    output->WaitIdle();
    EXPECT_EQ(output->PublishedCount(), 1u) << "an empty program is one picture, however many frames";
    const QByteArray empty = reader.Newest();
    ASSERT_FALSE(empty.isEmpty());
    EXPECT_EQ(empty.count('\0'), empty.size()) << "nothing on air is fully transparent";

    gvPtr<IgvScene> scene = NewScene(engine, QStringLiteral("Bug"));
    gvPtr<IgvAnimController> in;
    ASSERT_TRUE(scene->GetAnimation(QStringLiteral("In"), in));
    in->SetPosition(in->GetLength());
    scene->SetOnline(scene->GetOutput(), scene->GetLayer(), true, 0);
    reader.Beat();
    control->AdvanceFrames(1);
    output->WaitIdle();
    EXPECT_EQ(output->PublishedCount(), 2u);
    // What the ring holds is the engine's own picture, with its key.
    const QImage onBlack = control->RenderOutput(1920, 1080);
    const QByteArray newest = reader.Newest();
    ASSERT_EQ(newest.size(), onBlack.sizeInBytes());
    const QImage published(
        reinterpret_cast<const uchar*>(newest.constData()), 1920, 1080, QImage::Format_ARGB32_Premultiplied);
    EXPECT_LT(PercentApartOnBlack(newest, onBlack), 0.01) << "mean difference over 0.01 %";
    EXPECT_EQ(qAlpha(published.pixel(1640, 70)), 255) << "the bug's LIVE box is in the picture";
    EXPECT_EQ(qAlpha(published.pixel(960, 540)), 0) << "outside the graphic is transparent";
}

// The worker paints its snapshots while the main thread paints the same scenes (as the output
// window does): texts, pictures, a roll's clip and a reveal's clip midway, every frame new.
TEST(SharedFrameOutput, WorkerPaintsSnapshotsWhileTheMainThreadRenders)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.UseDemoEngine(false));
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    TgvSharedFrameOutput* output = static_cast<TgvEngine*>(engine.get())->SharedOutput();
    ASSERT_TRUE(output);
    const gvPtr<IgvEngineControl> control = engine->QueryControl();
    TReader reader(TgvSharedFrameOutput::RingName(folder.Path(), QString()));
    ASSERT_TRUE(reader.Valid());
    std::vector<gvPtr<IgvScene>> scenes;
    for (const QString& name : { QStringLiteral("LowerThird"), QStringLiteral("Roll") }) {
        gvPtr<IgvScene> scene = NewScene(engine, name);
        gvPtr<IgvAnimController> in;
        ASSERT_TRUE(scene->GetAnimation(QStringLiteral("In"), in));
        in->PlayRange(0, in->GetLength(), true);
        scene->SetOnline(scene->GetOutput(), scene->GetLayer(), true, 0);
        scenes.push_back(scene);
    }
    quint64 before = output->PublishedCount();
    for (int frame = 0; frame < 30; ++frame) {
        reader.Beat();
        control->AdvanceFrames(1);
        // Not waiting for the worker: both paint at once.
        EXPECT_FALSE(control->RenderOutput(1920, 1080).isNull());
    }
    output->WaitIdle();
    EXPECT_GT(output->PublishedCount(), before) << "the moving scenes were published";

    // Midway through the lower third's "In", its name tab is revealed only in part.
    gvPtr<IgvAnimController> in;
    ASSERT_TRUE(scenes[0]->GetAnimation(QStringLiteral("In"), in));
    in->SetPosition(7);
    gvPtr<IgvAnimController> rollIn;
    ASSERT_TRUE(scenes[1]->GetAnimation(QStringLiteral("In"), rollIn));
    rollIn->SetPosition(rollIn->GetLength());
    before = output->PublishedCount();
    reader.Beat();
    control->AdvanceFrames(1);
    output->WaitIdle();
    ASSERT_GT(output->PublishedCount(), before);
    const QByteArray newest = reader.Newest();
    ASSERT_EQ(newest.size(), qsizetype(1920) * 1080 * 4);
    const QImage published(
        reinterpret_cast<const uchar*>(newest.constData()), 1920, 1080, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(published.pixel(320, 760)), 255) << "the revealed part of the name tab";
    EXPECT_EQ(qAlpha(published.pixel(1080, 760)), 0) << "the part the reveal still clips";
    EXPECT_LT(PercentApartOnBlack(newest, control->RenderOutput(1920, 1080)), 1.0)
        << "the worker's picture is the engine's own";
}

TEST(SharedFrameOutput, TwoProgramsNameTheirRingsApart)
{
    gvtest::TempAppFolder first;
    gvtest::TempAppFolder second;
    EXPECT_NE(TgvSharedFrameOutput::RingName(first.Path(), QString()),
        TgvSharedFrameOutput::RingName(second.Path(), QString()));
    // A path with a trailing slash or through a link names the same program.
    const QString link = QDir(second.Path()).filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(first.Path(), link));
    EXPECT_EQ(TgvSharedFrameOutput::RingName(first.Path(), QString()),
        TgvSharedFrameOutput::RingName(link, QString()));
    EXPECT_EQ(TgvSharedFrameOutput::RingName(first.Path(), QString()),
        TgvSharedFrameOutput::RingName(first.Path() + QStringLiteral("//"), QString()));
    EXPECT_NE(TgvSharedFrameOutput::RingName(first.Path(), QStringLiteral("Bug")),
        TgvSharedFrameOutput::RingName(first.Path(), QStringLiteral("Crawl")));
}

TEST(SharedFrameOutput, RemovesOnlyTheRingsOfKilledPrograms)
{
    // A process that has ended: its pid names no one any more.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted(30000));
    const quint32 deadPid = quint32(ended.processId());
    ASSERT_TRUE(ended.waitForFinished(30000));

    TgvFrameRingWriter killed;
    TgvFrameRingWriter running;
    const QString killedName = QStringLiteral("/gvtallis-test-%1-killed").arg(getpid());
    const QString runningName = QStringLiteral("/gvtallis-test-%1-running").arg(getpid());
    ASSERT_TRUE(killed.Open(killedName, 64, 32, 50));
    ASSERT_TRUE(running.Open(runningName, 64, 32, 50));
    {
        TReader ring(killedName);
        ASSERT_TRUE(ring.Valid());
        // As a program killed a while ago left it: another pid, an old beat.
        ring.Header()->WriterPid = deadPid;
        ring.Header()->WriterBeatNs = 1;
    }
    {
        // A running program whose main thread hangs: old beat, but its process is there.
        TReader ring(runningName);
        ring.Header()->WriterBeatNs = 1;
    }
    EXPECT_GE(TgvSharedFrameOutput::RemoveDeadRings(), 1);
    EXPECT_FALSE(TReader(killedName).Valid());
    EXPECT_TRUE(TReader(runningName).Valid());
}
