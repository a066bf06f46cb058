/*
 * Checks how an author entry is matched against the author of a post, and how the blocked and
 * trusted lists are kept in Authors.xml. The matching test works on plain values without a file.
 * The list test fills and saves one list object, loads the file into a second one, and then loads
 * a damaged file into that.
 */
#include "content/TContentItem.h"
#include "moderation/TAuthorList.h"
#include "tests/support/TempAppFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using gvtest::TempAppFolder;

TEST(AuthorList, AnEntryMatchesItsHandleOnItsNetworkOrOnEveryNetworkWithoutOne)
{
    // Case, spaces around the handle and a leading @ do not count, but the rest must be equal:
    // "mallory" does not match "mallory2".
    const struct {
        TAuthor Entry;
        TAuthor Author;
        bool Matches;
    } cases[] = {
        { { "Mastodon", "@Mallory" }, { "mastodon", "mallory" }, true },
        { { "Mastodon", " mallory " }, { "Mastodon", "@MALLORY" }, true },
        { { "Mastodon", "mallory" }, { "Bluesky", "mallory" }, false },
        { { "", "mallory" }, { "Bluesky", "@mallory" }, true },
        { { "Mastodon", "mallory" }, { "Mastodon", "mallory2" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Entry.Matches(c.Author), c.Matches)
            << c.Entry.Text().toStdString() << " / " << c.Author.Text().toStdString();

    TContentItem item;
    item.AddField(fnSource, "Web", ftText);
    item.AddField(fnName, "Ann Example", ftText);
    EXPECT_EQ(TAuthor::Of(item).Handle, "Ann Example") << "a feed without handles names its authors";
    item.AddField(fnScreenName, "@ann", ftText);
    // Once the post has a screen name, that is the handle and the display name is no longer used.
    EXPECT_EQ(TAuthor::Of(item).Text(), "@ann on Web");
}

TEST(AuthorList, ListsAreKeptInTheirFileAndADamagedFileIsSetAside)
{
    TempAppFolder home;
    {
        TAuthorList authors(nullptr);
        EXPECT_TRUE(authors.Add(TAuthorList::akBlocked, { "X", "@mallory" }));
        EXPECT_FALSE(authors.Add(TAuthorList::akBlocked, { "x", "Mallory" })) << "the same entry";
        EXPECT_TRUE(authors.Add(TAuthorList::akBlocked, { "", "mallory" })) << "a wider entry";
        EXPECT_TRUE(authors.Add(TAuthorList::akTrusted, { "Web", "Ann & \"Co\"" }));
        // Removal compares like Add, so this finds the entry added as "@mallory". The entry
        // without a network is a different one and stays.
        EXPECT_TRUE(authors.Remove(TAuthorList::akBlocked, { "X", "mallory" }));
        // Saved before the object goes, so what the second list loads can come only from the file.
        ASSERT_TRUE(authors.SaveNow());
    }
    TAuthorList loaded(nullptr);
    loaded.Load();
    EXPECT_EQ(loaded.List(TAuthorList::akBlocked), QList<TAuthor>({ { "", "mallory" } }));
    EXPECT_EQ(loaded.List(TAuthorList::akTrusted), QList<TAuthor>({ { "Web", "Ann & \"Co\"" } }));

    // The file breaks off after one complete author, with both outer elements still open.
    ASSERT_TRUE(home.WriteFile("Authors.xml", "<authors><blocked><author network=\"X\" handle=\"eve\"/>"));
    loaded.Load();
    EXPECT_EQ(loaded.List(TAuthorList::akBlocked), QList<TAuthor>({ { "X", "eve" } }))
        << "what could be read";
    // The pattern needs at least one character after the name, so Authors.xml itself does not
    // count as the copy set aside.
    EXPECT_FALSE(QDir(home.Path())
                     .entryList({ "Authors.xml*" })
                     .filter(QRegularExpression("^Authors\\.xml.+"))
                     .isEmpty());
}
