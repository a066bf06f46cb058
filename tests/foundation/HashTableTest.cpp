#include "foundation/TEntityCodec.h"
#include "foundation/THashTable.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(HashTable, MissingNameGivesDefaultBucket)
{
    THashTable T(100);
    EXPECT_EQ(T.Lookup(u"nothing"), T.DefaultBucket());
    EXPECT_EQ(T.DefaultBucket()->Data, nullptr);
    T.Add(QStringLiteral("some"), &T);
    EXPECT_EQ(T.Lookup(u"nothing"), T.DefaultBucket());
    // Same slot list, other length: rejected before comparing.
    EXPECT_EQ(T.Lookup(u"som"), T.DefaultBucket());
}

TEST(HashTable, HashIsDjbThroughTheCharacterMap)
{
    THashTable T(10);
    const QString A = QStringLiteral("a");
    EXPECT_EQ(T.Hash(A.constData(), 1), 5381u * 33 + 'A'); // not case-sensitive: a maps to A
    T.SetCaseSensitive(true);
    EXPECT_EQ(T.Hash(A.constData(), 1), 5381u * 33 + 'a');
    const QString Wide = QStringLiteral("\u20AC");
    EXPECT_EQ(T.Hash(Wide.constData(), 1), 5381u * 33 + 0x20AC);
    EXPECT_EQ(THashTable(3).TableSize(), 10);
}

TEST(HashTable, CaseRuleFollowsSetting)
{
    int Payload = 0;
    struct TCase {
        bool CaseSensitive;
        const char16_t* Added;
        const char16_t* Sought;
        bool Found;
    } Cases[] = {
        { false, u"Name", u"NAME", true },
        { false, u"Name", u"name", true },
        { true, u"Name", u"NAME", false },
        { true, u"Name", u"Name", true },
        { false, u"\u00E9t\u00E9", u"\u00C9T\u00C9", false }, // only ASCII letters fold
        { false, u"\u20ACx", u"\u20ACX", true },
    };
    for (const TCase& C : Cases) {
        THashTable T(50);
        T.SetCaseSensitive(C.CaseSensitive);
        T.Add(QString::fromUtf16(C.Added), &Payload);
        EXPECT_EQ(T.Lookup(QStringView(C.Sought)) != T.DefaultBucket(), C.Found)
            << QString::fromUtf16(C.Sought).toStdString();
    }
}

TEST(HashTable, DuplicatesCollisionsDeleteRenameClearAssign)
{
    THashTable T(10);
    QStringList Deleted;
    T.SetOnDelete([&](THashBucket& B) { Deleted << B.Value; });
    int First = 1, Second = 2;
    THashBucket* B1 = T.Add(QStringLiteral("key"), &First);
    T.Add(QStringLiteral("key"), &Second);
    EXPECT_EQ(T.Lookup(u"key"), B1);
    EXPECT_EQ(T.BucketCount(), 2);
    EXPECT_EQ(T.Collisions(), 1);
    for (int I = 0; I < 20; ++I)
        T.Add(QString::number(I));
    EXPECT_GE(T.Collisions(), 11); // 22 entries in 10 slots
    for (int I = 0; I < 20; ++I)
        EXPECT_NE(T.Lookup(QString::number(I)), T.DefaultBucket());

    EXPECT_TRUE(T.Delete(u"key"));
    EXPECT_EQ(Deleted, QStringList { QStringLiteral("key") });
    EXPECT_EQ(T.Lookup(u"key")->Data, &Second);
    EXPECT_FALSE(T.Delete(u"absent"));

    T.Lookup(u"key")->Tag = 7;
    EXPECT_TRUE(T.Rename(u"key", QStringLiteral("other")));
    EXPECT_EQ(T.Lookup(u"key"), T.DefaultBucket());
    EXPECT_EQ(T.Lookup(u"other")->Data, &Second);
    EXPECT_EQ(T.Lookup(u"other")->Tag, 7);
    EXPECT_FALSE(T.Rename(u"key", QStringLiteral("x")));

    THashTable Copy(30);
    Copy.Assign(T);
    EXPECT_EQ(Copy.BucketCount(), T.BucketCount());
    EXPECT_EQ(Copy.Lookup(u"other")->Data, &Second);

    Deleted.clear();
    T.Clear();
    EXPECT_EQ(Deleted.size(), 21);
    EXPECT_EQ(T.BucketCount(), 0);
    EXPECT_EQ(T.Lookup(u"other"), T.DefaultBucket());
    T.DeleteBucket(T.DefaultBucket()); // ignored
}

TEST(HashTable, EntityTableHoldsHtmlNamesAndApos)
{
    struct TCase {
        const char16_t* Name;
        int Code;
    } Cases[] = {
        { u"eacute", 0xE9 },
        { u"Eacute", 0xC9 },
        { u"EACUTE", -1 },
        { u"apos", 39 },
        { u"amp", 38 },
        { u"nbsp", 160 },
        { u"euro", 8364 },
        { u"diams", 9830 },
        { u"thetasym", 977 },
        { u"bogus", -1 },
        { u"", -1 },
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(TEntityCodec::Lookup(QStringView(C.Name)), C.Code)
            << QString::fromUtf16(C.Name).toStdString();
}
