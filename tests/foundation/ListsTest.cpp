/*
 * Checks two lists that hold pointers to values owned by the caller. The string list keeps its
 * keys in case-insensitive order, sorts late if entries were appended unsorted, and answers by
 * key, value or index, with -1 for a failed removal or a refused duplicate. The pointer list is
 * checked for its ends, its sorting and its clearing.
 */
#include "foundation/TFastStringList.h"
#include "foundation/TmkList.h"

#include <gtest/gtest.h>
#include <thread>

TEST(FastStringList, EqualKeysIgnoreCaseAndTheNewestComesFirst)
{
    int b = 1, upperA = 2, lowerA = 3;
    TFastStringList<int> list;
    list.Add("b", &b);
    list.Add("A", &upperA);
    list.Add("a", &lowerA);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetKeyByIndex(0), "a");
    EXPECT_EQ(list.GetKeyByIndex(1), "A");
    EXPECT_EQ(list.GetKeyByIndex(2), "b");
    EXPECT_EQ(list.GetValueByKey("B"), &b);
    EXPECT_EQ(list.GetIndexByValue(&upperA), 1);

    EXPECT_EQ(list.Remove("missing"), -1);
    EXPECT_EQ(list.Count(), 3);
    // "B" equals the stored "b" when case is ignored, so AddNoDupe refuses it; Remove then finds
    // that same entry, at index 2 behind "a" and "A".
    EXPECT_EQ(list.AddNoDupe("B", &b), -1);
    EXPECT_EQ(list.Remove("B"), 2);
    EXPECT_EQ(list.RemoveByValue(&lowerA), 0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(lowerA, 3) << "values are never owned";
}

TEST(FastStringList, UnsortedAppendsAreSortedBeforeLookup)
{
    int values[4] = {};
    TFastStringList<int> list;
    list.AddUnSorted("delta", &values[0]);
    list.AddUnSorted("Alpha", &values[1]);
    list.AddUnSorted("charlie", &values[2]);
    EXPECT_FALSE(list.Sorted());
    // The lookup by key is what sorts the list, in place; the indexes read below are valid only
    // after it.
    EXPECT_EQ(list.GetValueByKey("ALPHA"), &values[1]);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.GetKeyByIndex(0), "Alpha");
    EXPECT_EQ(list.GetKeyByIndex(2), "delta");
}

TEST(FastStringList, ManyKeysBuiltOnAnotherThreadAreFoundHereInAnyCase)
{
    // More distinct keys than the sort key cache holds, each added twice: the cache must hand out
    // the key of this very text, never that of another one sharing its slot.
    std::vector<int> values(300);
    TFastStringList<int> list;
    // 7919 shares no factor with 300, so i * 7919 % 300 yields each number from 0 to 299 once, out
    // of order: 0, 119, 238, 57 and so on. Both rounds give a key the same value, so it does not
    // matter which duplicate a lookup returns. The join ends the other thread's use of the list
    // before this one reads it.
    std::thread([&] {
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < int(values.size()); ++i)
                list.Add(QStringLiteral("Field%1").arg(i * 7919 % int(values.size())), &values[size_t(i)]);
    }).join();
    ASSERT_EQ(list.Count(), 600);
    for (int i = 0; i < int(values.size()); ++i) {
        const QString key = QStringLiteral("fIELD%1").arg(i * 7919 % int(values.size()));
        EXPECT_EQ(list.GetValueByKey(key), &values[size_t(i)]) << key.toStdString();
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 1; i < list.Count(); ++i)
        EXPECT_LE(collator.compare(list.GetKeyByIndex(i - 1), list.GetKeyByIndex(i)), 0) << i;
}

TEST(MkList, SafeEndsOfAnEmptyList)
{
    TmkList<int> list;
    EXPECT_EQ(list.SafeFirst(), nullptr);
    EXPECT_EQ(list.SafeLast(), nullptr);
    int a = 1, b = 2;
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.SafeFirst(), &a);
    EXPECT_EQ(list.SafeLast(), &b);
    // The comparison is reversed, so the larger value, b, moves to the front.
    list.SortM([](const int* x, const int* y) { return *y - *x; });
    EXPECT_EQ(list.SafeFirst(), &b);
    list.FastClear();
    EXPECT_EQ(list.Count(), 0);
}
