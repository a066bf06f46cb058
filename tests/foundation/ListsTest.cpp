#include "TFastStringList.h"
#include "TmkList.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(list.GetValueByKey("ALPHA"), &values[1]);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.GetKeyByIndex(0), "Alpha");
    EXPECT_EQ(list.GetKeyByIndex(2), "delta");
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
    list.SortM([](const int* x, const int* y) { return *y - *x; });
    EXPECT_EQ(list.SafeFirst(), &b);
    list.FastClear();
    EXPECT_EQ(list.Count(), 0);
}
