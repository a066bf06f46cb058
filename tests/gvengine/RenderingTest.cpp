#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/TempAppFolder.h"

using namespace gvenginetest;

namespace {

// Areas of the lower third at half size.
const QRect kText1A(196, 422, 435, 69);
const QPoint kAvatarCentre(125, 425);

class LowerThirdRendering : public ::testing::Test {
protected:
    void SetUp() override
    {
        Scene = NewScene(Engine, "LowerThird");
        gvPtr<IgvAnimController> in;
        ASSERT_TRUE(Scene->GetAnimation(QStringLiteral("In"), in));
        in->SetPosition(in->GetLength());
        ASSERT_TRUE(Scene->GetObject(QStringLiteral("avatar1A"), Avatar));
        ASSERT_TRUE(Scene->GetObject(QStringLiteral("text1A"), Text));
    }

    // A picture file of one colour in the test's folder.
    QString SolidPicture(const QString& Name, QColor Colour)
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Colour);
        const QString path = Folder.FilePath(Name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    gvtest::TempAppFolder Folder;
    gvPtr<IgvEngine> Engine = CreateEngine();
    gvPtr<IgvScene> Scene;
    gvPtr<IgvSceneObject> Avatar;
    gvPtr<IgvSceneObject> Text;
};

} // namespace

TEST_F(LowerThirdRendering, TextChangesShowInPixels)
{
    const QImage before = Render(Scene);
    ASSERT_TRUE(Text->QueryText());
    EXPECT_FALSE(Avatar->QueryText());
    const QString original = Text->QueryText()->ReadText();
    Text->QueryText()->WriteText(QStringLiteral("A different post"));
    EXPECT_EQ(Text->QueryText()->ReadText(), "A different post");
    const QImage changed = Render(Scene);
    EXPECT_GT(DifferentPixels(before, changed, kText1A), 200);
    // Only the text area changed, and writing the old text back restores every pixel.
    EXPECT_EQ(DifferentPixels(before, changed, QRect(0, 0, 190, 540)), 0);
    Text->QueryText()->WriteText(original);
    EXPECT_EQ(Render(Scene), before);
    // A very long text stays inside its box (wrapped, cut with an ellipsis).
    Text->QueryText()->WriteText(QString(QStringLiteral("word ")).repeated(400));
    EXPECT_EQ(DifferentPixels(before, Render(Scene), QRect(0, 500, 960, 40)), 0);
}

TEST_F(LowerThirdRendering, VisibilityAndTexturesShowInPixels)
{
    gvPtr<IgvMaterial> material;
    gvPtr<IgvTextureShader> texture;
    ASSERT_TRUE(Avatar->GetObjectMaterial(0, material));
    ASSERT_TRUE(material->GetShader(QStringLiteral("Texture"), texture));

    ASSERT_TRUE(texture->LoadFile(SolidPicture("red.png", Qt::red)));
    EXPECT_EQ(Render(Scene).pixel(kAvatarCentre), qRgb(255, 0, 0));

    Avatar->SetVisible(false);
    EXPECT_FALSE(Avatar->GetVisible());
    const QImage hidden = Render(Scene);
    EXPECT_NE(hidden.pixel(kAvatarCentre), qRgb(255, 0, 0));
    Avatar->SetVisible(true);

    // A missing file leaves an empty texture: nothing is drawn, nothing breaks.
    EXPECT_FALSE(texture->LoadFile(Folder.FilePath("missing.png")));
    EXPECT_EQ(texture->GetFileName(), "");
    EXPECT_EQ(Render(Scene), hidden);

    // Another material on the object.
    gvPtr<IgvMaterial> green;
    gvPtr<IgvTextureShader> greenTexture;
    Engine->NewMaterial(green);
    green->SetName(QStringLiteral("green"));
    EXPECT_TRUE(Engine->MaterialExists(QStringLiteral("green")));
    EXPECT_FALSE(green->AddShader(QStringLiteral("Phong"), 0, greenTexture));
    ASSERT_TRUE(green->AddShader(QStringLiteral("Texture2D"), 0, greenTexture));
    EXPECT_FALSE(green->AddShader(QStringLiteral("Texture2D"), 0, greenTexture));
    ASSERT_TRUE(green->GetShader(QStringLiteral("Texture"), greenTexture));
    ASSERT_TRUE(greenTexture->LoadFile(SolidPicture("green.png", Qt::green)));
    ASSERT_TRUE(Avatar->SetObjectMaterial(0, green));
    EXPECT_FALSE(Text->SetObjectMaterial(0, green));
    EXPECT_EQ(Render(Scene).pixel(kAvatarCentre), qRgb(0, 255, 0));

    // Materials are the engine's: a texture change shows in every instance using the material.
    gvPtr<IgvScene> other = NewScene(Engine, "LowerThird");
    gvPtr<IgvAnimController> in;
    other->GetAnimation(QStringLiteral("In"), in);
    in->SetPosition(in->GetLength());
    ASSERT_TRUE(Engine->GetMaterial(QStringLiteral("avatar1A"), material));
    ASSERT_TRUE(material->GetShader(QStringLiteral("Texture"), texture));
    ASSERT_TRUE(texture->LoadFile(SolidPicture("blue.png", Qt::blue)));
    EXPECT_EQ(Render(other).pixel(kAvatarCentre), qRgb(0, 0, 255));
    EXPECT_EQ(Render(Scene).pixel(kAvatarCentre), qRgb(0, 255, 0));
}

