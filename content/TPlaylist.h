#pragma once
#include "content/TBaseDataSource.h"

class TPlaylistManager;

// An operator's playlist: never trimmed, no plug-in, a new GUID at every start.
class TPlaylist : public TBaseDataSource {
public:
    // The playlist takes its services from Manager and has it save its file; nullptr gives it
    // neither.
    explicit TPlaylist(TPlaylistManager* Manager);

    bool IsPlaylist() const override { return true; }
    void ClearAllItems() override;
    // Also has "Playlists.xml" written.
    void UnfloatAll() override;
    // Reads the "playlist" element at the reader's position: clears, then name, settings and
    // items (each added, so the first becomes the next item). Always true.
    bool LoadFromXML(TXMLUnicode& Xml) override;
    void SaveToXML(TXMLUnicode& Xml) override;

private:
    TPlaylistManager* FManager;
};
