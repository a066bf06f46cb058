/*
 * Drives the playlist's choosers on a frozen clock. A table of cases goes through RunCase, which
 * builds a fresh playlist from the rows, lets ChooseNextItem pick and compares the result with the
 * items the case allows. The tests after the table call the choosers and MoveToNextItem directly,
 * for tick wrap-around and the end of the list, and check the autoplay interval. Settings and
 * items must be in place before a choice is asked for, since the outcome follows from both.
 */
#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 Now = 100000; // ms; AvoidReplayTime 10 s gives the threshold 90000

// Rows are filled by position, so the order of these members is part of every case in the table.
struct TItemSpec {
    const char* ID;
    int PlayCount;
    quint32 LastPlayedTicks;
    bool Floated;
};

struct TSelectionCase {
    const char* Name;
    TPlaybackOrder Order;
    bool UnplayedFirst;
    std::vector<TItemSpec> Items;
    const char* LastOnAir; // for sequential order
    QStringList Allowed; // every acceptable next item; empty means none
};

// Builds the source as the case says and lets it choose; random choices are repeated so any
// disallowed pick would show.
void RunCase(const TSelectionCase& Case)
{
    SCOPED_TRACE(Case.Name);
    TPlaylist source(nullptr);
    source.SetTickSource([] { return Now; });
    source.Config().Order = Case.Order;
    source.Config().UnplayedFirst = Case.UnplayedFirst;
    source.Config().AvoidReplayTime = 10;
    for (const TItemSpec& row : Case.Items) {
        auto* item = new TContentItem;
        item->SetID(row.ID);
        item->SetPlayCount(row.PlayCount);
        item->SetLastPlayedTicks(row.LastPlayedTicks);
        item->SetFloated(row.Floated);
        source.Add(item);
    }
    // The lookup needs the items in place, so this follows the loop. A null LastOnAir leaves the
    // playlist with nothing played yet.
    if (Case.LastOnAir)
        source.SetLastOnAirItem(source.ByID(Case.LastOnAir));
    // With two candidates drawn evenly, a disallowed one would stay hidden through 40 rounds about
    // once in 2^40 runs. The other orders are expected to give one fixed answer, so a single round
    // does.
    for (int round = 0; round < (Case.Order == poRandom ? 40 : 1); ++round) {
        source.ChooseNextItem();
        // No next item becomes an empty ID, which no row uses, so "nothing" can be told from a
        // pick.
        const QString chosen = source.NextItem() ? source.NextItem()->ID() : QString();
        if (Case.Allowed.isEmpty())
            EXPECT_TRUE(chosen.isEmpty()) << chosen.toStdString();
        else
            EXPECT_TRUE(Case.Allowed.contains(chosen)) << "chose " << chosen.toStdString();
    }
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using ItemSelection = gvtest::THostTest;

TEST_F(ItemSelection, ChoosersFollowOrderReplayWindowAndFloats)
{
    // clang-format off
    const TSelectionCase cases[] = {
        {"random skips floated and recently played", poRandom, false,
         {{"a", 1, 1000, true}, {"b", 1, Now - 2000, false}, {"c", 1, 1000, false}}, nullptr, {"c"}},
        {"random with everything recent picks any non-floated", poRandom, false,
         {{"a", 1, Now - 1000, false}, {"b", 1, Now - 2000, false}, {"c", 1, Now - 500, true}}, nullptr, {"a", "b"}},
        {"random over floated items only finds nothing", poRandom, false, {{"a", 0, 0, true}}, nullptr, {}},
        {"fewest plays 3,1,1 picks the first lowest", poLowestPlaycount, false,
         {{"a", 3, 1000, false}, {"b", 1, 1000, false}, {"c", 1, 1000, false}}, nullptr, {"b"}},
        {"fewest plays stops at the first unplayed", poLowestPlaycount, false,
         {{"a", 2, 1000, false}, {"b", 0, 0, false}, {"c", 0, 0, false}}, nullptr, {"b"}},
        {"fewest plays all recent picks the least recently played", poLowestPlaycount, false,
         {{"a", 1, Now - 1000, false}, {"b", 5, Now - 3000, false}, {"c", 0, Now - 2000, false}}, nullptr, {"b"}},
        {"unplayed first before random", poRandom, true,
         {{"a", 2, 1000, false}, {"b", 0, 0, true}, {"c", 0, 0, false}, {"d", 0, 0, false}}, nullptr, {"c"}},
        {"unplayed first is ignored in sequential order", poSequential, true,
         {{"a", 1, 1000, false}, {"b", 1, 1000, false}, {"c", 0, 0, false}}, "a", {"b"}},
        {"sequential skips floated", poSequential, false,
         {{"A", 1, 1000, false}, {"B", 0, 0, true}, {"C", 0, 0, false}}, "A", {"C"}},
        {"sequential wraps to the front", poSequential, false,
         {{"A", 1, 1000, false}, {"B", 0, 0, true}, {"C", 1, 1000, false}}, "C", {"A"}},
        {"sequential with one item has no next after it played", poSequential, false,
         {{"A", 1, 1000, false}}, "A", {}},
    };
    // clang-format on
    for (const TSelectionCase& c : cases)
        RunCase(c);
}

TEST_F(ItemSelection, ReplayThresholdWrapsEarlyAfterBoot)
{
    // Up for 3 s with a 10 s window: the threshold wraps high and nothing counts as recent.
    TPlaylist source(nullptr);
    // 3000 - 10000 in unsigned 32-bit arithmetic is 4294960296, far above the last play at 2500.
    source.SetTickSource([] { return quint32(3000); });
    source.Config().Order = poRandom;
    source.Config().AvoidReplayTime = 10;
    auto* played = new TContentItem;
    played->SetID("played");
    played->SetPlayCount(1);
    played->SetLastPlayedTicks(2500);
    auto* floated = new TContentItem;
    floated->SetID("floated");
    floated->SetFloated(true);
    // The floated item goes in first, so a chooser that took the front item without looking at the
    // flag would return it.
    source.Add(floated);
    source.Add(played);
    EXPECT_EQ(source.GetRandomItem(), played);
    EXPECT_EQ(source.GetLowestPlayCount(), played);
}

TEST_F(ItemSelection, AdvanceCuesTheFollowingItemAndStopsAtTheEnd)
{
    TPlaylist source(nullptr);
    for (const char* id : { "a", "b" }) {
        auto* item = new TContentItem;
        item->SetID(id);
        source.Add(item);
    }
    // The first move lands on b, so a already counts as the next item once it is added. The second
    // move finds nothing behind b and stays there instead of wrapping to a.
    source.MoveToNextItem();
    EXPECT_EQ(source.NextItem()->ID(), "b");
    EXPECT_EQ(source.ByID("a")->Status(), csIdle);
    EXPECT_EQ(source.ByID("b")->Status(), csCued);
    source.MoveToNextItem();
    EXPECT_EQ(source.NextItem()->ID(), "b");
}

TEST_F(ItemSelection, AutoplayIntervalIsTheTimeInWholeMilliseconds)
{
    TPlaylist source(nullptr);
    // 2.3f is stored slightly below 2.3, so widening it to double, multiplying by 1000 and cutting
    // off the fraction would give 2299.
    source.Config().AutoPlayTime = 2.3f;
    EXPECT_EQ(source.AutoPlayIntervalMs(), 2300);
}
