#include "ui/TfrmPlaylists.h"

#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"

#include <QAction>

TfrmPlaylists::TfrmPlaylists(TPlaylistManager* Manager, QWidget* Parent)
    : TfrmListPanel(QStringLiteral("Playlists"),
        { { QStringLiteral("#"), 35, false }, { QStringLiteral("Name"), 462, true } }, Manager->EventLinks(),
        Parent)
    , FManager(Manager)
{
    setObjectName(QStringLiteral("frmPlaylists"));
    connect(actionAdd, &QAction::triggered, this, [this] { Add(); });
    AddToolButton(actionAdd);
    AddToolButton(actionDelete);
    Model()->Refresh();
}

int TfrmPlaylists::ObjectCount() const
{
    return FManager->Count();
}

TPlaylist* TfrmPlaylists::SelectedPlaylist() const
{
    const int row = SelectedRow();
    return row >= 0 && row < FManager->Count() ? FManager->Item(row) : nullptr;
}

QString TfrmPlaylists::CellText(int Row, int Column) const
{
    return Column == 1 ? FManager->Item(Row)->Name() : QString();
}

void TfrmPlaylists::StoreCell(int Row, int Column, const QString& Value)
{
    if (Column != 1)
        return;
    TPlaylist* playlist = FManager->Item(Row);
    playlist->SetName(Value.trimmed());
    playlist->EventLinks()->Notify(evSourceNameChanged, playlist);
    FManager->ScheduleSave();
}

void TfrmPlaylists::Add()
{
    auto* playlist = new TPlaylist(FManager);
    playlist->SetName(QStringLiteral("New Playlist"));
    FManager->Add(playlist);
    Model()->Refresh();
    FManager->ScheduleSave();
}

void TfrmPlaylists::DeleteSelected()
{
    if (TPlaylist* playlist = SelectedPlaylist()) {
        if (!ConfirmDelete(QStringLiteral("Are you sure you want to delete this playlist?")))
            return;
        FManager->Delete(playlist);
        Model()->Refresh();
    }
    FManager->ScheduleSave();
}

void TfrmPlaylists::Open()
{
    if (TPlaylist* playlist = SelectedPlaylist())
        FManager->ShowPlaylist(playlist);
}

bool TfrmPlaylists::IsCountEvent(int State) const
{
    return State == evPlaylistAdded || State == evPlaylistDeleted;
}
