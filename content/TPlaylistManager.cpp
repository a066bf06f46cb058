#include "content/TPlaylistManager.h"

#include "content/TContentItem.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistsSnapshot.h"
#include "content/gsEvents.h"
#include "foundation/AppFolder.h"
#include "foundation/TXMLUnicode.h"

TPlaylistManager::TPlaylistManager(const TContentServices* Services)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FPlaylists(
          FEventLinks.get(), evPlaylistAdded, evPlaylistDeleted, true, &TPlaylistManager::FileName,
          [this] { return TakeSnapshot(); }, Services ? Services->SaveStatus : nullptr,
          QByteArrayLiteral("SavePlaylists"))
    , FServices(Services)
{
}

TPlaylistManager::~TPlaylistManager()
{
    FPlaylists.Clear();
    FEventLinks.reset();
}

QString TPlaylistManager::FileName()
{
    return ApplicationFolder() + QStringLiteral("Playlists.xml");
}

void TPlaylistManager::LoadPlaylists()
{
    FPlaylists.Load(QStringLiteral("playlists"), QStringLiteral("playlist"), FileName(),
        [this](TXMLUnicode& xml, QString&) {
            auto* playlist = new TPlaylist(this);
            playlist->LoadFromXML(xml);
            return playlist;
        });
}

bool TPlaylistManager::SavePlaylists()
{
    return FPlaylists.Save();
}

void TPlaylistManager::ScheduleSave()
{
    FPlaylists.ScheduleSave();
}

std::unique_ptr<TPlaylistsSnapshot> TPlaylistManager::TakeSnapshot() const
{
    auto snapshot = std::make_unique<TPlaylistsSnapshot>();
    int items = 0, fields = 0;
    for (int i = 0; i < Count(); ++i) {
        const TPlaylist* playlist = Item(i);
        items += playlist->Count();
        for (int j = 0; j < playlist->Count(); ++j)
            fields += playlist->ByIndex(j)->FieldCount();
    }
    snapshot->Reserve(items, fields);
    for (int i = 0; i < Count(); ++i)
        snapshot->Add(*Item(i));
    return snapshot;
}

void TPlaylistManager::Add(TPlaylist* Playlist)
{
    FPlaylists.Add(Playlist);
}

void TPlaylistManager::Delete(TPlaylist* Playlist)
{
    FPlaylists.Delete(Playlist);
}

void TPlaylistManager::ShowPlaylist(TPlaylist* Playlist)
{
    FEventLinks->Notify(evShowPlaylist, Playlist);
}

TPlaylist* TPlaylistManager::ByGUID(const QUuid& GUID) const
{
    return FPlaylists.ByGUID(GUID);
}
