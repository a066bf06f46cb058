// The managers write their files element by element as they go; the bytes must be those of the
// whole document written at once.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "foundation/TXMLUnicode.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

// What the manager's file must hold: every source written into one document, then saved whole.
template <class TManager> QByteArray WholeDocument(const TManager& Manager, const QString& Root)
{
    TXMLUnicode xml;
    xml.CreateElement(Root);
    for (int i = 0; i < Manager.Count(); ++i) {
        xml.PushBookMark();
        Manager.Item(i)->SaveToXML(xml);
        xml.PopBookMark();
    }
    xml.CloseElement();
    QByteArray bytes;
    EXPECT_TRUE(xml.SaveToString(bytes));
    return bytes;
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using ManagerFiles = gvtest::THostTest;

TEST_F(ManagerFiles, StreamedFilesEqualTheWholeDocument)
{
    gvtest::TempAppFolder folder;
    {
        TPlaylistManager manager(nullptr);
        ASSERT_TRUE(manager.SavePlaylists()); // no playlists: "<playlists/>"
        EXPECT_EQ(folder.ReadFile("Playlists.xml"), WholeDocument(manager, "playlists"));

        auto* full = new TPlaylist(&manager);
        full->SetName("Lower thirds & <more>");
        manager.Add(full);
        manager.Add(new TPlaylist(&manager)); // no items
        for (int i = 0; i < 300; ++i) {
            auto* item = new TContentItem;
            item->SetID(QString("post'%1\"").arg(i));
            item->SetPlayCount(i % 3 ? i : 0); // one digit and more
            item->SetFloated(i % 5 == 0);
            if (i % 7) { // some items have no fields at all
                item->AddField("text", QString("caf\u00E9 & <b>%1</b>\n").arg(i), ftText);
                item->AddField("avatar", QString("https://pics.example/%1.jpg").arg(i), ftImage);
                item->AddField("count", QString::number(i * 1000), ftNumber);
                item->AddField("odd", QString(), ftOther);
            }
            full->Add(item);
        }
        ASSERT_TRUE(manager.SavePlaylists());
        EXPECT_EQ(folder.ReadFile("Playlists.xml"), WholeDocument(manager, "playlists"));
    }
    {
        TDataSourceManager manager(nullptr);
        for (int i = 0; i < 3; ++i) {
            TLiveDataSource* source = manager.Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
            source->SetName(QString("Wall & %1").arg(i));
            manager.AddDataSource(source);
        }
        ASSERT_TRUE(manager.SaveDataSources());
        EXPECT_EQ(folder.ReadFile("Sources.xml"), WholeDocument(manager, "sources"));
    }
}
