// Every item's texts checked against its source's scene on the checker's thread, and the
// source's policies applied by the choice of the next item and at take time.
#include "content/TItemFit.h"
#include "content/gsEvents.h"
#include "engine/TFitService.h"
#include "tests/engine/PlaybackFixture.h"
#include "tests/support/DemoPosts.h"
#include "tests/support/WaitUntil.h"

#include <QRegularExpression>
#include <QThread>

using namespace gvtest;

class FitCheck : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        Service = std::make_unique<TFitService>(
            *Host->ItemGates(), Host->EngineLink(), Host->DataSourceManager(), Host->PlaylistManager());
    }
    void TearDown() override
    {
        Service.reset();
        PlaybackFixture::TearDown();
    }

    TPlaylist* MakePosts(int Style, const QList<std::pair<QString, QString>>& Posts)
    {
        TPlaylist* playlist = MakePlaylist(Style, {});
        for (const auto& [id, text] : Posts) {
            TContentItem* item = MakeItem(id);
            item->GetField(QStringLiteral("text"))->SetValue(text);
            playlist->Add(item);
        }
        return playlist;
    }

    // Waits until every item of Source carries the answer for its current state.
    bool Checked(TBaseDataSource& Source)
    {
        return gvtest::WaitUntil([this, &Source] {
            for (int i = 0; i < Source.Count(); ++i)
                if (!Service->IsCurrent(Source, *Source.ByIndex(i)))
                    return false;
            return true;
        });
    }

    static QString Hint(const TContentItem* Item) { return Item->Fit()->Problems().join(QLatin1Char('|')); }

    std::unique_ptr<TFitService> Service;
};

TEST_F(FitCheck, AShortPostFitsTheLowerThirdAndALongOneOverflowsIt)
{
    TPlaylist* posts = MakePosts(LowerThird, { { "short", kShortPost }, { "long", kLongPost } });
    ASSERT_TRUE(Checked(*posts));
    const TContentItem* shortPost = posts->ByID("short");
    const TContentItem* longPost = posts->ByID("long");
    EXPECT_EQ(shortPost->Fit()->State, fitFits);
    EXPECT_EQ(Hint(shortPost), QString());
    EXPECT_EQ(longPost->Fit()->State, fitProblem);
    EXPECT_TRUE(longPost->Fit()->Overflows());
    EXPECT_TRUE(Hint(longPost).contains(QRegularExpression("^text needs [5-9] lines, the box holds 4$")))
        << qPrintable(Hint(longPost));
    // The box that overflows, in the engine's frame, for the preview's outline.
    const auto overflowing = std::find_if(longPost->Fit()->Fields.begin(), longPost->Fit()->Fields.end(),
        [](const TFieldFit& Field) { return !Field.Fits; });
    ASSERT_NE(overflowing, longPost->Fit()->Fields.end());
    EXPECT_EQ(overflowing->Object, QStringLiteral("text1A"));
    EXPECT_EQ(overflowing->Box, QRectF(392, 844, 870, 138));
    EXPECT_EQ(longPost->Fit()->FrameSize, QSizeF(1920, 1080));
}

TEST_F(FitCheck, AutoplaySkipsAPostThatDoesNotFitUnderSkipAndTheOperatorStillTakesIt)
{
    TPlaylist* posts
        = MakePosts(LowerThird, { { "a", kShortPost }, { "long", kLongPost }, { "c", kShortPost } });
    posts->Config().FitPolicy = fpSkipAutomatic;
    ASSERT_TRUE(Checked(*posts));
    posts->SetNextItem(posts->ByID("a"));

    QStringList aired;
    for (int step = 0; step < 2; ++step) {
        ASSERT_TRUE(posts->PlayNextItem(TTake { TTakeKind::AutoPlay }, false));
        aired << posts->LastOnAirItem()->ID();
        posts->ChooseNextItem();
    }
    EXPECT_EQ(aired, QStringList({ "a", "c" }));
    EXPECT_EQ(posts->ByID("long")->PlayCount(), 0);
    // A GPI take is refused at take time too.
    EXPECT_FALSE(Service->FitRefusal(*posts, *posts->ByID("long"), TTake { TTakeKind::GPI, 1, 2 }).isEmpty());
    EXPECT_TRUE(posts->PlayAndCueNext(posts->ByID("long"), TTake()));
    EXPECT_EQ(Text(LowerThird, "text1A"), kLongPost);

    // Refused, even the operator cannot take it; "air anyway" takes it by autoplay.
    posts->Config().FitPolicy = fpRefuse;
    EXPECT_FALSE(posts->PlayAndCueNext(posts->ByID("long"), TTake()));
    posts->Config().FitPolicy = fpAirAnyway;
    posts->SetNextItem(posts->ByID("long"));
    ASSERT_TRUE(posts->PlayNextItem(TTake { TTakeKind::AutoPlay }, false));
    EXPECT_EQ(posts->LastOnAirItem()->ID(), QStringLiteral("long"));
}