TEST_F(LowerThirdRendering, AnimationPositionShapesTheFrame)
{
    gvPtr<IgvAnimController> in;
    ASSERT_TRUE(Scene->GetAnimation(QStringLiteral("In"), in));
    const QImage end = Render(Scene);
    in->SetPosition(0);
    const QImage start = Render(Scene);
    // At frame 0 of "In" nothing of the lower third shows yet.
    QImage black(start.size(), start.format());
    black.fill(Qt::black);
    EXPECT_EQ(DifferentPixels(start, black, start.rect()), 0);
    EXPECT_EQ(start.pixel(kAvatarCentre), qRgb(0, 0, 0));
    EXPECT_NE(end.pixel(kAvatarCentre), qRgb(0, 0, 0));
    // "Out" at its end, played after "In", wins: everything is gone again.
    gvPtr<IgvAnimController> out;
    ASSERT_TRUE(Scene->GetAnimation(QStringLiteral("Out"), out));
    in->SetPosition(in->GetLength());
    out->SetPosition(out->GetLength());
    EXPECT_EQ(Render(Scene).pixel(kAvatarCentre), qRgb(0, 0, 0));
}

TEST(Rendering, RenderFrameSizesAndRowOrder)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    gvPtr<IgvImage> image;
    for (auto [w, h] :
        { std::pair { 0, -10 }, std::pair { 10, 0 }, std::pair { -5, -5 }, std::pair { 9000, -10 } }) {
        EXPECT_FALSE(scene->RenderFrame(0, w, h, image, false, false)) << w << "x" << h;
        EXPECT_FALSE(image);
    }
    gvPtr<IgvImage> down, up;
    ASSERT_TRUE(scene->RenderFrame(0, 192, -108, down, true, false));
    ASSERT_TRUE(scene->RenderFrame(0, 192, 108, up, true, false));
    const QImage d = TgvTools().ImageToPicture(down);
    EXPECT_EQ(d.size(), QSize(192, 108));
    EXPECT_EQ(d, TgvTools().ImageToPicture(up).mirrored());
    // Alpha keeps the empty top of the frame transparent.
    EXPECT_EQ(qAlpha(d.pixel(5, 5)), 0);
    EXPECT_TRUE(TgvTools().ImageToPicture(nullptr).isNull());
}

