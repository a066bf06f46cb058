#pragma once
#include "ui/TfrmListPanel.h"

class TPlaylist;
class TPlaylistManager;

// The "Playlists" panel: lists the playlists and adds, deletes, opens and renames them, writing
// "Playlists.xml" after each command.
class TfrmPlaylists : public TfrmListPanel {
    Q_OBJECT
public:
    explicit TfrmPlaylists(TPlaylistManager* Manager, QWidget* Parent = nullptr);

    void Add();
    TPlaylist* SelectedPlaylist() const;

    int ObjectCount() const override;
    QString CellText(int Row, int Column) const override;
    void StoreCell(int Row, int Column, const QString& Value) override;

protected:
    void Open() override;
    void DeleteSelected() override;
    bool IsCountEvent(int State) const override;

private:
    TPlaylistManager* FManager;
};
