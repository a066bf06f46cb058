#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/TempAppFolder.h"

using namespace gvenginetest;

TEST(ProjectLoading, DemoProjectOffersItsScenesAndTheirParts)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvProject> project;
    ASSERT_TRUE(engine->GetProject(0, project));
    EXPECT_FALSE(engine->GetProject(1, project));
    ASSERT_TRUE(engine->GetProject(0, project));

    QStringList content;
    QStringList names;
    for (int i = 0; i < project->GetSceneCount(); ++i) {
        gvPtr<IgvScene> scene;
        ASSERT_TRUE(project->GetSceneByIndex(i, scene, false));
        names << scene->GetName();
        gvPtr<IgvMetadata> metadata;
        if (scene->GetMetadata(metadata) && metadata->FindValue(QStringLiteral("gvtallis")))
            content << scene->GetName();
    }
    EXPECT_EQ(names,
        QStringList({ "LowerThird", "FullScreen", "Crawl", "Roll", "CrawlPost", "RollPost", "Poll", "Bug" }));
    EXPECT_EQ(content, QStringList({ "LowerThird", "FullScreen", "Crawl", "Roll", "Poll" }));

    gvPtr<IgvScene> lower = NewScene(engine, "LowerThird");
    for (const char* name : { "text1A", "text1B", "name1A", "name1B", "screenname1A", "screenname1B",
             "avatar1A", "avatar1B", "attachment1A", "attachment1B" })
        EXPECT_TRUE(lower->ObjectExists(QLatin1String(name))) << name;
    for (const char* name : { "In", "Change", "Out" })
        EXPECT_TRUE(lower->AnimationExists(QLatin1String(name))) << name;
    gvPtr<IgvSceneObject> avatar;
    gvPtr<IgvMaterial> material;
    ASSERT_TRUE(lower->GetObject(QStringLiteral("avatar1A"), avatar));
    EXPECT_EQ(avatar->GetTypeName(), "Image");
    ASSERT_TRUE(avatar->GetObjectMaterial(0, material));
    EXPECT_EQ(material->GetName(), "avatar1A");
    gvPtr<IgvTextureShader> texture;
    ASSERT_TRUE(material->GetShader(QStringLiteral("Texture"), texture));
    EXPECT_TRUE(texture->GetFileName().endsWith("Pictures/avatar1.png"));
    EXPECT_FALSE(lower->QueryGroup());

    // The director of the full-screen scene: metadata ranges and the "In" child of its block.
    gvPtr<IgvScene> full = NewScene(engine, "FullScreen");
    gvPtr<IgvMetadata> metadata;
    ASSERT_TRUE(full->GetMetadata(metadata));
    EXPECT_TRUE(metadata->HasKey(QStringLiteral("SceneDirector"), true));
    EXPECT_FALSE(metadata->HasKey(QStringLiteral("scenedirector"), true));
    EXPECT_TRUE(metadata->HasKey(QStringLiteral("scenedirector"), false));
    EXPECT_EQ(metadata->GetValue(QStringLiteral("InEnd"))->GetInteger(0), 50);
    EXPECT_FALSE(metadata->GetValue(QStringLiteral("inend")));
    gvPtr<IgvDirectorBlock> block;
    gvPtr<IgvDirectorBlock> in;
    ASSERT_EQ(full->GetSceneDirector()->GetBlockCount(), 1);
    ASSERT_TRUE(full->GetSceneDirector()->GetBlock(0, block));
    ASSERT_TRUE(block->GetChild(QStringLiteral("In"), in));
    EXPECT_EQ(in->GetStart() + in->GetDuration(), 50);
    EXPECT_FALSE(block->GetChild(QStringLiteral("Out"), in));

    gvPtr<IgvSceneGroup> crawl = NewScene(engine, "Crawl")->QueryGroup();
    gvPtr<IgvSceneGroup> roll = NewScene(engine, "Roll")->QueryGroup();
    ASSERT_TRUE(crawl && roll);
    EXPECT_EQ(crawl->GetGroupKind(), gvGroupCrawl);
    EXPECT_EQ(roll->GetGroupKind(), gvGroupRoll);
    gvPtr<IgvScene> member;
    ASSERT_EQ(crawl->GetMemberCount(), 1);
    ASSERT_TRUE(crawl->GetMember(0, member));
    EXPECT_EQ(member->GetName(), "CrawlPost");
    EXPECT_FALSE(crawl->GetMember(1, member));
}

