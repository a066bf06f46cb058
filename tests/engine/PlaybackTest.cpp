#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "engine/TContentSceneGroup.h"
#include "feeds/TImageCache.h"
#include "tests/engine/PlaybackFixture.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>

TEST_F(PlaybackFixture, DemoProjectGivesTheContentScenesInOrder)
{
    TSceneList* list = Host->PlaybackManager()->SceneList();
    ASSERT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Scenes(LowerThird)->SceneName(), "LowerThird");
    EXPECT_FALSE(list->Scenes(LowerThird)->UseSceneDirector());
    EXPECT_EQ(list->Scenes(FullScreen)->SceneName(), "FullScreen");
    EXPECT_TRUE(list->Scenes(FullScreen)->UseSceneDirector());
    EXPECT_EQ(list->Scenes(FullScreen)->OutStart(), 50);
    EXPECT_EQ(list->Scenes(Crawl)->SceneName(), "Crawl (Crawl)");
    EXPECT_EQ(list->Scenes(Roll)->SceneName(), "Roll (Roll)");
    EXPECT_TRUE(list->Scenes(Roll)->IsGroup());
    EXPECT_EQ(list->Scenes(4)->SceneName(), "Poll");
    EXPECT_EQ(list->Scenes(5), nullptr);
}

TEST_F(PlaybackFixture, AutoplayStepsPlayInChangeChangeAndOutIntoTheLowerThird)
{
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b", "c" });
    playlist->Config().AutoFloat = true;
    playlist->Config().AnimateOut = true;
    TContentItem* a = playlist->ByID("a");
    TContentItem* b = playlist->ByID("b");
    TContentItem* c = playlist->ByID("c");
    const gvPtr<IgvScene> scene = SceneAt(LowerThird)->Scene();
    Host->PlaybackManager()->SetTickSource([] { return quint32(777); });

    ASSERT_TRUE(playlist->OnSceneShowEvent(nullptr)); // one autoplay step: play, then choose
    EXPECT_TRUE(scene->IsOnline());
    EXPECT_EQ(a->Status(), csOnAir);
    EXPECT_EQ(a->PlayCount(), 1);
    EXPECT_EQ(a->LastPlayedTicks(), 777u);
    EXPECT_TRUE(a->Floated());
    EXPECT_EQ(playlist->NextItem(), b);
    EXPECT_EQ(b->Status(), csCued);
    EXPECT_EQ(Text(LowerThird, "text1A"), "Post a");
    Advance(30);

    ASSERT_TRUE(playlist->OnSceneShowEvent(nullptr));
    EXPECT_EQ(Text(LowerThird, "text1A"), "Post b");
    EXPECT_EQ(Text(LowerThird, "text1B"), "Post a") << "B keeps what A showed";
    EXPECT_EQ(a->Status(), csIdle);
    EXPECT_EQ(b->Status(), csOnAir);
    Advance(24);

    ASSERT_TRUE(playlist->OnSceneShowEvent(nullptr));
    EXPECT_EQ(Text(LowerThird, "name1A"), "Name c");
    EXPECT_EQ(playlist->NextItem(), nullptr) << "every item is floated now";
    Advance(24);

    EXPECT_FALSE(playlist->OnSceneShowEvent(nullptr)) << "nothing left: the scene animates out";
    EXPECT_EQ(c->Status(), csIdle);
    EXPECT_EQ(playlist->LastOnAirItem(), nullptr);
    EXPECT_TRUE(scene->IsOnline()) << "the out animation is still running";
    Advance(25);
    EXPECT_FALSE(scene->IsOnline()) << "the end of \"Out\" takes the scene off air";
}

TEST_F(PlaybackFixture, AutoplayTimerRunsStepsOnTheMainThread)
{
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b" });
    playlist->Config().AutoPlayTime = 0.2f;
    playlist->SetAutoPlay(true);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return playlist->ByID("b")->Status() == csOnAir; }, 20000));
    playlist->SetAutoPlay(false);
    EXPECT_EQ(playlist->ByID("a")->PlayCount(), 1);
}

TEST_F(PlaybackFixture, RepeatedAutoplayOnLeavesTheRunningTimerAlone)
{
    // A bouncing "AutoPlay On" input switches autoplay on again every 50 ms, well within the period.
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b" });
    playlist->Config().AutoPlayTime = 1.0f;
    playlist->SetAutoPlay(true);
    const bool played = gvtest::WaitUntil(
        [&] {
            playlist->SetAutoPlay(true);
            gvtest::SpinFor(50);
            return playlist->ByID("a")->PlayCount() > 0;
        },
        6000);
    playlist->SetAutoPlay(false);
    EXPECT_TRUE(played) << "the first step comes one period after autoplay was first switched on";
}

