// Telling a whole document from a damaged one, and moving a damaged file aside.
#include "foundation/DocumentFile.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TXML.h"
#include "foundation/TXMLUnicode.h"
#include "tests/support/TempAppFolder.h"

#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// One row of the table: the bytes put in the file, and whether loading them must leave the problem
// text empty. Name labels a failure and also picks out the row that one loader skips.
struct TDocumentCase {
    const char* Name;
    QByteArray Bytes;
    bool Whole;
};

// Whole documents as the program writes and reads them, and the damage a file can take.
const TDocumentCase DocumentCases[] = {
    { "declaration and empty root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sources/>", true },
    { "line end after the root", "<?xml version=\"1.0\"?>\r\n<sources>\r\n<a>1</a>\r\n</sources>\r\n", true },
    { "byte-order mark", "\xEF\xBB\xBF<sources><a x=\"1\"/></sources>", true },
    { "comment around the root", "<!-- saved --><sources><a/></sources><!-- end -->", true },
    { "cut inside an element", "<?xml version=\"1.0\"?>\r\n<sources>\r\n<a>1</a>\r\n<a>2", false },
    { "cut inside a tag", "<sources><a>1</a><a x=\"", false },
    { "cut after the last tag", "<sources><a>1</a>", false },
    { "text after the root", "<sources><a/></sources>\r\nrest of another file", false },
    { "element after the root", "<sources><a/></sources><a/>", false },
    { "end tag after the root", "<sources><a/></sources></sources>", false },
    { "text before the root", "junk<sources><a/></sources>", false },
    { "no element", "just some words", false },
    { "another root", "<playlists><playlist/></playlists>", false },
    { "text in the root", "<sources>stray words<a/></sources>", false },
    { "end tag first", "</sources>", false },
};

// Writes the bytes to a file in a fresh temporary folder, loads it with the given loader expecting
// "sources" as root, and returns the problem text. An empty result means a whole document.
template <class TDocument> QString Problem(const QByteArray& Bytes)
{
    gvtest::TempAppFolder folder;
    folder.WriteFile(QStringLiteral("f.xml"), Bytes);
    TDocument xml;
    QString problem;
    // Loading returns true for damaged files too: the result only tells that there was a file to
    // read, while damage shows in the problem text alone.
    EXPECT_TRUE(
        LoadDocumentFile(xml, folder.FilePath(QStringLiteral("f.xml")), QStringLiteral("sources"), problem));
    return problem;
}

} // namespace

TEST(DocumentFile, TellsAWholeDocumentFromADamagedOne)
{
    for (const TDocumentCase& c : DocumentCases) {
        SCOPED_TRACE(c.Name);
        // The streamed call runs only when the check fails, so the file is loaded a second time
        // just to show the problem text.
        EXPECT_EQ(Problem<TXMLUnicode>(c.Bytes).isEmpty(), c.Whole)
            << Problem<TXMLUnicode>(c.Bytes).toStdString();
        // The older loader knows no comments; every other case reads the same.
        if (!QByteArray(c.Name).contains("comment")) {
            EXPECT_EQ(Problem<TXML>(c.Bytes).isEmpty(), c.Whole) << Problem<TXML>(c.Bytes).toStdString();
        }
    }
    gvtest::TempAppFolder folder;
    TXMLUnicode xml;
    // Starts with text in it to prove that loading a missing file clears what an earlier call left
    // behind.
    QString problem = QStringLiteral("stale");
    EXPECT_FALSE(LoadDocumentFile(
        xml, folder.FilePath(QStringLiteral("missing.xml")), QStringLiteral("sources"), problem));
    EXPECT_TRUE(problem.isEmpty());
    folder.WriteFile(QStringLiteral("empty.xml"), QByteArray());
    // An empty file exists, so this returns true like any other damaged file; a missing one
    // returns false with no problem text.
    EXPECT_TRUE(LoadDocumentFile(
        xml, folder.FilePath(QStringLiteral("empty.xml")), QStringLiteral("sources"), problem));
    EXPECT_EQ(problem, QStringLiteral("the file is empty"));
}

