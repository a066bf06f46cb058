#pragma once
#include "content/TPlaylist.h"
#include "content/TSourceList.h"
#include "foundation/TEventLinks.h"

#include <QUuid>

#include <memory>
#include <vector>

class TPlaylist;
class TPlaylistsSnapshot;

// Owns the playlists, stored with their items in "Playlists.xml". Announces additions
// (evPlaylistAdded), deletions (evPlaylistDeleted) and show requests (evShowPlaylist) on its
// links, on the calling thread. Main thread only.
class TPlaylistManager {
public:
    // Services go to every source the manager makes and to the sources made for it; nullptr (a
    // manager that only reads and writes its file) gives them none.
    explicit TPlaylistManager(const TContentServices* Services);
    ~TPlaylistManager();

    void Init() { }
    // Replaces the list with the playlists of "Playlists.xml"; a missing file changes nothing.
    void LoadPlaylists();
    // Writes "Playlists.xml" now, atomically, after a background write in flight; false when it
    // could not be written (the old file stays).
    bool SavePlaylists();
    // Has "Playlists.xml" written in the background within a second, without waiting for it.
    void ScheduleSave();
    // What "Playlists.xml" stores, copied for a worker to write. Main thread.
    std::unique_ptr<TPlaylistsSnapshot> TakeSnapshot() const;
    TListFileSaver& Saver() { return FPlaylists.Saver(); }
    static QString FileName();

    // Takes ownership and raises evPlaylistAdded.
    void Add(TPlaylist* Playlist);
    // Raises evPlaylistDeleted while Playlist is still valid, then frees it.
    void Delete(TPlaylist* Playlist);
    void ShowPlaylist(TPlaylist* Playlist);
    // The playlist with that GUID, or nullptr.
    TPlaylist* ByGUID(const QUuid& GUID) const;

    int Count() const { return FPlaylists.Count(); }
    TPlaylist* Item(int Index) const { return FPlaylists.Item(Index); }
    TEventLinks* EventLinks() const { return FEventLinks.get(); }
    const TContentServices* Services() const { return FServices; }

private:
    std::unique_ptr<TEventLinks> FEventLinks;
    TSourceList<TPlaylist> FPlaylists;
    const TContentServices* FServices;
};