TEST_F(PlaybackFixture, SceneDirectorRangesPlayInAndReverseOut)
{
    TPlaylist* playlist = MakePlaylist(FullScreen, { "a" });
    const gvPtr<IgvScene> scene = SceneAt(FullScreen)->Scene();
    ASSERT_TRUE(playlist->PlayAndCueNext(playlist->NextItem()));
    EXPECT_TRUE(scene->IsOnline());
    EXPECT_EQ(Text(FullScreen, "text1A"), "Post a");
    Advance(60);
    EXPECT_EQ(SceneAt(FullScreen)->SceneDirector()->GetPosition(), 50.0);

    playlist->TakeOut();
    EXPECT_TRUE(scene->IsOnline());
    Advance(70);
    EXPECT_FALSE(scene->IsOnline()) << "the director stopped exactly at OutEnd";
    EXPECT_EQ(playlist->NextItem(), playlist->ByID("a")) << "a lone item is cued again after it played";
    EXPECT_EQ(playlist->ByID("a")->Status(), csCued);
}

TEST_F(PlaybackFixture, CrawlCyclesMoreThanEightItemsThroughItsRing)
{
    QStringList ids;
    for (int i = 0; i < 12; ++i)
        ids << QString("p%1").arg(i);
    TPlaylist* playlist = MakePlaylist(Crawl, ids);
    auto* group = static_cast<TContentSceneGroup*>(SceneAt(Crawl));
    EXPECT_FALSE(playlist->PlayItem({ playlist->NextItem() })) << "a group only starts";
    EXPECT_TRUE(group->Scene()->IsOnline());
    EXPECT_TRUE(group->IsPlaying());

    // Run the crawl until set 0 shows its second item: the ninth appended set reuses it.
    TContentItem* firstInSetZero = group->SceneSet(0)->Item();
    ASSERT_NE(firstInSetZero, nullptr);
    int finished = 0;
    for (int frame = 0; frame < 60000 && group->SceneSet(0)->Item() == firstInSetZero; frame += 10)
        Advance(10);
    EXPECT_NE(group->SceneSet(0)->Item(), firstInSetZero);
    for (int i = 0; i < playlist->Count(); ++i) {
        TContentItem* item = playlist->ByIndex(i);
        EXPECT_GE(item->PlayCount(), i < 8 ? 1 : 0) << item->ID().toStdString();
        if (item->PlayCount() > 0 && item->Status() == csIdle)
            ++finished;
    }
    EXPECT_GT(finished, 0) << "items that left the crawl are reported finished";

    playlist->TakeOut();
    for (int frame = 0; frame < 2000 && group->Scene()->IsOnline(); frame += 10)
        Advance(10);
    EXPECT_FALSE(group->Scene()->IsOnline());
    EXPECT_EQ(group->SceneSetsInGroup(), 0);
}

// Without the scenes forgetting freed items, the crawl would touch them when their sets leave
// the air or are reset (AddressSanitizer reports a use after free).
TEST_F(PlaybackFixture, ClearingASourceWhoseItemsWaitInACrawlLeavesNoDanglingItem)
{
    TPlaylist* playlist = MakePlaylist(Crawl, { "x1", "x2", "x3", "x4" });
    auto* group = static_cast<TContentSceneGroup*>(SceneAt(Crawl));
    playlist->PlayItem({ playlist->NextItem() });
    Advance(200);
    ASSERT_GT(group->SceneSetsInGroup(), 0);
    playlist->ClearItems();
    for (int i = 0; i < TContentSceneGroup::SetCount; ++i)
        EXPECT_EQ(group->SceneSet(i)->Item(), nullptr);
    Advance(3000);
    playlist->TakeOut();
    Advance(200);
    // Deleting the playlist itself also unhooks it from the group.
    playlist->Add(MakeItem("y"));
    playlist->PlayItem({ playlist->NextItem() });
    Host->PlaylistManager()->Delete(playlist);
    Advance(3000);
    EXPECT_EQ(group->CallbackOwner(), nullptr);
}