// A file cut part-way: the elements it ends inside are marked, the ones before are whole.
TEST(DocumentFile, MarksTheElementsACutFileEndsInside)
{
    // The first s and its n are closed. The text ends after "2" with the second n, the second s
    // and the root still open, so those three must be marked and the first two must not.
    const char* input = "<sources><s><n>1</n></s><s><n>2";
    TXMLUnicode unicode;
    unicode.LoadFromString(QString::fromLatin1(input));
    TXML old;
    old.LoadFromBuffer(input);
    // Both loaders are read through their common base, so one set of checks holds them to the same
    // tree and the same marks.
    for (TXMLBase* xml : { static_cast<TXMLBase*>(&unicode), static_cast<TXMLBase*>(&old) }) {
        const TXMLElement* root = xml->Root();
        ASSERT_TRUE(root);
        // The cut element is kept as a child rather than dropped. The count is asserted because
        // the lines below index both children.
        ASSERT_EQ(root->ChildCount(), 2);
        EXPECT_TRUE(root->Unfinished());
        EXPECT_FALSE(root->Child(0)->Unfinished());
        EXPECT_FALSE(root->Child(0)->Child(0)->Unfinished());
        EXPECT_TRUE(root->Child(1)->Unfinished());
        EXPECT_TRUE(root->Child(1)->Child(0)->Unfinished());
    }
}

// The copy takes a name of its own: an earlier copy of the same second is never replaced.
TEST(UnreadableFiles, MovesAsideWithoutReplacingAnEarlierCopy)
{
    gvtest::TempAppFolder folder;
    // The messages are shared by the whole process, so any left by earlier tests are drained
    // first; otherwise the count of one below could be wrong.
    TUnreadableFiles::TakeMessages();
    const QString file = folder.FilePath(QStringLiteral("Sources.xml"));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList earlier;
    // Takes the names for this second and the next two. The name is built from the time of the
    // move, so even if the clock ticks over before SetAside runs, it still meets a name already in
    // use.
    for (int s = 0; s < 3; ++s) {
        const QString name
            = TUnreadableFiles::AsideName(file, now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")));
        earlier << QFileInfo(name).fileName();
        folder.WriteFile(earlier.last(), "earlier copy");
    }
    // Control bytes that no XML text may hold show that the file is moved byte for byte and not
    // rewritten through a parser.
    folder.WriteFile(QStringLiteral("Sources.xml"), "damaged \x01\x02 bytes");

    ASSERT_TRUE(TUnreadableFiles::SetAside(file, QStringLiteral("it holds no XML document")));

    EXPECT_FALSE(folder.Exists(QStringLiteral("Sources.xml")));
    for (const QString& name : earlier)
        EXPECT_EQ(folder.ReadFile(name), QByteArray("earlier copy")) << name.toStdString();
    const QStringList copies = QDir(folder.Path()).entryList({ QStringLiteral("Sources.xml.unreadable-*") });
    // Three earlier copies plus the new one make four; a smaller count would mean that a copy was
    // replaced or that the moved file got a name outside the pattern.
    ASSERT_EQ(copies.size(), earlier.size() + 1);
    // The new name can't be predicted, so it is found as the one copy that was not there before.
    QString moved;
    for (const QString& name : copies)
        if (!earlier.contains(name))
            moved = name;
    EXPECT_EQ(folder.ReadFile(moved), QByteArray("damaged \x01\x02 bytes"));
    // Taking the messages also empties the list, which the last check relies on.
    const QStringList messages = TUnreadableFiles::TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
        QStringLiteral(
            "Cannot read \"%1\" completely: it holds no XML document. It was moved aside to \"%2\"; "
            "the program goes on with what could be read.")
            .arg(file, folder.FilePath(moved)));
    EXPECT_TRUE(TUnreadableFiles::TakeMessages().isEmpty()) << "told once";
}
