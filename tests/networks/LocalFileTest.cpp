// The Local File feed on real files in a temporary application folder: a spreadsheet's CSV export,
// edits while the source watches, and pictures beside the file.
#include "content/gsEvents.h"
#include "feeds/LocalPictureFolders.h"
#include "feeds/TImageCache.h"
#include "foundation/TXMLi.h"
#include "networks/LocalFile/TLocalFileSource.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempAppFolder.h"

#include <QDir>
#include <QSaveFile>

#include <mutex>

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;

namespace {

struct TLocalFile {
    gvtest::TempAppFolder Folder;
    std::unique_ptr<TLiveDataSource> Source = MakeNetworkSource("LOCF");
    TLocalFileSource* Plugin = dynamic_cast<TLocalFileSource*>(Source->Source.get());

    TLocalFile() { Source->SetName(QStringLiteral("Viewer Messages")); }

    // Writes the file as an editor saving it does: a new file put in place of the old one.
    bool Save(const QString& Relative, const QByteArray& Bytes)
    {
        QDir().mkpath(QFileInfo(Folder.FilePath(Relative)).absolutePath());
        QSaveFile file(Folder.FilePath(Relative));
        return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size() && file.commit();
    }
    // Points the source at the file as the settings dialog would, and waits for the first reading.
    bool Open(const QString& Relative)
    {
        Plugin->Config().SetURL(Relative);
        TXMLi xml;
        xml.CreateElement(QStringLiteral("plugin"));
        Plugin->SaveToXML(&xml);
        xml.CloseElement();
        xml.XML()->SetRoot();
        Plugin->LoadFromXML(&xml);
        return gvtest::WaitUntil([this] { return Source->Count() > 0; }, 20000);
    }
};

// The IDs of the pictures the image cache made ready and of those it failed, from its thread.
class TOutcomes {
public:
    explicit TOutcomes(TImageCache& Cache)
        : FCache(Cache)
    {
        FCache.EventLinks()->Add(TEventLink::Of<&TOutcomes::OnEvent>(this));
    }
    ~TOutcomes() { FCache.EventLinks()->Remove(TEventLink::Of<&TOutcomes::OnEvent>(this)); }
    size_t Count() const
    {
        std::lock_guard guard(FLock);
        return FReady.size() + FFailed.size();
    }
    std::vector<QString> Ready() const
    {
        std::lock_guard guard(FLock);
        return FReady;
    }
    std::vector<QString> Failed() const
    {
        std::lock_guard guard(FLock);
        return FFailed;
    }

private:
    void OnEvent(int State, void* Data)
    {
        const auto* entry = static_cast<const TItemPicture*>(Data);
        std::lock_guard guard(FLock);
        if (State == evDownloadReady)
            FReady.push_back(entry->ID());
        else if (State == evDownloadFailed)
            FFailed.push_back(entry->ID());
    }

    TImageCache& FCache;
    mutable std::mutex FLock;
    std::vector<QString> FReady;
    std::vector<QString> FFailed;
};

} // namespace

// Data sources need the program's host.
class LocalFile : public gvtest::THostTest { };

TEST_F(LocalFile, ReadsASpreadsheetExportWithQuotesLineBreaksAByteOrderMarkAndABadRow)
{
    LogCapture log;
    TLocalFile file;
    ASSERT_TRUE(file.Save(QStringLiteral("Messages/posts.csv"),
        "\xEF\xBB\xBF"
        "id,name,screenname,text,avatar,attachment,location,mood\r\n"
        "m1,Ann Lee,@annlee,\"Hello, studio!\",pictures/ann.png,,\"Leeds, UK\",happy\r\n"
        "m2,\"Bo \"\"The Voice\"\" Ray\",,\"Two lines\r\nin one cell\",,https://pics.example/b.jpg,,\r\n"
        ",No Id,,text without an id,,,,\r\n"
        "m4,Cy,,\"A text, with commas, and \"\"quotes\"\"\",../secret.png,,,\r\n"
        "m5,Di,,,,,,\r\n"
        "m6,Ed,,too many cells,,,,,extra\r\n"));
    ASSERT_TRUE(file.Open(QStringLiteral("Messages/posts.csv")));
    const QString folder = QFileInfo(file.Folder.FilePath(QStringLiteral("Messages"))).canonicalFilePath();
    EXPECT_EQ(Rows(*file.Source),
        (QStringList {
            QStringLiteral(
                "m1 | avatar[img]=file://%1/pictures/ann.png; location=Leeds, UK; mood=happy; name=Ann Lee; "
                "screenname=@annlee; source=posts; text=Hello, studio!")
                .arg(folder),
            "m2 | attachment[img]=https://pics.example/b.jpg; name=Bo \"The Voice\" Ray; source=posts; "
            "text=Two lines in one cell",
            "m4 | name=Cy; source=posts; text=A text, with commas, and \"quotes\"",
        }));
    // Each skipped record or dropped picture is named with its row as a spreadsheet shows it.
    for (const char* reason :
        { "row 4 skipped: it has no id",
            "row 5: the picture \"../secret.png\" lies outside the "
            "file's folder",
            "row 6 skipped: it has no text", "row 7 skipped: it has 9 cells but the header names 8 columns" })
        EXPECT_TRUE(
            Logged(log, QStringLiteral("Data source \"Viewer Messages\": ") + QString::fromLatin1(reason)))
            << reason;
}

