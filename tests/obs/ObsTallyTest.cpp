// The OBS link against a real OBS Studio: which engine scenes OBS's program and preview show,
// in words for the as-run log, a wrong password, and OBS going away. OBS is killed in the last
// test of the program.
#include "obslink/TObsLink.h"
#include "tests/obs/ObsStudio.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/WaitUntil.h"
#include "ui/TObsPage.h"
#include "ui/TProgramStrip.h"

#include <QLabel>
#include <gtest/gtest.h>

using namespace obstest;

namespace {

constexpr int TallyTimeoutMs = 60000;

class ObsTally : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!SharedObs().StartError().isEmpty())
            GTEST_SKIP() << "OBS Studio cannot start on this machine: "
                         << qPrintable(SharedObs().StartError());
    }
    TObsLinkSettings Settings(const QString& Password) const
    {
        TObsLinkSettings settings;
        settings.Enabled = true;
        settings.Port = SharedObs().Port();
        settings.Password = Password;
        return settings;
    }
    void Call(const QString& Type, const QJsonObject& Data = {})
    {
        const TObsAnswer answer = SharedObs().Obs().Call(Type, Data);
        ASSERT_TRUE(answer.Ok) << qPrintable(Type) << ": " << qPrintable(answer.Comment);
    }
    // A new OBS scene holding one gvTallis source of Folder for Scene (empty: the program output).
    void SceneWithSource(const QString& Name, const QString& Folder, const QString& Scene)
    {
        Call(QStringLiteral("CreateScene"), { { QStringLiteral("sceneName"), Name } });
        Call(QStringLiteral("CreateInput"),
            { { QStringLiteral("sceneName"), Name },
                { QStringLiteral("inputName"), Name + QStringLiteral(" source") },
                { QStringLiteral("inputKind"), QStringLiteral("gvtallis_program") },
                { QStringLiteral("inputSettings"),
                    QJsonObject {
                        { QStringLiteral("folder"), Folder }, { QStringLiteral("scene"), Scene } } } });
    }
    bool WaitForTally(const TObsLink& Link, const std::function<bool(const TObsTally&)>& Condition)
    {
        return gvtest::WaitUntil([&] { return Condition(Link.Tally()); }, TallyTimeoutMs);
    }
};

} // namespace

