// The filters of posts: each rule, the global and per-source lists, every checked field, the word
// lists, releasing, the file they live in, and the list of what was dropped.
#include "content/TContentItem.h"
#include "moderation/TFilteredPosts.h"
#include "moderation/TPostFilter.h"
#include "tests/support/TempAppFolder.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Puts posts through TPostFilter::Check(), which answers with the text of a rule that catches the
// post or with an empty string, and then through TFilteredPosts, which lists dropped posts by
// source. Settings go in with SetGlobal() or SetSourceSettings() before a check, and each check is
// told its source and the time. The fixed Now makes ages exact, and the two sources tell a
// source's own settings from the global ones. Files are written to a temporary folder, where the
// tests also edit and damage them.
const QDateTime Now = QDateTime(QDate(2026, 12, 15), QTime(20, 0), Qt::UTC);
const QUuid SourceA = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
const QUuid SourceB = QUuid::fromString(QStringLiteral("{AAAAAAAA-2222-3333-4444-555555555555}"));

// Builds an item that belongs to no source. The text comes first and the extra fields follow in
// the given order, so a field such as repost, reply or posted can set off a rule. Posts share the
// ID "1" unless a test gives another, which matters where posts are released or listed.
std::unique_ptr<TContentItem> Post(const QString& Text,
    std::initializer_list<std::pair<QString, QString>> Fields = {}, const QString& ID = QStringLiteral("1"))
{
    auto item = std::make_unique<TContentItem>();
    item->SetID(ID);
    item->AddField(QStringLiteral("text"), Text, ftText);
    for (const auto& [name, value] : Fields)
        item->AddField(name, value, ftOther);
    return item;
}

class PostFilter : public ::testing::Test {
protected:
    // Declared before the filter, so the folder is there when the filter is constructed and still
    // there when it is destroyed.
    gvtest::TempAppFolder FFolder;
    TPostFilter FFilter;
};

TEST_F(PostFilter, NoFiltersLetEverythingPass)
{
    EXPECT_TRUE(FFilter.Global().IsEmpty());
    EXPECT_EQ(FFilter.Check(*Post(QString()), SourceA, Now), QString());
    // This text would break both the repost and the link rule if they were switched on.
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("RT @x: www.example.org")), SourceA, Now), QString());
}

TEST_F(PostFilter, EachDropRuleNamesItself)
{
    TFilterSettings settings;
    // All rules are on for every case, so a case also fails when another rule than the expected
    // one answers.
    settings.DropReposts = settings.DropReplies = settings.DropLinks = settings.DropWithoutText = true;
    settings.MaxAgeMinutes = 30;
    FFilter.SetGlobal(settings);
    // With Now at 20:00 and a limit of 30 minutes, a post of 19:29 is 31 minutes old and dropped,
    // and one of 19:31 is 29 minutes old and passes. A post without a time has no age to judge.
    // Invisible characters and blanks count as no text, a mention makes a reply only at the start,
    // a mark counts when it is 1 and not when it is 0, and a mail address is not a link.
    struct {
        std::unique_ptr<TContentItem> Item;
        const char* Rule;
    } cases[] = {
        { Post(QString()), "Post without text" },
        { Post(QStringLiteral("\u200B\u00AD ")), "Post without text" },
        { Post(QStringLiteral("RT @fan: great goal")), "Repost" },
        { Post(QStringLiteral("great goal"), { { QStringLiteral("repost"), QStringLiteral("1") } }),
            "Repost" },
        { Post(QStringLiteral("@fan thanks")), "Reply" },
        { Post(QStringLiteral("thanks"), { { QStringLiteral("reply"), QStringLiteral("1") } }), "Reply" },
        { Post(QStringLiteral("see https://example.org/x")), "Post with a link" },
        { Post(QStringLiteral("see WWW.example.org")), "Post with a link" },
        { Post(QStringLiteral("old"),
              { { QStringLiteral("posted"), QStringLiteral("2026-12-15T19:29:00Z") } }),
            "Older than 30 minutes" },
        { Post(QStringLiteral("recent"),
              { { QStringLiteral("posted"), QStringLiteral("2026-12-15T19:31:00Z") } }),
            "" },
        { Post(QStringLiteral("no time given")), "" },
        { Post(QStringLiteral("cc @fan, mail me at a@b.org")), "" },
        { Post(QStringLiteral("not marked"), { { QStringLiteral("repost"), QStringLiteral("0") } }), "" },
    };
    // An empty Rule stands for a post that passes.
    for (const auto& c : cases)
        EXPECT_EQ(FFilter.Check(*c.Item, SourceA, Now), QString::fromUtf8(c.Rule))
            << c.Item->GetFieldValue(fnText).toStdString();
}

