#include "TPlaylistManager.h"

#include "AppFolder.h"
#include "TPlaylist.h"
#include "TXMLUnicode.h"
#include "gsEvents.h"


TPlaylistManager::TPlaylistManager(TgsHost* Host)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FPlaylists(FEventLinks.get(), evPlaylistAdded, evPlaylistDeleted)
    , FHost(Host)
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

bool TPlaylistManager::SavePlaylists() const { return FPlaylists.Save(QStringLiteral("playlists"), FileName()); }

void TPlaylistManager::Add(TPlaylist* Playlist) { FPlaylists.Add(Playlist); }

void TPlaylistManager::Delete(TPlaylist* Playlist) { FPlaylists.Delete(Playlist); }

void TPlaylistManager::ShowPlaylist(TPlaylist* Playlist)
{
    FEventLinks->Notify(evShowPlaylist, Playlist);
}

TPlaylist* TPlaylistManager::ByGUID(const QUuid& GUID) const { return FPlaylists.ByGUID(GUID); }