TEST(Rendering, ProgramOutputComposesOnlineScenesByLayer)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvScene> full = NewScene(engine, "FullScreen"); // layer 10
    gvPtr<IgvScene> lower = NewScene(engine, "LowerThird"); // layer 20
    const QPoint avatar(250, 850);
    const QPoint backdrop(1800, 500);
    const QImage empty = control->RenderOutput(1920, 1080);
    EXPECT_EQ(empty.pixel(avatar), qRgb(0, 0, 0));

    full->GetSceneDirector()->SetPosition(50);
    ASSERT_TRUE(lower->SetOnline(lower->GetOutput(), lower->GetLayer(), true, 0));
    ASSERT_TRUE(full->SetOnline(full->GetOutput(), full->GetLayer(), true, 0));
    EXPECT_TRUE(lower->IsOnline() && full->IsOnline());
    const QImage both = control->RenderOutput(1920, 1080);
    // The lower third (higher layer) covers the full-screen backdrop, which fills the rest.
    EXPECT_EQ(both.pixel(avatar), control->RenderOutput(1920, 1080).pixel(avatar));
    gvPtr<IgvImage> alone;
    lower->RenderFrame(0, 1920, -1080, alone, false, false);
    EXPECT_EQ(both.pixel(avatar), TgvTools().ImageToPicture(alone).pixel(avatar));
    EXPECT_NE(both.pixel(backdrop), qRgb(0, 0, 0));

    ASSERT_TRUE(full->SetOnline(0, 30, true, 0)); // now above the lower third
    EXPECT_EQ(full->GetLayer(), 30);
    EXPECT_NE(control->RenderOutput(1920, 1080).pixel(avatar), both.pixel(avatar));

    ASSERT_TRUE(full->SetOffline(0));
    ASSERT_TRUE(lower->SetOffline(0));
    EXPECT_FALSE(full->IsOnline());
    EXPECT_TRUE(lower->SetOffline(0)); // already off: nothing to do
    EXPECT_EQ(control->RenderOutput(1920, 1080), empty);
}

TEST(Rendering, MixedOnlineAndOfflineTakeTheirFrames)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvScene> lower = NewScene(engine, "LowerThird");
    const QPoint panel(800, 900);
    lower->SetOnline(0, 20, true, 0);
    const QRgb full = control->RenderOutput(1920, 1080).pixel(panel);
    lower->SetOffline(0);

    lower->SetOnline(0, 20, true, 10);
    control->AdvanceFrames(5);
    const QRgb half = control->RenderOutput(1920, 1080).pixel(panel);
    EXPECT_LT(qBlue(half), qBlue(full));
    EXPECT_GT(qBlue(half), 0);
    control->AdvanceFrames(5);
    EXPECT_EQ(control->RenderOutput(1920, 1080).pixel(panel), full);

    lower->SetOffline(4);
    control->AdvanceFrames(3);
    EXPECT_TRUE(lower->IsOnline());
    control->AdvanceFrames(1);
    EXPECT_FALSE(lower->IsOnline());
}

// The poll's bars: a bar's length follows its "percent" text, a row without an option is not drawn.
TEST(PollRendering, BarsFollowTheirPercentAndRowsWithoutAnOptionStayHidden)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> scene = NewScene(engine, "Poll");
    gvPtr<IgvAnimController> in;
    ASSERT_TRUE(scene->GetAnimation(QStringLiteral("In"), in));
    in->SetPosition(in->GetLength());
    const auto set = [&](const char* Object, const char* Value) {
        gvPtr<IgvSceneObject> object;
        ASSERT_TRUE(scene->GetObject(QString::fromLatin1(Object), object));
        object->QueryText()->WriteText(QString::fromLatin1(Value));
    };
    // Bar 1 spans x 260..1360 at y 390..438 of the frame: half of that here.
    const QPoint quarter(130 + 138, 207), threeQuarters(130 + 412, 207);
    const QPoint row2(130 + 275, 207 + 75);
    set("option1A", "Red");
    set("option2A", "");
    const struct {
        const char* Percent;
        bool QuarterFilled;
        bool ThreeQuartersFilled;
    } cases[] = { { "0", false, false }, { "50", true, false }, { "100", true, true }, { "250", true, true },
        { "not a number", false, false } };
    set("percent1A", "100");
    const QImage full = Render(scene);
    set("percent1A", "0");
    const QImage empty = Render(scene);
    ASSERT_NE(full.pixel(quarter), empty.pixel(quarter));
    for (const auto& c : cases) {
        set("percent1A", c.Percent);
        const QImage image = Render(scene);
        EXPECT_EQ(image.pixel(quarter), (c.QuarterFilled ? full : empty).pixel(quarter)) << c.Percent;
        EXPECT_EQ(image.pixel(threeQuarters), (c.ThreeQuartersFilled ? full : empty).pixel(threeQuarters))
            << c.Percent;
    }
    const QImage withoutRow2 = Render(scene);
    set("option2A", "Blue");
    EXPECT_NE(Render(scene).pixel(row2), withoutRow2.pixel(row2))
        << "the second row's track shows with its option";
}