TEST_F(FitCheck, ACharacterWithoutAGlyphIsNamedAndLeftOutOfWhatAirsUnderRemove)
{
    TPlaylist* posts = MakePosts(LowerThird, { { "emoji", kEmojiPost } });
    // A source stored before the glyph policy keeps every character.
    posts->Config().GlyphPolicy = gpKeep;
    posts->SyncEvent(evSourceSetupChanged, nullptr);
    ASSERT_TRUE(Checked(*posts));
    TContentItem* item = posts->ByID("emoji");
    EXPECT_EQ(Hint(item), QStringLiteral("no glyph for U+1F9D1"));
    EXPECT_FALSE(item->Fit()->RemoveMissingGlyphs);

    posts->Config().GlyphPolicy = gpRemoveAtTake;
    posts->SyncEvent(evSourceSetupChanged, nullptr);
    ASSERT_TRUE(Checked(*posts));
    ASSERT_TRUE(item->Fit()->RemoveMissingGlyphs);
    ASSERT_TRUE(posts->PlayAndCueNext(item, TTake()));
    EXPECT_EQ(Text(LowerThird, "text1A"), QStringLiteral("Best seat in the house see you all next year"));
    EXPECT_EQ(item->GetFieldValue(fnText), kEmojiPost);
    const TOnAirRecord* record = Host->PlaybackManager()->OnAir(SceneAt(LowerThird));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Text, QStringLiteral("Best seat in the house see you all next year"));
    EXPECT_EQ(record->Note, QStringLiteral("left out without a glyph: U+1F9D1"));
}

TEST_F(FitCheck, AnEditedTextAndAChangedSceneAreCheckedAgain)
{
    TPlaylist* posts = MakePosts(LowerThird, { { "p", kShortPost } });
    ASSERT_TRUE(Checked(*posts));
    TContentItem* item = posts->ByID("p");
    ASSERT_EQ(item->Fit()->State, fitFits);

    // Two edits in a row: the answer to the first is stale when it comes and is dropped.
    item->GetField(QStringLiteral("text"))->SetValue(kShortPost + QStringLiteral(" Again."));
    posts->NotifyItemChanged(item);
    item->GetField(QStringLiteral("text"))->SetValue(kLongPost);
    posts->NotifyItemChanged(item);
    ASSERT_TRUE(Checked(*posts));
    EXPECT_EQ(item->Fit()->State, fitProblem);
    EXPECT_EQ(item->Fit()->Fields.front().Scene, QStringLiteral("LowerThird"));

    // The roll draws the text in its member scene, whose box is smaller still.
    posts->SetStyle(Roll);
    ASSERT_TRUE(Checked(*posts));
    ASSERT_FALSE(item->Fit()->Fields.empty());
    EXPECT_EQ(item->Fit()->Fields.front().Scene, QStringLiteral("RollPost"));
    EXPECT_TRUE(item->Fit()->Overflows());
    // A crawl's boxes follow their texts.
    posts->SetStyle(Crawl);
    ASSERT_TRUE(Checked(*posts));
    EXPECT_EQ(item->Fit()->State, fitFits);
    EXPECT_EQ(item->Fit()->Fields.front().Scene, QStringLiteral("CrawlPost"));
}

TEST_F(FitCheck, TheCheckRunsOnItsOwnThread)
{
    TPlaylist* posts = MakePosts(LowerThird, { { "p", kShortPost } });
    // The measure is asked on the checker's thread only.
    QThread* asked = nullptr;
    struct TThreadSpy : TgvObject<IgvTextMeasure> {
        gvPtr<IgvTextMeasure> Inner;
        QThread** Asked;
        bool MeasureText(const QString& S, const QString& O, const QString& T, TgvTextFit& F) override
        {
            *Asked = QThread::currentThread();
            return Inner->MeasureText(S, O, T, F);
        }
        QSizeF GetFrameSize() override { return Inner->GetFrameSize(); }
    };
    gvPtr<TThreadSpy> spy(new TThreadSpy);
    spy->Inner = Service->Measure();
    spy->Asked = &asked;
    TFitChecker checker(spy);
    std::vector<TFitAnswer> received;
    checker.SetOnAnswers([&received](std::vector<TFitAnswer>& Answers) {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        received.insert(received.end(), Answers.begin(), Answers.end());
    });
    TFitJob job = Service->JobFor(*posts, QStringLiteral("text"), kLongPost);
    checker.Submit({ job });
    ASSERT_TRUE(gvtest::WaitUntil([&received] { return !received.empty(); }));
    ASSERT_TRUE(asked);
    EXPECT_NE(asked, qApp->thread());
    EXPECT_EQ(asked->objectName(), QStringLiteral("FitChecker"));
    EXPECT_EQ(received.front().Fit->Key, job.Key);
    EXPECT_TRUE(received.front().Fit->Overflows());
}

class FitCheckWithoutMeasure : public FitCheck {
protected:
    void SetUp() override
    {
        // An engine that has no project cannot measure.
        Home.WriteFile(
            "Engine/Engine.ini", QByteArrayLiteral("Project=nothing.xml\nClock=false\nVersion=1.0.1\n"));
        Host = std::make_unique<gvtest::TTestHost>();
        Service = std::make_unique<TFitService>(
            *Host->ItemGates(), Host->EngineLink(), Host->DataSourceManager(), Host->PlaylistManager());
    }
};

TEST_F(FitCheckWithoutMeasure, EveryItemIsUnknownAndAirsWhateverThePolicy)
{
    auto* playlist = new TPlaylist(Host->PlaylistManager());
    Host->PlaylistManager()->Add(playlist);
    playlist->Add(MakeItem("p"));
    playlist->Config().FitPolicy = fpRefuse;
    ASSERT_TRUE(Checked(*playlist));
    EXPECT_EQ(playlist->ByID("p")->Fit()->State, fitUnknown);
    EXPECT_TRUE(TFitService::FitRefusal(*playlist, *playlist->ByID("p"), TTake()).isEmpty());
}
