/*
 * Checks a string-keyed hash table and the entity name table through their public calls. A lookup
 * that finds nothing returns the table's own default bucket rather than null, so the tests compare
 * with DefaultBucket() to tell a hit from a miss. Most tests start from a fresh table, but the
 * long one takes a single table through a chain of steps whose later counts depend on the earlier
 * ones.
 */
#include "foundation/TEntityCodec.h"
#include "foundation/THashTable.h"

#include <QStringList>
#include <gtest/gtest.h>

TEST(HashTable, MissingNameGivesDefaultBucket)
{
    THashTable t(100);
    EXPECT_EQ(t.Lookup(u"nothing"), t.DefaultBucket());
    EXPECT_EQ(t.DefaultBucket()->Data, nullptr);
    t.Add(QStringLiteral("some"), &t);
    EXPECT_EQ(t.Lookup(u"nothing"), t.DefaultBucket());
    // Same slot list, other length: rejected before comparing.
    EXPECT_EQ(t.Lookup(u"som"), t.DefaultBucket());
}

TEST(HashTable, HashIsDjbThroughTheCharacterMap)
{
    // 5381 * 33 is 177573, so "a" hashes to 177638 when folded to 'A' (65) and to 177670 when it
    // stays 'a' (97). The euro sign adds its whole code unit, 0x20AC, not a single byte of it.
    THashTable t(10);
    const QString a = QStringLiteral("a");
    EXPECT_EQ(t.Hash(a.constData(), 1), 5381u * 33 + 'A'); // not case-sensitive: a maps to A
    t.SetCaseSensitive(true);
    EXPECT_EQ(t.Hash(a.constData(), 1), 5381u * 33 + 'a');
    const QString wide = QStringLiteral("\u20AC");
    EXPECT_EQ(t.Hash(wide.constData(), 1), 5381u * 33 + 0x20AC);
    EXPECT_EQ(THashTable(3).TableSize(), 10);
}

TEST(HashTable, CaseRuleFollowsSetting)
{
    int payload = 0;
    struct TCase {
        bool CaseSensitive;
        const char16_t* Added;
        const char16_t* Sought;
        bool Found;
    } cases[] = {
        { false, u"Name", u"NAME", true },
        { false, u"Name", u"name", true },
        { true, u"Name", u"NAME", false },
        { true, u"Name", u"Name", true },
        { false, u"\u00E9t\u00E9", u"\u00C9T\u00C9", false }, // only ASCII letters fold
        { false, u"\u20ACx", u"\u20ACX", true },
    };
    // The rule is set before Add because it changes the hash: a key stored under one rule may sit
    // in a slot where the other rule does not look.
    for (const TCase& c : cases) {
        THashTable t(50);
        t.SetCaseSensitive(c.CaseSensitive);
        t.Add(QString::fromUtf16(c.Added), &payload);
        EXPECT_EQ(t.Lookup(QStringView(c.Sought)) != t.DefaultBucket(), c.Found)
            << QString::fromUtf16(c.Sought).toStdString();
    }
}

TEST(HashTable, DuplicatesCollisionsDeleteRenameClearAssign)
{
    THashTable t(10);
    QStringList deleted;
    t.SetOnDelete([&](THashBucket& B) { deleted << B.Value; });
    int first = 1, second = 2;
    THashBucket* b1 = t.Add(QStringLiteral("key"), &first);
    t.Add(QStringLiteral("key"), &second);
    EXPECT_EQ(t.Lookup(u"key"), b1);
    EXPECT_EQ(t.BucketCount(), 2);
    EXPECT_EQ(t.Collisions(), 1);
    for (int i = 0; i < 20; ++i)
        t.Add(QString::number(i));
    EXPECT_GE(t.Collisions(), 11); // 22 entries in 10 slots
    for (int i = 0; i < 20; ++i)
        EXPECT_NE(t.Lookup(QString::number(i)), t.DefaultBucket());

    // Delete takes the older of the two equal keys, the one Lookup returned until now, and so
    // uncovers the second entry.
    EXPECT_TRUE(t.Delete(u"key"));
    EXPECT_EQ(deleted, QStringList { QStringLiteral("key") });
    EXPECT_EQ(t.Lookup(u"key")->Data, &second);
    EXPECT_FALSE(t.Delete(u"absent"));

    t.Lookup(u"key")->Tag = 7;
    EXPECT_TRUE(t.Rename(u"key", QStringLiteral("other")));
    EXPECT_EQ(t.Lookup(u"key"), t.DefaultBucket());
    EXPECT_EQ(t.Lookup(u"other")->Data, &second);
    EXPECT_EQ(t.Lookup(u"other")->Tag, 7);
    EXPECT_FALSE(t.Rename(u"key", QStringLiteral("x")));

    THashTable copy(30);
    copy.Assign(t);
    EXPECT_EQ(copy.BucketCount(), t.BucketCount());
    EXPECT_EQ(copy.Lookup(u"other")->Data, &second);

    deleted.clear();
    t.Clear();
    // 22 entries went in, one was deleted and Rename left the count alone, so Clear reports 21.
    EXPECT_EQ(deleted.size(), 21);
    EXPECT_EQ(t.BucketCount(), 0);
    EXPECT_EQ(t.Lookup(u"other"), t.DefaultBucket());
    t.DeleteBucket(t.DefaultBucket()); // ignored
}

TEST(HashTable, EntityTableHoldsHtmlNamesAndApos)
{
    // Entity names are case-sensitive: eacute and Eacute are different letters and EACUTE is
    // neither, so it gives -1, as an unknown or empty name does.
    struct TCase {
        const char16_t* Name;
        int Code;
    } cases[] = {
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
    for (const TCase& c : cases)
        EXPECT_EQ(TEntityCodec::Lookup(QStringView(c.Name)), c.Code)
            << QString::fromUtf16(c.Name).toStdString();
}