TEST_F(PlaybackFixture, PreviewRendersTheItemOnACopyAndLeavesTheOnAirSceneAlone)
{
    TPlaylist* playlist = MakePlaylist(LowerThird, { "a", "b" });
    playlist->PlayAndCueNext(playlist->ByID("a"));
    Advance(30);
    const QImage before = Host->EngineLink()->Engine()->QueryControl()->RenderOutput(640, 360);

    const QImage preview
        = Host->PlaybackManager()->GetPreview({ playlist->ByID("b") }, SceneAt(LowerThird), 640, 360);
    ASSERT_FALSE(preview.isNull());
    EXPECT_EQ(preview.size(), QSize(640, 360));
    int lit = 0;
    for (int y = 280; y < 360; y += 4)
        for (int x = 0; x < 640; x += 4)
            lit += qAlpha(preview.pixel(x, y)) > 0;
    EXPECT_GT(lit, 50) << "the lower third is drawn in the preview";

    EXPECT_EQ(Text(LowerThird, "text1A"), "Post a");
    EXPECT_EQ(Host->EngineLink()->Engine()->QueryControl()->RenderOutput(640, 360), before);
    EXPECT_TRUE(Host->PlaybackManager()->GetPreview({}, SceneAt(LowerThird), 640, 360).isNull());
}

TEST_F(PlaybackFixture, GpiRulesMatchBoardAndPinFromOneAndActInOrder)
{
    TDataSourceManager* manager = Host->DataSourceManager();
    auto* source = manager->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
    manager->AddDataSource(source);
    auto* other = manager->Factories()->ByUID(FourCCToUID("WAYI"))->CreateDataSource();
    manager->AddDataSource(other);
    const QUuid deleted = QUuid::createUuid();
    const auto rule = [&](TGPIAction Action, int Board, int Pin, const QUuid& Target) {
        auto* item = new TGPIItem;
        item->SetAction(Action);
        item->SetBoard(Board);
        item->SetPin(Pin);
        item->SetDataSource(Target);
        Host->Config()->AddGPIItem(item);
    };
    rule(gaAutoPlayOn, 1, 1, source->GUID());
    rule(gaToggleAutoPlay, 1, 1, source->GUID());
    rule(gaToggleAutoPlay, 2, 3, deleted);
    rule(gaToggleAutoPlay, 2, 3, other->GUID());
    rule(gaToggleAutoPlay, 2, 3, other->GUID());
    rule(gaAutoPlayOn, 2, 4, other->GUID());

    Clock->RaiseGPI(0, 0, true);
    EXPECT_FALSE(source->AutoPlay()) << "on, then toggled off, in table order";
    Clock->RaiseGPI(1, 2, true);
    EXPECT_FALSE(other->AutoPlay()) << "toggled twice; the rule of the deleted source is skipped";
    Clock->RaiseGPI(1, 3, false);
    EXPECT_FALSE(other->AutoPlay()) << "an input going inactive does nothing";
    Clock->RaiseGPI(1, 3, true);
    EXPECT_TRUE(other->AutoPlay());
    other->SetAutoPlay(false);
}

TEST_F(PlaybackFixture, GpiAnimateOnPlaysTheCuedItemAndAnimateOffTakesItOut)
{
    TDataSourceManager* manager = Host->DataSourceManager();
    auto* source = manager->Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
    manager->AddDataSource(source);
    source->SetStyle(LowerThird);
    source->Add(MakeItem("g1"));
    source->Add(MakeItem("g2"));
    for (TGPIAction action : { gaAnimateOn, gaAnimateOff }) {
        auto* item = new TGPIItem;
        item->SetAction(action);
        item->SetBoard(1);
        item->SetPin(action == gaAnimateOn ? 1 : 2);
        item->SetDataSource(source->GUID());
        Host->Config()->AddGPIItem(item);
    }
    Clock->RaiseGPI(0, 0, true);
    EXPECT_EQ(source->ByID("g1")->Status(), csOnAir);
    EXPECT_EQ(source->NextItem(), source->ByID("g2"));
    Advance(30);
    Clock->RaiseGPI(0, 1, true);
    EXPECT_EQ(source->ByID("g1")->Status(), csIdle);
    Advance(25);
    EXPECT_FALSE(SceneAt(LowerThird)->Scene()->IsOnline());
}

