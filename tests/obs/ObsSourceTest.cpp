// The gvTallis source in a real OBS Studio: what OBS shows of the engine's output, and how the
// source lives through programs that die, restart, share the computer or leave damage behind.
#include "gvengine/TgvSharedFrameOutput.h"
#include "tests/obs/DemoPlay.h"
#include "tests/obs/FrameRingPeek.h"
#include "tests/obs/ObsStudio.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <tuple>

using namespace obstest;

namespace {

constexpr int FrameTimeoutMs = 60000;
const QString SourceKind = QStringLiteral("gvtallis_program");

// The largest of the four channels' mean absolute difference, as a share of full scale; both
// pictures premultiplied ARGB of one size.
double MeanAbsDiff(const QImage& A, const QImage& B)
{
    if (A.isNull() || A.size() != B.size())
        return 1.0;
    const QImage a = A.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = B.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sums[4] = { 0, 0, 0, 0 };
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const uchar*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const uchar*>(b.constScanLine(y));
        for (int x = 0; x < a.width() * 4; ++x)
            sums[x % 4] += std::abs(int(pa[x]) - int(pb[x]));
    }
    const double pixels = double(a.width()) * a.height();
    return std::max({ sums[0], sums[1], sums[2], sums[3] }) / pixels / 255.0;
}

// Pixels whose alpha is above zero.
int CoveredPixels(const QImage& Picture)
{
    const QImage argb = Picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0;
    return count;
}

// Pixels transparent in Reference that are not transparent in Picture.
int AlphaLeaks(const QImage& Picture, const QImage& Reference)
{
    const QImage argb = Picture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(Reference.pixel(x, y)) == 0 && qAlpha(argb.pixel(x, y)) != 0;
    return count;
}

// A gvTallis engine in a process of its own, showing one demo scene.
class TPublisher {
public:
    TPublisher(const QString& Folder, const QString& Scene)
    {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        DieWithTheTest(FProcess);
        FProcess.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--publish"), Folder, Scene });
        FProcess.waitForStarted(30000);
        while (!FOutput.contains("ready") && FProcess.waitForReadyRead(30000))
            FOutput += FProcess.readAllStandardOutput();
    }
    ~TPublisher() { Kill(); }
    bool Ready() const { return FOutput.contains("ready"); }
    void Kill()
    {
        FProcess.kill();
        FProcess.waitForFinished(30000);
    }

private:
    QProcess FProcess;
    QByteArray FOutput;
};

class ObsSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SharedObs().StartError().isEmpty())
            GTEST_SKIP() << "OBS Studio cannot start on this machine: "
                         << qPrintable(SharedObs().StartError());
    }
    void TearDown() override
    {
        for (const QString& name : std::as_const(FSources))
            SharedObs().Obs().Call(QStringLiteral("RemoveInput"), { { QStringLiteral("inputName"), name } });
    }

    // Adds a gvTallis source to OBS's program scene.
    void AddSource(const QString& Name, const QString& Folder, const QString& Scene = QString())
    {
        TObsConnection& obs = SharedObs().Obs();
        const TObsAnswer program = obs.Call(QStringLiteral("GetCurrentProgramScene"));
        ASSERT_TRUE(program.Ok) << qPrintable(program.Comment);
        const QJsonObject settings { { QStringLiteral("folder"), Folder },
            { QStringLiteral("scene"), Scene } };
        const TObsAnswer created = obs.Call(QStringLiteral("CreateInput"),
            { { QStringLiteral("sceneName"), program.Data.value(QStringLiteral("currentProgramSceneName")) },
                { QStringLiteral("inputName"), Name }, { QStringLiteral("inputKind"), SourceKind },
                { QStringLiteral("inputSettings"), settings },
                { QStringLiteral("sceneItemEnabled"), true } });
        ASSERT_TRUE(created.Ok) << qPrintable(created.Comment);
        FSources << Name;
    }
    QImage Screenshot(const QString& Source) { return SharedObs().Obs().Screenshot(Source); }
    // Waits until OBS's picture of Source satisfies Condition; the last picture.
    QImage WaitForPicture(const QString& Source, const std::function<bool(const QImage&)>& Condition)
    {
        QImage picture;
        gvtest::WaitUntil(
            [&] {
                picture = Screenshot(Source);
                return !picture.isNull() && Condition(picture);
            },
            FrameTimeoutMs);
        return picture;
    }
    static bool OBSStillAnswers() { return SharedObs().Obs().Call(QStringLiteral("GetVersion")).Ok; }
    static int LogLines(const QString& Text) { return int(SharedObs().LogText().count(Text)); }

    QStringList FSources;
};

} // namespace

