#include "content/TPlaylist.h"

#include "content/TContentItem.h"
#include "content/TPlaylistManager.h"
#include "content/TPlaylistsSnapshot.h"
#include "foundation/TXMLUnicode.h"

TPlaylist::TPlaylist(TPlaylistManager* Manager)
    : TBaseDataSource(Manager ? Manager->Services() : nullptr)
    , FManager(Manager)
{
}

void TPlaylist::ClearAllItems()
{
    SetNextItem(nullptr);
    ClearItems();
}

void TPlaylist::UnfloatAll()
{
    TBaseDataSource::UnfloatAll();
    if (FManager)
        FManager->ScheduleSave();
}

void TPlaylist::SaveToXML(TXMLUnicode& Xml)
{
    TPlaylistsSnapshot snapshot;
    snapshot.Add(*this);
    snapshot.WriteElements(Xml);
}

bool TPlaylist::LoadFromXML(TXMLUnicode& Xml)
{
    ClearItems();
    const QString name = Xml.TextByName(QStringLiteral("name")).AsString(QString());
    SetName(name.trimmed().isEmpty() ? QStringLiteral("Playlist") : name);
    Xml.PushBookMark();
    if (Xml.MoveTo(QStringLiteral("config"), false))
        Config().LoadFromXML(Xml);
    Xml.PopBookMark();
    Xml.PushBookMark();
    if (Xml.MoveTo(QStringLiteral("content"), false)) {
        while (Xml.Next(QStringLiteral("item"))) {
            // A file cut inside an item: its fields may be missing, so it never reaches air.
            if (Xml.Current()->Unfinished())
                continue;
            Xml.PushBookMark();
            auto* item = new TContentItem;
            item->LoadFromXML(Xml);
            if (TItemGates* gates = Services() ? Services()->ItemGates : nullptr)
                gates->Restore(*this, *item);
            Add(item);
            Xml.PopBookMark();
        }
    }
    Xml.PopBookMark();
    return true;
}