TEST_F(PostFilter, BlockedWordsAreLookedForInTextNameAndScreenName)
{
    TFilterSettings settings;
    settings.BlockList = QStringLiteral("# mine\nbadword\ncontains: mallory\nregex: \\bsp[a4]m\\b");
    FFilter.SetGlobal(settings);
    // The text is harmless, so a hit can only come from the added field.
    const auto with = [](const QString& Field, const QString& Value) {
        auto item = Post(QStringLiteral("a lovely evening"));
        item->AddField(Field, Value, ftText);
        return item;
    };
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("what a b4dw0rd")), SourceA, Now),
        QStringLiteral("Blocked \"badword\" in the text (global list, line 2)"));
    EXPECT_EQ(
        FFilter.Check(*with(QStringLiteral("name"), QStringLiteral("Bad Word")), SourceA, Now), QString())
        << "a phrase is not the word";
    EXPECT_EQ(FFilter.Check(*with(QStringLiteral("name"), QStringLiteral("BADWORD fan")), SourceA, Now),
        QStringLiteral("Blocked \"badword\" in the name (global list, line 2)"));
    // Here mallory sits inside a longer word, which only the contains: kind finds.
    EXPECT_EQ(FFilter.Check(*with(QStringLiteral("screenname"), QStringLiteral("@xmalloryx")), SourceA, Now),
        QStringLiteral("Blocked \"mallory\" in the screen name (global list, line 3)"));
    EXPECT_EQ(
        FFilter.Check(*with(QStringLiteral("location"), QStringLiteral("badword")), SourceA, Now), QString())
        << "other fields are not checked";
    // The expression is in lower case and still finds SP4M. The rule quotes it without its
    // "regex:" prefix.
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("no SP4M please")), SourceA, Now),
        QStringLiteral("Blocked \"\\bsp[a4]m\\b\" in the text (global list, line 4)"));
    EXPECT_TRUE(FFilter.Problems().isEmpty());
}

TEST_F(PostFilter, ASourcesOwnFiltersAddToTheGlobalOnesForThatSourceOnly)
{
    TFilterSettings global;
    global.BlockList = QStringLiteral("badword");
    FFilter.SetGlobal(global);
    TFilterSettings own;
    own.BlockList = QStringLiteral("regex: bad(\nrival");
    own.DropLinks = true;
    FFilter.SetSourceSettings(SourceA, own);
    EXPECT_EQ(FFilter.SourceSettings(SourceA), own);
    EXPECT_TRUE(FFilter.SourceSettings(SourceB).IsEmpty());
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("go rival")), SourceA, Now),
        QStringLiteral("Blocked \"rival\" in the text (the source's list, line 2)"));
    // SourceB has no filters of its own, so rival passes there, while the global badword of the
    // next check still applies.
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("go rival")), SourceB, Now), QString());
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("badword")), SourceB, Now),
        QStringLiteral("Blocked \"badword\" in the text (global list, line 1)"));
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("http://x.org")), SourceA, Now),
        QStringLiteral("Post with a link"));
    // A problem names its list and line just as a rule does, so the operator can find the entry.
    const QStringList problems = FFilter.Problems(SourceA);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(
        problems[0].startsWith(QLatin1String("the source's list, line 1: Invalid regular expression")))
        << problems[0].toStdString();
    // Storing empty settings takes the source's own filters away again.
    FFilter.SetSourceSettings(SourceA, TFilterSettings());
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("go rival")), SourceA, Now), QString());
}

TEST_F(PostFilter, PickedLanguagesAreCopiedToTheApplicationFolderAndEditedThere)
{
    const auto languages = TPostFilter::AvailableLanguages();
    // Looks for one known pair of code and name, so further lists can be added without touching
    // this test.
    ASSERT_TRUE(std::any_of(languages.begin(), languages.end(), [](const auto& Language) {
        return Language.first == QLatin1String("de") && Language.second == QLatin1String("German");
    }));
    TFilterSettings settings;
    // There is no list for xx: it is reported below, and the German list works regardless.
    settings.Languages = { QStringLiteral("de"), QStringLiteral("xx") };
    FFilter.SetGlobal(settings);
    // The copy is made when the settings are set, before any post is checked.
    EXPECT_TRUE(FFolder.Exists(QStringLiteral("WordLists/de.txt")));
    // The number is the line of the word in the shipped list, so a line added above it there
    // changes this text.
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("du arsch")), SourceA, Now),
        QStringLiteral("Blocked \"arsch\" in the text (word list de.txt, line 5)"));
    ASSERT_EQ(FFilter.Problems().size(), 1);
    EXPECT_EQ(FFilter.Problems()[0], QStringLiteral("No word list for the language \"xx\""));

    // The operator's edits of the copy count, and the copy is not replaced again.
    ASSERT_TRUE(FFolder.WriteFile(QStringLiteral("WordLists/de.txt"), "# German\nstrudel\n"));
    // The file was changed without the filter's knowledge, so the same settings are set again
    // before the edited list is checked.
    FFilter.SetGlobal(settings);
    EXPECT_EQ(FFilter.Check(*Post(QStringLiteral("du arsch")), SourceA, Now), QString());
    EXPECT_FALSE(FFilter.Check(*Post(QStringLiteral("apfel strudel")), SourceA, Now).isEmpty());
}