TEST_F(ObsSource, ShowsEveryDemoSceneAsTheEngineRendersItWithItsKey)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.UseDemoEngine(false));
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    const gvPtr<IgvEngineControl> control = engine->QueryControl();
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    AddSource(QStringLiteral("gvTallis fidelity"), folder.Path());
    ASSERT_TRUE(gvtest::WaitUntil([&] { return RingHasReader(ring); }, FrameTimeoutMs))
        << "the source never polled " << qPrintable(ring);

    for (const QString& name : { QStringLiteral("LowerThird"), QStringLiteral("FullScreen"),
             QStringLiteral("Crawl"), QStringLiteral("Roll"), QStringLiteral("Bug") }) {
        SCOPED_TRACE(qPrintable(name));
        gvPtr<IgvScene> scene = PlayToEndOfIn(engine, name);
        ASSERT_TRUE(scene);
        control->AdvanceFrames(1);
        // The engine's own render of that frame, on black, and what it published with its key.
        const QImage onBlack = control->RenderOutput(1920, 1080);
        QImage published;
        ASSERT_TRUE(gvtest::WaitUntil(
            [&] {
                published = PeekNewestFrame(ring);
                // Composited on black by the painter or by the arithmetic: rounding apart, one picture.
                return MeanAbsDiff(published.convertToFormat(QImage::Format_RGB32), onBlack) < 0.005;
            },
            FrameTimeoutMs))
            << "the ring never carried the engine's picture";
        const QImage shown = WaitForPicture(QStringLiteral("gvTallis fidelity"),
            [&](const QImage& P) { return MeanAbsDiff(P, published) <= 0.01; });
        const double difference = MeanAbsDiff(shown, published);
        std::printf("fidelity %s: mean abs difference %.3f %%\n", qPrintable(name), difference * 100);
        EXPECT_LE(difference, 0.01);
        EXPECT_GT(CoveredPixels(shown), 1000);
        EXPECT_EQ(AlphaLeaks(shown, published), 0) << "OBS shows something outside the graphic";
        scene->SetOffline(0);
    }
    control->AdvanceFrames(1);
    const QImage empty = WaitForPicture(
        QStringLiteral("gvTallis fidelity"), [](const QImage& P) { return CoveredPixels(P) == 0; });
    EXPECT_EQ(CoveredPixels(empty), 0) << "the empty program is not transparent";
}

TEST_F(ObsSource, GoesTransparentWhenTheProgramIsKilledAndShowsItAgainWhenItRestarts)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.UseDemoEngine(true));
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    const QString source = QStringLiteral("gvTallis restarted");
    auto publisher = std::make_unique<TPublisher>(folder.Path(), QStringLiteral("LowerThird"));
    ASSERT_TRUE(publisher->Ready());
    AddSource(source, folder.Path());
    EXPECT_GT(
        CoveredPixels(WaitForPicture(source, [](const QImage& P) { return CoveredPixels(P) > 1000; })), 1000);

    publisher->Kill();
    EXPECT_EQ(
        CoveredPixels(WaitForPicture(source, [](const QImage& P) { return CoveredPixels(P) == 0; })), 0);
    const QString gone = QStringLiteral("no gvTallis publishes on ") + ring;
    ASSERT_TRUE(gvtest::WaitUntil([&] { return LogLines(gone) > 0; }, FrameTimeoutMs));
    // OBS renders many frames meanwhile; the log tells it once.
    WaitForPicture(source, [](const QImage& P) { return CoveredPixels(P) == 0; });
    EXPECT_EQ(LogLines(gone), 1);

    publisher = std::make_unique<TPublisher>(folder.Path(), QStringLiteral("LowerThird"));
    ASSERT_TRUE(publisher->Ready());
    const QImage again = WaitForPicture(source, [](const QImage& P) { return CoveredPixels(P) > 1000; });
    EXPECT_GT(CoveredPixels(again), 1000);
    EXPECT_LE(MeanAbsDiff(again, PeekNewestFrame(ring)), 0.01);
}

