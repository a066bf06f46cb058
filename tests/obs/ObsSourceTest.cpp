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