TEST_F(PostFilter, AReleasedPostPassesTheFiltersAlsoWhereItIsCopied)
{
    TFilterSettings settings;
    settings.BlockList = QStringLiteral("badword");
    FFilter.SetGlobal(settings);
    const auto post = Post(QStringLiteral("badword"), {}, QStringLiteral("Post-7"));
    // Released as post-7 while the item is Post-7: letter case does not matter in IDs.
    FFilter.Release(SourceA, QStringLiteral("post-7"));
    EXPECT_EQ(FFilter.Check(*post, SourceA, Now), QString());
    EXPECT_EQ(FFilter.Check(*post, SourceB, Now), QString()) << "a playlist holding a copy";
    EXPECT_FALSE(FFilter.Check(*Post(QStringLiteral("badword"), {}, QStringLiteral("post-8")), SourceA, Now)
                     .isEmpty());
}

TEST_F(PostFilter, FiltersAndReleasesSurviveTheFileAndADamagedFileIsReadAsFarAsItGoes)
{
    TFilterSettings global;
    // The line break, <, & and quotes all need care in XML. The comparison after loading holds
    // only if each comes back unchanged.
    global.BlockList = QStringLiteral("badword\nregex: a<b & \"c\"");
    global.Languages = { QStringLiteral("de") };
    global.MaxAgeMinutes = 5;
    FFilter.SetGlobal(global);
    TFilterSettings own;
    own.DropReplies = true;
    FFilter.SetSourceSettings(SourceA, own);
    // Released under SourceB, but asked for below without a source, and as P1.
    FFilter.Release(SourceB, QStringLiteral("p1"));
    QString error;
    ASSERT_TRUE(FFilter.Save(error)) << error.toStdString();

    // A fresh filter, so whatever it holds after Load() comes from the file.
    TPostFilter loaded;
    loaded.Load();
    EXPECT_EQ(loaded.Global(), global);
    EXPECT_EQ(loaded.SourceSettings(SourceA), own);
    EXPECT_TRUE(loaded.IsReleased(QStringLiteral("P1")));

    const QByteArray whole = FFolder.ReadFile(QStringLiteral("Filters.xml"));
    // The cut falls just before the first source element, which leaves XML without its closing
    // tags. The global settings stand before the cut and are still read; those of SourceA are
    // gone.
    ASSERT_TRUE(FFolder.WriteFile(QStringLiteral("Filters.xml"), whole.left(whole.indexOf("<source"))));
    TPostFilter cut;
    cut.Load();
    EXPECT_EQ(cut.Global(), global);
    EXPECT_TRUE(cut.SourceSettings(SourceA).IsEmpty());

    TPostFilter none;
    // A file that does not exist leaves the filter empty.
    none.Load(FFolder.FilePath(QStringLiteral("missing.xml")));
    EXPECT_TRUE(none.Global().IsEmpty());
}

TEST(FilteredPosts, KeepsTheLastThousandOncePerPostAndHandsOneBack)
{
    TFilteredPosts filtered;
    QSignalSpy changed(&filtered, &TFilteredPosts::Changed);
    // The IDs run from 0 to Capacity + 4, five more than there is room for, so 0 to 4 are pushed
    // out and 5 is the oldest left. Keep() returns true also for a post that pushes another out.
    for (int i = 0; i < TFilteredPosts::Capacity + 5; ++i)
        EXPECT_TRUE(filtered.Keep(SourceA, *Post(QStringLiteral("post %1").arg(i), {}, QString::number(i)),
            QStringLiteral("Repost"), Now));
    // One signal for each post kept; pushing out the oldest does not add a second one.
    EXPECT_EQ(changed.count(), TFilteredPosts::Capacity + 5);
    const auto& posts = filtered.Posts(SourceA);
    ASSERT_EQ(posts.size(), size_t(TFilteredPosts::Capacity));
    EXPECT_EQ(posts.front().Item->ID(), QString::number(TFilteredPosts::Capacity + 4)) << "newest first";
    EXPECT_EQ(posts.back().Item->ID(), QStringLiteral("5")) << "the oldest went";

    // A feed sending the post again does not add it twice; a new rule replaces the old one.
    EXPECT_FALSE(filtered.Keep(
        SourceA, *Post(QStringLiteral("post 9"), {}, QStringLiteral("9")), QStringLiteral("Reply"), Now));
    // Post 9 was not among the five pushed out, so it is still listed: Keep() returned false and
    // the size stays the same.
    EXPECT_EQ(posts.size(), size_t(TFilteredPosts::Capacity));
    EXPECT_TRUE(filtered.Posts(SourceB).empty());

    // Take() hands over the item along with its ownership and drops it from the list, so a second
    // call for the same ID gives null.
    std::unique_ptr<TContentItem> back = filtered.Take(SourceA, QStringLiteral("9"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetFieldValue(fnText), QStringLiteral("post 9"));
    EXPECT_EQ(posts.size(), size_t(TFilteredPosts::Capacity - 1));
    EXPECT_FALSE(filtered.Take(SourceA, QStringLiteral("9")));
    // Post 10 is still listed, but under SourceA: the search looks only at the source it is given.
    EXPECT_FALSE(filtered.Take(SourceB, QStringLiteral("10")));
}

} // namespace
