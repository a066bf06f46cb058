// The program output page in headless chromium against the running program: it draws what the
// engine renders, frame for frame, follows takes, joins animations in their middle, comes back
// after a restart and admits only the output key.
#include "api/output/TOutputService.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/HeadlessBrowser.h"
#include "tests/control/OutputCompare.h"

#include <QJsonArray>

using namespace controltest;

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

} // namespace

class OutputPage : public ControlFixture {
protected:
    static void SetUpTestSuite() { Browser = std::make_unique<THeadlessBrowser>(Width, Height); }
    static void TearDownTestSuite() { Browser.reset(); }
    void SetUp() override
    {
        ControlFixture::SetUp();
        OutputKey = TAccessToken::Generate();
        TAccessToken::Store(OutputKey, Settings.OutputKeyHash, Settings.OutputKeySalt);
        QString error;
        ASSERT_TRUE(Control->Start(Settings, error)) << error.toStdString();
    }

    gvPtr<IgvScene> Scene(const QString& Name)
    {
        gvPtr<IgvScene> scene;
        Host->EngineLink()->Project()->GetSceneByName(Name, scene, true);
        return scene;
    }
    QJsonObject Described()
    {
        return QJsonDocument::fromJson(
            Host->EngineLink()->Engine()->QueryOutputDescription()->DescribeOutput())
            .object();
    }
    // Opens the page and waits until it shows the engine's current frame with every picture.
    bool Open(const QString& Query) { return Open(Query, KeyFragment()); }
    bool Open(const QString& Query, const QString& Fragment)
    {
        // The viewport of a browser source: the frame's size, whatever the window's frame takes.
        Browser->Command("Emulation.setDeviceMetricsOverride",
            { { "width", Width }, { "height", Height }, { "deviceScaleFactor", 1 }, { "mobile", false } });
        Browser->Navigate(QStringLiteral("http://127.0.0.1:%1/output%2%3").arg(Port()).arg(Query, Fragment));
        return Browser->WaitFor("window.gvOutput && gvOutput.connected");
    }
    bool ShowsEngineFrame()
    {
        const qint64 frame = Control->Output().LastFrameSent();
        return Browser->WaitFor(
            QStringLiteral("gvOutput.drawnFrame === %1 && gvOutput.pending === 0").arg(frame));
    }
    QImage PageImage()
    {
        // Wait for the pictures a frame asked for to be drawn too.
        Browser->Evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))");
        return QImage::fromData(Browser->Screenshot()).convertToFormat(QImage::Format_ARGB32);
    }

    QString KeyFragment() const { return QStringLiteral("#key=") + OutputKey; }

    QString OutputKey;
    static std::unique_ptr<THeadlessBrowser> Browser;
};

std::unique_ptr<THeadlessBrowser> OutputPage::Browser;

TEST_F(OutputPage, DrawsEachDemoSceneAsTheEngineRendersIt)
{
    ASSERT_TRUE(Browser->Ready()) << "chromium did not start";
    ASSERT_TRUE(Open("?background=black"));
    for (const TOutputCase& test : OutputCases()) {
        SCOPED_TRACE(test.Label.toStdString());
        gvPtr<IgvScene> scene = Scene(test.Scene);
        ASSERT_TRUE(scene);
        test.Play(*this->Host->EngineLink(), scene, Clock);
        ASSERT_EQ(Described().value("scenes").toArray().size(), 1) << "one scene on air";
        ASSERT_TRUE(ShowsEngineFrame());
        const QImage page = PageImage();
        ASSERT_EQ(page.size(), QSize(Width, Height));
        const QImage engine = Clock->RenderOutput(Width, Height);
        const TOutputDifference difference = CompareOutput(page, engine);
        if (const QByteArray folder = qgetenv("GV_OUTPUT_DIFF_DIR"); !folder.isEmpty()) {
            const QString name = QString(test.Label).replace(' ', '_');
            page.save(QString::fromLocal8Bit(folder) + "/" + name + "_page.png");
            engine.save(QString::fromLocal8Bit(folder) + "/" + name + "_engine.png");
        }
        RecordProperty(test.Label.toStdString(), difference.Text().toStdString());
        // Antialiasing of glyph edges and curves differs between the two renderers; the share of
        // clearly different pixels stays small when every box, line and picture sits right.
        EXPECT_LT(difference.MeanAbsolute, 3.0) << difference.Text().toStdString();
        EXPECT_LT(difference.ShareOver16, 0.04) << difference.Text().toStdString();
        scene->SetOffline(0);
        Advance(1);
    }
}