TEST_F(LocalFile, EditingTheFileUpdatesTheSource)
{
    TLocalFile file;
    ASSERT_TRUE(file.Save(QStringLiteral("posts.csv"), "id,text\nA,first\nB,second\n"));
    ASSERT_TRUE(file.Open(QStringLiteral("posts.csv")));
    ASSERT_EQ(Ids(*file.Source), (QStringList { "A", "B" }));
    // Changed, added and removed rows; the watcher sees the saved file without any refresh timer.
    ASSERT_TRUE(file.Save(QStringLiteral("posts.csv"), "id,text,source\nB,second edited,Studio\nC,third,\n"));
    EXPECT_TRUE(gvtest::WaitUntil(
        [&] {
            return Ids(*file.Source) == QStringList { "B", "C" };
        },
        20000))
        << Ids(*file.Source).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Describe(*file.Source->ByID(QStringLiteral("B"))),
        QStringLiteral("B | source=Studio; text=second edited"));
    // A file caught half written (no header yet) keeps the rundown as it was.
    ASSERT_TRUE(file.Save(QStringLiteral("posts.csv"), ""));
    ASSERT_TRUE(file.Save(QStringLiteral("posts.csv"), "id,text\nB,second edited\nC,third\nD,fourth\n"));
    EXPECT_TRUE(gvtest::WaitUntil([&] { return file.Source->Count() == 3; }, 20000));
}

TEST_F(LocalFile, AFeedFileIsReadWithItsPicturesBesideIt)
{
    TLocalFile file;
    ASSERT_TRUE(file.Save(QStringLiteral("Show/feed.json"),
        R"({"version":"https://jsonfeed.org/version/1.1","title":"Studio Desk","items":[)"
        R"({"id":"s1","content_text":"From the studio","image":"stills/one.jpg"}]})"));
    ASSERT_TRUE(file.Open(QStringLiteral("Show/feed.json")));
    const QString folder = QFileInfo(file.Folder.FilePath(QStringLiteral("Show"))).canonicalFilePath();
    EXPECT_EQ(Rows(*file.Source),
        QStringList { QStringLiteral("s1 | attachment[img]=file://%1/stills/one.jpg; source=Studio Desk; "
                                     "text=From the studio")
                          .arg(folder) });
}

TEST_F(LocalFile, TheImageCacheCopiesOnlyPicturesOfAFolderALocalFileReads)
{
    gvtest::TempAppFolder folder;
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("Show/pictures/ann.png"), "PNGDATA"));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("Private/key.png"), "SECRET"));
    const QString granted
        = QUrl::fromLocalFile(folder.FilePath(QStringLiteral("Show/pictures/ann.png"))).toString();
    const QString elsewhere
        = QUrl::fromLocalFile(folder.FilePath(QStringLiteral("Private/key.png"))).toString();
    TImageCache cache("ImageCache", folder.FilePath(QStringLiteral("Cache")));
    TOutcomes outcomes(cache);
    {
        TLocalPictureGrant grant(folder.FilePath(QStringLiteral("Show")));
        cache.Add(QStringLiteral("granted"), granted, citAvatar, QStringLiteral(".png"));
        cache.Add(QStringLiteral("elsewhere"), elsewhere, citAvatar, QStringLiteral(".png"));
        ASSERT_TRUE(gvtest::WaitUntil([&] { return outcomes.Count() == 2; }));
    }
    EXPECT_EQ(outcomes.Ready(), std::vector<QString> { "granted" });
    EXPECT_EQ(outcomes.Failed(), std::vector<QString> { "elsewhere" });
    QFile copy(cache.FileName(QStringLiteral("granted"), citAvatar, QStringLiteral(".png")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("PNGDATA"));
    EXPECT_FALSE(
        QFileInfo::exists(cache.FileName(QStringLiteral("elsewhere"), citAvatar, QStringLiteral(".png"))));
}
