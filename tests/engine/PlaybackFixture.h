#pragma once
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

#include <memory>

// A whole host over the demo engine project with the engine's clock stopped, so a test moves
// time frame by frame. Scene list: 0 LowerThird, 1 FullScreen (director), 2 Crawl, 3 Roll, 4 Poll.
class PlaybackFixture : public ::testing::Test {
protected:
    enum { LowerThird = 0, FullScreen = 1, Crawl = 2, Roll = 3 };

    void SetUp() override { StartHost("1.0.1"); }
    void TearDown() override { Host.reset(); }

    void StartHost(const QString& EngineVersion)
    {
        Host.reset();
        Home.WriteFile("Engine/Engine.ini",
            QStringLiteral("Project=%1/Engine/Project.xml\nClock=false\nVersion=%2\n")
                .arg(QStringLiteral(GV_DEMO_DIR), EngineVersion)
                .toUtf8());
        Host = std::make_unique<gvtest::TTestHost>();
        Clock = Host->EngineLink()->Engine()->QueryControl();
    }

    void Advance(int Frames) { Clock->AdvanceFrames(Frames); }
    TContentScene* SceneAt(int Index) const { return Host->PlaybackManager()->SceneList()->Scenes(Index); }
    QString Text(int Scene, const QString& Object) const
    {
        return Host->EngineLink()->GetText(SceneAt(Scene)->Scene(), Object);
    }

    // A playlist owned by the playlist manager, playing into Style.
    TPlaylist* MakePlaylist(int Style, const QStringList& Ids)
    {
        auto* playlist = new TPlaylist(Host->PlaylistManager());
        Host->PlaylistManager()->Add(playlist);
        playlist->SetStyle(Style);
        for (const QString& id : Ids)
            playlist->Add(MakeItem(id));
        return playlist;
    }

    static TContentItem* MakeItem(const QString& ID)
    {
        auto* item = new TContentItem;
        item->SetID(ID);
        item->AddField("name", "Name " + ID, ftText);
        item->AddField("screenname", "@" + ID, ftText);
        item->AddField("text", "Post " + ID, ftText);
        item->AddField("avatar", "", ftImage);
        return item;
    }

    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
    gvPtr<IgvEngineControl> Clock;
};