TEST_F(ObsTally, FollowsOBSProgramAndPreviewScenes)
{
    gvtest::TempAppFolder folder;
    gvtest::TempAppFolder otherProgram;
    SceneWithSource(QStringLiteral("Tally output"), folder.Path(), QString());
    SceneWithSource(QStringLiteral("Tally bug"), folder.Path(), QStringLiteral("Bug"));
    SceneWithSource(QStringLiteral("Tally other"), otherProgram.Path(), QString());
    Call(QStringLiteral("SetCurrentProgramScene"),
        { { QStringLiteral("sceneName"), QStringLiteral("Tally output") } });
    TObsLink link(folder.Path());
    link.Apply(Settings(SharedObs().Password()));

    ASSERT_TRUE(WaitForTally(link, [](const TObsTally& T) { return T.ProgramShowsOutput; }))
        << qPrintable(link.Tally().Problem);
    EXPECT_EQ(link.AirWords(QStringLiteral("LowerThird")), "on OBS program");
    EXPECT_EQ(TProgramStrip::ObsTallyText(link.Tally(), link.Enabled(), QStringLiteral("LowerThird")),
        "OBS PROGRAM");

    struct TCase {
        QString ObsScene;
        QString OnProgram;
        QString NotOnProgram;
    };
    for (const TCase& step :
        { TCase { QStringLiteral("Tally bug"), QStringLiteral("Bug"), QStringLiteral("LowerThird") },
            TCase { QStringLiteral("Tally other"), QString(), QStringLiteral("Bug") } }) {
        SCOPED_TRACE(qPrintable(step.ObsScene));
        Call(QStringLiteral("SetCurrentProgramScene"), { { QStringLiteral("sceneName"), step.ObsScene } });
        ASSERT_TRUE(WaitForTally(link, [&](const TObsTally& T) { return T.ProgramScene == step.ObsScene; }));
        EXPECT_FALSE(link.Tally().ProgramShowsOutput);
        if (!step.OnProgram.isEmpty()) {
            EXPECT_EQ(link.Tally().AirWords(step.OnProgram), "on OBS program");
        }
        EXPECT_EQ(link.Tally().AirWords(step.NotOnProgram), "not on OBS program");
    }

    // Hiding the source takes it off OBS's program without a scene change.
    Call(QStringLiteral("SetCurrentProgramScene"),
        { { QStringLiteral("sceneName"), QStringLiteral("Tally bug") } });
    ASSERT_TRUE(WaitForTally(link, [](const TObsTally& T) { return T.OnProgram(QStringLiteral("Bug")); }));
    const TObsAnswer item = SharedObs().Obs().Call(QStringLiteral("GetSceneItemId"),
        { { QStringLiteral("sceneName"), QStringLiteral("Tally bug") },
            { QStringLiteral("sourceName"), QStringLiteral("Tally bug source") } });
    ASSERT_TRUE(item.Ok);
    Call(QStringLiteral("SetSceneItemEnabled"),
        { { QStringLiteral("sceneName"), QStringLiteral("Tally bug") },
            { QStringLiteral("sceneItemId"), item.Data.value(QStringLiteral("sceneItemId")) },
            { QStringLiteral("sceneItemEnabled"), false } });
    EXPECT_TRUE(WaitForTally(link, [](const TObsTally& T) { return !T.OnProgram(QStringLiteral("Bug")); }));

    // In studio mode the preview counts apart from the program.
    Call(QStringLiteral("SetStudioModeEnabled"), { { QStringLiteral("studioModeEnabled"), true } });
    Call(QStringLiteral("SetCurrentPreviewScene"),
        { { QStringLiteral("sceneName"), QStringLiteral("Tally output") } });
    EXPECT_TRUE(WaitForTally(link, [](const TObsTally& T) {
        return T.PreviewShowsOutput && T.OnPreview(QStringLiteral("LowerThird"))
            && !T.OnProgram(QStringLiteral("LowerThird"));
    }));
    Call(QStringLiteral("SetStudioModeEnabled"), { { QStringLiteral("studioModeEnabled"), false } });
    for (const QString& scene :
        { QStringLiteral("Tally output"), QStringLiteral("Tally bug"), QStringLiteral("Tally other") })
        SharedObs().Obs().Call(QStringLiteral("RemoveScene"), { { QStringLiteral("sceneName"), scene } });
}

TEST_F(ObsTally, AWrongPasswordLeavesTheLinkNotConnectedAndSaysWhy)
{
    gvtest::TempAppFolder folder;
    TObsLink link(folder.Path());
    link.Apply(Settings(QStringLiteral("wrong ") + SharedObs().Password()));
    ASSERT_TRUE(WaitForTally(link, [](const TObsTally& T) { return !T.Problem.isEmpty(); }));
    EXPECT_EQ(link.Tally().Problem, "OBS refused the password");
    EXPECT_EQ(link.AirWords(QStringLiteral("LowerThird")), "OBS not connected");
    // The Configure page says it in words.
    TObsPage page(&link);
    EXPECT_EQ(page.lblState()->text(), "Not connected: OBS refused the password");
}

// Last: OBS does not come back for the rest of the program.
TEST_F(ObsTally, SaysNotConnectedWhenOBSDiesAndKeepsTrying)
{
    gvtest::TempAppFolder folder;
    TObsLink link(folder.Path());
    link.Apply(Settings(SharedObs().Password()));
    ASSERT_TRUE(WaitForTally(link, [](const TObsTally& T) { return T.Connected; }));
    SharedObs().Kill();
    ASSERT_TRUE(WaitForTally(link, [](const TObsTally& T) { return !T.Connected; }));
    EXPECT_EQ(link.AirWords(QStringLiteral("LowerThird")), "OBS not connected");
    EXPECT_EQ(TProgramStrip::ObsTallyText(link.Tally(), link.Enabled(), QStringLiteral("LowerThird")),
        "OBS not connected");
    // The retries find nobody and say so.
    EXPECT_TRUE(WaitForTally(link, [](const TObsTally& T) {
        return T.Problem.startsWith(QStringLiteral("OBS is not reachable"));
    })) << qPrintable(link.Tally().Problem);
}
