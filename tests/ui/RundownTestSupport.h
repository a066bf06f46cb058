#pragma once
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TEngineLink.h"
#include "engine/TPlaybackManager.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TRundownModel.h"
#include "ui/TfrmRundown.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace gvtest {

// Answers the next question box with Button and records its text and icon.
struct TAnswer {
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool Asked = false;
};

inline std::shared_ptr<TAnswer> Answer(QMessageBox::StandardButton Button)
{
    auto answer = std::make_shared<TAnswer>();
    WhenModal<QMessageBox>([answer, Button](QMessageBox* Box) {
        answer->Asked = true;
        answer->Text = Box->text();
        answer->Icon = Box->icon();
        Box->button(Button)->click();
    });
    return answer;
}

inline TContentItem* MakeItem(const QString& ID, const QString& Text = QString())
{
    auto* item = new TContentItem;
    item->SetID(ID);
    item->AddField("name", "Name " + ID, ftText);
    item->AddField("screenname", "@" + ID, ftText);
    item->AddField("text", Text.isEmpty() ? "Post " + ID : Text, ftText);
    item->AddField("location", "Town " + ID, ftText);
    item->AddField("avatar", "", ftImage);
    return item;
}

// The items the rundown's rows show, in row order.
inline QList<TContentItem*> Rows(const TRundownModel& Model)
{
    QList<TContentItem*> rows;
    for (int i = 0; i < Model.rowCount(); ++i)
        rows << Model.Item(i);
    return rows;
}

inline QList<TContentItem*> Items(const TBaseDataSource& Source)
{
    QList<TContentItem*> items;
    for (int i = 0; i < Source.Count(); ++i)
        items << Source.ByIndex(i);
    return items;
}

inline QStringList IDs(const QList<TContentItem*>& Items)
{
    QStringList ids;
    for (const TContentItem* item : Items)
        ids << item->ID();
    return ids;
}

// The selected rows of a rundown, in selection order.
inline QList<int> SelectedRows(const TfrmRundown& Rundown)
{
    QList<int> rows;
    for (const QModelIndex& index : Rundown.List()->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// Selects exactly the given rows of a rundown, the first becoming the current row.
inline void SelectRows(TfrmRundown& Rundown, const QList<int>& Rows)
{
    QItemSelectionModel* selection = Rundown.List()->selectionModel();
    selection->clearSelection();
    for (int i = 0; i < Rows.size(); ++i) {
        const QModelIndex index = Rundown.Model()->index(Rows[i], 0);
        if (i == 0)
            selection->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        else
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// A whole host over the demo engine project with the engine's clock stopped. Scene list:
// 0 LowerThird, 1 FullScreen (director), 2 Crawl (group), 3 Roll (group).
class RundownHostFixture : public ::testing::Test {
protected:
    enum { LowerThird = 0, FullScreen = 1, Crawl = 2, Roll = 3 };

    void SetUp() override
    {
        Home.UseDemoEngine();
        Host = std::make_unique<gvtest::TTestHost>();
    }
    void TearDown() override { Host.reset(); }

    // A playlist owned by the playlist manager, playing into Style.
    TPlaylist* MakePlaylist(const QString& Name, int Style, const QStringList& Ids)
    {
        auto* playlist = new TPlaylist(Host->PlaylistManager());
        playlist->SetName(Name);
        Host->PlaylistManager()->Add(playlist);
        playlist->SetStyle(Style);
        for (const QString& id : Ids)
            playlist->Add(MakeItem(id));
        return playlist;
    }

    gvtest::TempAppFolder Home;
    std::unique_ptr<gvtest::TTestHost> Host;
};

} // namespace gvtest
