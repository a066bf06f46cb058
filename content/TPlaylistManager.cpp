#include "TPlaylistManager.h"

#include "AppFolder.h"
#include "TPlaylist.h"
#include "TXMLUnicode.h"
#include "gsEvents.h"

#include <QFileInfo>

TPlaylistManager::TPlaylistManager(TgsHost* Host)
    : FEventLinks(std::make_unique<TEventLinks>())
    , FHost(Host)
{
}

TPlaylistManager::~TPlaylistManager()
{
    FEventLinks.reset();
    FPlaylists.clear();
}

QString TPlaylistManager::FileName()
{
    return ApplicationFolder() + QStringLiteral("Playlists.xml");
}

void TPlaylistManager::LoadPlaylists()
{
    if (!QFileInfo::exists(FileName()))
        return;
    TXMLUnicode xml;
    xml.LoadFromFile(FileName());
    if (!xml.SetRoot())
        return;
    if (xml.Root()->Name() != QLatin1String("playlists") && !xml.MoveTo(QStringLiteral("playlists"), true))
        return;
    FPlaylists.clear();
    while (xml.Next(QStringLiteral("playlist"))) {
        xml.PushBookMark();
        auto* playlist = new TPlaylist(this);
        playlist->LoadFromXML(xml);
        FPlaylists.emplace_back(playlist);
        FEventLinks->Notify(evPlaylistAdded, playlist);
        xml.PopBookMark();
    }
}

bool TPlaylistManager::SavePlaylists() const
{
    TXMLUnicode xml;
    xml.CreateElement(QStringLiteral("playlists"));
    for (const auto& playlist : FPlaylists) {
        xml.PushBookMark();
        playlist->SaveToXML(xml);
        xml.PopBookMark();
    }
    xml.CloseElement();
    return xml.SaveToFile(FileName());
}

void TPlaylistManager::Add(TPlaylist* Playlist)
{
    FPlaylists.emplace_back(Playlist);
    FEventLinks->Notify(evPlaylistAdded, Playlist);
}

void TPlaylistManager::Delete(TPlaylist* Playlist)
{
    for (auto it = FPlaylists.begin(); it != FPlaylists.end(); ++it) {
        if (it->get() == Playlist) {
            std::unique_ptr<TPlaylist> owned = std::move(*it);
            FPlaylists.erase(it);
            FEventLinks->Notify(evPlaylistDeleted, Playlist);
            return;
        }
    }
}

void TPlaylistManager::ShowPlaylist(TPlaylist* Playlist)
{
    FEventLinks->Notify(evShowPlaylist, Playlist);
}

TPlaylist* TPlaylistManager::ByGUID(const QUuid& GUID) const
{
    for (const auto& playlist : FPlaylists)
        if (playlist->GUID() == GUID)
            return playlist.get();
    return nullptr;
}