TEST_F(PlaybackFixture, VersionCheckAsksOnlyWhenMajorMinorOrBuildDiffer)
{
    QStringList asked;
    bool answer = false;
    const gvtest::TQuestionAnswerer answerer([&](const QString& Text) {
        asked << Text;
        return answer;
    });
    EXPECT_TRUE(Host->EngineLink()->IsVersionMatched());
    StartHost("1.0.2");
    EXPECT_FALSE(Host->EngineLink()->IsVersionMatched());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0],
        "Version mismatch detected, continue?\r\n\r\nGraviel verion: 1.0 build 2\r\n"
        "Graviel Tallis version: 1.0 build 1");
    answer = true;
    EXPECT_TRUE(Host->EngineLink()->IsVersionMatched());
}

TEST_F(PlaybackFixture, ObjectHelpersFallBackForMissingObjects)
{
    TEngineLink* link = Host->EngineLink();
    const gvPtr<IgvScene> scene = SceneAt(LowerThird)->Scene();
    EXPECT_TRUE(link->GetObjectVisible(scene, "nosuchobject"));
    EXPECT_EQ(link->GetText(scene, "nosuchobject"), "");
    link->SetText(scene, "panel", "ignored"); // a Rect is not a text object
    EXPECT_FALSE(link->SetMaterialTexture("avatar1A", Home.FilePath("missing.png"), true));
    EXPECT_FALSE(link->SetMaterialTexture("brandnew", Home.FilePath("missing.png"), false));
    EXPECT_FALSE(link->Engine()->MaterialExists("brandnew"));
    const QString picture = QStringLiteral(GV_DEMO_DIR) + "/Engine/Pictures/avatar2.png";
    EXPECT_TRUE(link->SetMaterialTexture("brandnew", picture, true));
    EXPECT_EQ(link->GetMaterialTexture("brandnew"), picture);
}

