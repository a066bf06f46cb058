#pragma once
#include "content/TContentItem.h"
#include "content/TDataSourceConfig.h"
#include "content/TListSnapshot.h"

#include <vector>

class TPlaylist;

// What "Playlists.xml" stores of the playlists: names, settings and items with their fields.
// Taking it copies values only (the texts are shared), so a list of ten thousand items is taken
// in a few milliseconds on the main thread and written on a worker.
class TPlaylistsSnapshot : public TListSnapshot {
public:
    // Room for the items and fields of Playlists, so that taking them never moves the lists.
    void Reserve(int Items, int Fields);
    // Copies what the file stores of Playlist, behind the playlists taken before. Main thread.
    void Add(const TPlaylist& Playlist);
    // Writes one "playlist" element per playlist at the writer's position; every element is
    // closed also when writing throws.
    void WriteElements(TXMLUnicode& Xml) const;
    // Streams the root "playlists" with every playlist into FileName, atomically.
    bool WriteTo(const QString& FileName, QString& Error) override;

private:
    struct TItem {
        QString ID;
        int32_t PlayCount;
        bool Floated;
        int FieldCount;
    };
    struct TPlaylistState {
        QString Name;
        TDataSourceConfig Config;
        int ItemCount;
    };
    std::vector<TPlaylistState> FPlaylists;
    std::vector<TItem> FItems;
    std::vector<TStoredField> FFields;
};