TEST_F(ObsSource, ShowsEachOfTwoProgramsInItsOwnSource)
{
    gvtest::TempAppFolder first;
    gvtest::TempAppFolder second;
    ASSERT_TRUE(first.UseDemoEngine(true));
    ASSERT_TRUE(second.UseDemoEngine(true));
    TPublisher lowerThird(first.Path(), QStringLiteral("LowerThird"));
    TPublisher bug(second.Path(), QStringLiteral("Bug"));
    ASSERT_TRUE(lowerThird.Ready() && bug.Ready());
    AddSource(QStringLiteral("gvTallis first"), first.Path());
    AddSource(QStringLiteral("gvTallis second"), second.Path());
    const QString firstRing = TgvSharedFrameOutput::RingName(first.Path(), QString());
    const QString secondRing = TgvSharedFrameOutput::RingName(second.Path(), QString());
    ASSERT_NE(firstRing, secondRing);

    for (const auto& [source, own, other] :
        { std::tuple { QStringLiteral("gvTallis first"), firstRing, secondRing },
            std::tuple { QStringLiteral("gvTallis second"), secondRing, firstRing } }) {
        SCOPED_TRACE(qPrintable(source));
        const QImage shown = WaitForPicture(source, [&](const QImage& P) {
            return CoveredPixels(P) > 1000 && MeanAbsDiff(P, PeekNewestFrame(own)) <= 0.01;
        });
        EXPECT_LE(MeanAbsDiff(shown, PeekNewestFrame(own)), 0.01);
        EXPECT_GT(MeanAbsDiff(shown, PeekNewestFrame(other)), 0.01);
    }
}

TEST_F(ObsSource, ShowsOneSceneAloneWhenAskedFor)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.UseDemoEngine(false));
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    const gvPtr<IgvEngineControl> control = engine->QueryControl();
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QStringLiteral("Bug"));
    AddSource(QStringLiteral("gvTallis bug alone"), folder.Path(), QStringLiteral("Bug"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return RingHasReader(ring); }, FrameTimeoutMs));
    gvPtr<IgvScene> lowerThird = PlayToEndOfIn(engine, QStringLiteral("LowerThird"));
    gvPtr<IgvScene> bug = PlayToEndOfIn(engine, QStringLiteral("Bug"));
    ASSERT_TRUE(lowerThird && bug);
    control->AdvanceFrames(1);
    // The bug alone is the bug's own render, without the lower third beneath it.
    gvPtr<IgvImage> alone;
    ASSERT_TRUE(bug->RenderFrame(bug->GetSceneDirector()->GetPosition(), 1920, -1080, alone, true, false));
    const QImage bugAlone = TgvTools().ImageToPicture(alone);
    const QImage shown = WaitForPicture(QStringLiteral("gvTallis bug alone"), [&](const QImage& P) {
        return CoveredPixels(P) > 100 && MeanAbsDiff(P, PeekNewestFrame(ring)) <= 0.01;
    });
    EXPECT_LE(MeanAbsDiff(PeekNewestFrame(ring), bugAlone), 0.005);
    EXPECT_LE(MeanAbsDiff(shown, PeekNewestFrame(ring)), 0.01);
    EXPECT_LT(CoveredPixels(shown), CoveredPixels(control->RenderOutput(1920, 1080)) / 4);
}

TEST_F(ObsSource, RefusesADamagedRingAndSaysSoOnce)
{
    gvtest::TempAppFolder folder;
    const QString ring = TgvSharedFrameOutput::RingName(folder.Path(), QString());
    ASSERT_TRUE(WriteDamagedRing(ring));
    AddSource(QStringLiteral("gvTallis damaged"), folder.Path());
    const QString refusal = QStringLiteral("refuses the frame ring ") + ring;
    ASSERT_TRUE(gvtest::WaitUntil([&] { return LogLines(refusal) > 0; }, FrameTimeoutMs));
    const QImage shown
        = WaitForPicture(QStringLiteral("gvTallis damaged"), [](const QImage&) { return true; });
    EXPECT_EQ(CoveredPixels(shown), 0);
    EXPECT_TRUE(OBSStillAnswers());
    EXPECT_EQ(LogLines(refusal), 1);
    shm_unlink(ring.toLocal8Bit().constData());
}

TEST_F(ObsSource, AWrongPasswordIsSaidInWords)
{
    TObsConnection wrong(SharedObs().Port(), SharedObs().Password() + QStringLiteral("x"));
    EXPECT_FALSE(wrong.Identified());
    EXPECT_EQ(wrong.Error(), QStringLiteral("OBS refused the password"));
}