TEST(ProjectLoading, SharedAndNewInstances)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvProject> project;
    ASSERT_TRUE(engine->GetProject(0, project));
    gvPtr<IgvScene> a, b, c, d;
    ASSERT_TRUE(project->GetSceneByIndex(0, a, false));
    ASSERT_TRUE(project->GetSceneByIndex(0, b, false));
    EXPECT_TRUE(a == b);
    ASSERT_TRUE(project->GetSceneByName(QStringLiteral("LowerThird"), c, true));
    ASSERT_TRUE(project->GetSceneByName(QStringLiteral("LowerThird"), d, true));
    EXPECT_FALSE(c == d);
    EXPECT_FALSE(c == a);
    EXPECT_FALSE(project->GetSceneByName(QStringLiteral("lowerthird"), c, true));
    EXPECT_FALSE(c);
    EXPECT_FALSE(project->GetSceneByIndex(project->GetSceneCount(), c, false));
}

TEST(ProjectLoading, BrokenProjectGivesAnEngineWithoutProject)
{
    const QByteArray scene = R"(<Scene name="S"><Rect name="r" box="0,0,10,10"/>)";
    const struct {
        const char* Case;
        QByteArray Content; // empty: no file at all
        const char* Reason;
    } cases[] = {
        { "missing file", QByteArray(), "cannot open" },
        { "not XML", "this is not xml <<<", "line" },
        { "cut short", "<gvProject><Scene name=\"S\">", "line" },
        { "wrong root", "<Project/>", "<gvProject>" },
        { "unknown element", "<gvProject><Layer/></gvProject>", "unknown element" },
        { "bad box", "<gvProject><Scene name=\"S\"><Rect name=\"r\" box=\"1,2,3\"/></Scene></gvProject>",
            "box" },
        { "track on unknown object",
            "<gvProject>" + scene
                + R"(<Animation name="In" length="5"><Track objects="nope" property="x"><Key frame="0" value="1"/></Track></Animation></Scene></gvProject>)",
            "nope" },
        { "keys out of order",
            "<gvProject>" + scene
                + R"(<Animation name="In" length="5"><Track objects="r" property="x"><Key frame="3"/><Key frame="1"/></Track></Animation></Scene></gvProject>)",
            "rising" },
        { "group without run",
            R"(<gvProject><Scene name="G"><Group kind="crawl"><Member scene="S"/></Group></Scene></gvProject>)",
            "Run" },
        { "member missing",
            R"(<gvProject><Scene name="G"><Run name="run" box="0,0,100,50"/><Group kind="roll"><Member scene="Nobody"/></Group></Scene></gvProject>)",
            "Nobody" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        gvtest::TempAppFolder folder;
        if (!c.Content.isEmpty()) {
            ASSERT_TRUE(folder.WriteFile("Engine/Project.xml", c.Content));
        }
        gvPtr<IgvEngine> engine = CreateEngine(folder.FilePath("Engine/Project.xml"));
        ASSERT_TRUE(engine);
        gvPtr<IgvProject> project;
        EXPECT_FALSE(engine->GetProject(0, project));
        EXPECT_FALSE(project);
        const QString error = engine->QueryControl()->GetLoadError();
        EXPECT_TRUE(error.contains(folder.FilePath("Engine/Project.xml"))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << qPrintable(error);
        // Still an engine: it ticks, renders an empty output and raises GPI inputs.
        engine->QueryControl()->AdvanceFrames(3);
        EXPECT_EQ(engine->QueryControl()->RenderOutput(64, 36).pixel(10, 10), qRgb(0, 0, 0));
        gvPtr<TRecordingSink> sink(new TRecordingSink);
        EXPECT_GT(engine->Advise(DIID_IgvEngineEvents, sink), 0);
        engine->QueryControl()->RaiseGPI(0, 0, true);
        EXPECT_EQ(sink->Events.size(), 1u);
    }
}

TEST(ProjectLoading, SettingsComeFromTheApplicationFolder)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(
        folder.WriteFile("Engine/Project.xml", R"(<gvProject name="Home"><Scene name="Only"/></gvProject>)"));
    {
        gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
        gvPtr<IgvProject> project;
        ASSERT_TRUE(engine->GetProject(0, project));
        EXPECT_EQ(project->GetName(), "Home");
        EXPECT_EQ(engine->QueryControl()->GetProjectFile(), folder.FilePath("Engine/Project.xml"));
        EXPECT_TRUE(engine->QueryControl()->ClockRunning());
    }
    ASSERT_TRUE(folder.WriteFile("Other/Design.xml", R"(<gvProject name="Other"/>)"));
    ASSERT_TRUE(
        folder.WriteFile("Engine/Engine.ini", "Project=Other/Design.xml\nVersion=7.3.12\nClock=false\n"));
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.Path()));
    gvPtr<IgvProject> project;
    ASSERT_TRUE(engine->GetProject(0, project));
    EXPECT_EQ(project->GetName(), "Other");
    EXPECT_FALSE(engine->QueryControl()->ClockRunning());
    int major = 0, minor = 0, build = 0;
    QString text;
    ASSERT_TRUE(engine->GetVersion(major, minor, build, text));
    EXPECT_EQ(std::tuple(major, minor, build), std::tuple(7, 3, 12));
    EXPECT_EQ(text, "7.3 build 12");
}