namespace {

// Pixels of a pure magenta picture (JPEG blurs the edges a little).
int MagentaPixels(const QImage& Image)
{
    int count = 0;
    for (int y = 0; y < Image.height(); y += 2)
        for (int x = 0; x < Image.width(); x += 2) {
            const QRgb pixel = Image.pixel(x, y);
            count += qAlpha(pixel) > 128 && qRed(pixel) > 200 && qGreen(pixel) < 70 && qBlue(pixel) > 200;
        }
    return count;
}

QByteArray MagentaJpeg()
{
    QImage magenta(64, 64, QImage::Format_RGB32);
    magenta.fill(QColor(255, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    magenta.save(&buffer, "JPG");
    return bytes;
}

} // namespace

TEST_F(PlaybackFixture, AnItemWithoutPicturesOrNameShowsNoneOfAnEarlierItem)
{
    // "p" has a magenta avatar and attachment in the cache; "q" has neither field, nor a name.
    auto* p = MakeItem("p");
    p->AddField("attachment", "http://127.0.0.1/p.jpg", ftImage);
    p->SetAvatarExtension(".jpg");
    p->SetAttachmentExtension(".jpg");
    // The cache empties its folder when its thread starts; the pictures go in after that.
    const QString marker = Host->ImageCache()->Folder() + "/" + TImageCache::MarkerFileName;
    ASSERT_TRUE(gvtest::WaitUntil([&] { return QFileInfo::exists(marker); }));
    for (const char* field : { "avatar", "attachment" }) {
        QFile file(TContentScene::ImageFile(Host->Config()->ImageCacheFolder(), *p, field));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(MagentaJpeg()), MagentaJpeg().size());
    }
    auto* q = new TContentItem;
    q->SetID("q");
    q->AddField("text", "Post q", ftText);

    const auto render = [&](int Scene) {
        gvPtr<IgvImage> image;
        EXPECT_TRUE(
            SceneAt(Scene)->Scene()->RenderFrame(SceneAt(Scene)->InEnd(), 640, -360, image, true, false));
        return Host->EngineLink()->Tools().ImageToPicture(image);
    };
    const auto preview
        = [&](int Scene) { return Host->PlaybackManager()->GetPreview({ q }, SceneAt(Scene), 640, 360); };

    // Another source's item on air in the full screen scene fills the shared picture materials.
    TPlaylist* other = MakePlaylist(FullScreen, {});
    other->Add(p);
    other->PlayAndCueNext(p);
    Advance(60);
    ASSERT_GT(MagentaPixels(render(FullScreen)), 100) << "the check sees the picture when it is there";
    EXPECT_GT(MagentaPixels(Host->PlaybackManager()->GetPreview({ p }, SceneAt(LowerThird), 640, 360)), 20);

    TPlaylist* playlist = MakePlaylist(LowerThird, {});
    playlist->Add(q);
    EXPECT_EQ(MagentaPixels(preview(LowerThird)), 0) << "preview";
    playlist->PlayAndCueNext(q);
    Advance(30);
    EXPECT_EQ(MagentaPixels(render(LowerThird)), 0) << "played in after the other source";
    EXPECT_EQ(Text(LowerThird, "name1A"), "") << "not the design's sample name";

    // The same scene changing from an item with pictures to one without.
    playlist->Add(MakeItem("p2"));
    TContentItem* p2 = playlist->ByID("p2");
    p2->AddField("attachment", "http://127.0.0.1/p.jpg", ftImage);
    p2->SetAvatarExtension(".jpg");
    p2->SetAttachmentExtension(".jpg");
    for (const char* field : { "avatar", "attachment" })
        ASSERT_TRUE(QFile::copy(TContentScene::ImageFile(Host->Config()->ImageCacheFolder(), *p, field),
            TContentScene::ImageFile(Host->Config()->ImageCacheFolder(), *p2, field)));
    playlist->PlayAndCueNext(p2);
    Advance(30);
    ASSERT_GT(MagentaPixels(render(LowerThird)), 100);
    playlist->PlayAndCueNext(q);
    Advance(30);
    EXPECT_EQ(MagentaPixels(render(LowerThird)), 0) << "changed to the item without pictures";
    EXPECT_EQ(Text(LowerThird, "name1A"), "");
    EXPECT_EQ(Text(LowerThird, "name1B"), "Name p2") << "B keeps what A showed";
    EXPECT_EQ(MagentaPixels(preview(LowerThird)), 0) << "preview after the change";
    EXPECT_EQ(MagentaPixels(preview(FullScreen)), 0) << "preview in the other scene";
}

TEST_F(PlaybackFixture, AutoplayWaitsForAPictureStillDownloadingWithoutHoldingTheMainThread)
{
    // Another source's pictures take 600 ms each and are ahead in the download queue, so the
    // played item's own (100 ms) picture is still to come when its step is due.
    gvtest::TestHttpServer server;
    gvtest::TestHttpServer::TRoute slow;
    slow.Body = MagentaJpeg();
    slow.ContentType = "image/jpeg";
    slow.DelayMs = 600;
    server.Serve("/x.jpg", slow);
    server.Serve("/y.jpg", slow);
    slow.DelayMs = 100;
    server.Serve("/a.jpg", slow);
    const auto withAvatar = [&](const QString& ID) {
        auto* item = new TContentItem;
        item->SetID(ID);
        item->AddField("text", "Post " + ID, ftText);
        item->AddField("avatar", server.Url("/" + ID + ".jpg").toString(), ftImage);
        return item;
    };
    TPlaylist* other = MakePlaylist(FullScreen, {});
    other->Add(withAvatar("x"));
    other->Add(withAvatar("y"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return server.RequestCount("/x.jpg") == 1; }));
    TPlaylist* playlist = MakePlaylist(LowerThird, {});
    playlist->Add(withAvatar("a"));
    TContentItem* a = playlist->ByID("a");

    // A 10 ms timer on the main thread: the longest gap between its ticks is the longest stall.
    QElapsedTimer clock;
    qint64 last = 0, longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    playlist->Config().AutoPlayTime = 0.2f;
    clock.start();
    ticker.start();
    playlist->SetAutoPlay(true);
    ASSERT_TRUE(gvtest::WaitUntil([&] { return a->Status() == csOnAir; }));
    gvtest::SpinFor(50); // a stall that ended the wait shows in the next tick
    playlist->SetAutoPlay(false);
    ticker.stop();

    EXPECT_LT(longestGap, 100) << "the main thread stalled for " << longestGap << " ms";
    EXPECT_TRUE(a->IsImageReady());
    Advance(30);
    gvPtr<IgvImage> image;
    ASSERT_TRUE(SceneAt(LowerThird)->Scene()->RenderFrame(0, 640, -360, image, true, false));
    EXPECT_GT(MagentaPixels(Host->EngineLink()->Tools().ImageToPicture(image)), 100)
        << "the avatar is on air";
    // No download may end while the host goes away.
    EXPECT_TRUE(gvtest::WaitUntil([&] { return other->ByID("y")->CachedAvatarStatus() == cisReady; }));
}
