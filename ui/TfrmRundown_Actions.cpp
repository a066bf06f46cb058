// The rundown's actions, menus, question boxes and drag and drop.
#include "ui/TfrmRundown.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TItemFit.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "engine/TContentScene.h"
#include "engine/TFitService.h"
#include "ui/TRundownDelegate.h"
#include "ui/TRundownModel.h"
#include "ui/TRundownModeration.h"
#include "ui/TViewTheme.h"
#include "ui/TfrmColorEditDialog.h"
#include "ui/TfrmEditText.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QToolBar>

#include <algorithm>

namespace {

// A modal Yes/No question; Escape and the default answer No.
bool Ask(QWidget* Parent, QMessageBox::Icon Icon, const QString& Text)
{
    QMessageBox box(Icon,
        Icon == QMessageBox::Warning ? QStringLiteral("Warning") : QStringLiteral("Confirm"), Text,
        QMessageBox::Yes | QMessageBox::No, Parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

const QString TextFilter = QStringLiteral("Text List (*.txt)");
const QString CSVFilter = QStringLiteral("CSV (Comma delimited) (*.csv)");

} // namespace

void TfrmRundown::CreateActions()
{
    const auto make = [this](QAction*& Action, const char* Name, const QString& Caption,
                          const QKeySequence& Key, void (TfrmRundown::*Handler)()) {
        Action = new QAction(Caption, this);
        Action->setObjectName(QLatin1String(Name));
        Action->setShortcut(Key);
        // Several rundowns live side by side: a shortcut acts on the one holding the focus.
        Action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(Action);
        connect(Action, &QAction::triggered, this, Handler);
    };
    // Function keys take: no typing in a text field can hit them, and the operator's hand finds
    // them without looking.
    make(actionPlay, "actionPlay", QStringLiteral("Play"), Qt::Key_F1, &TfrmRundown::OnPlay);
    make(actionAdvance, "actionAdvance", QStringLiteral("Advance"), Qt::Key_F2, &TfrmRundown::OnAdvance);
    make(actionAnimateOut, "actionAnimateOut", QStringLiteral("Animate Out"), Qt::Key_F3,
        &TfrmRundown::OnAnimateOut);
    for (QAction* take : { actionPlay, actionAdvance, actionAnimateOut })
        take->setToolTip(
            QStringLiteral("%1 (%2)").arg(take->text(), take->shortcut().toString(QKeySequence::NativeText)));
    make(actionRefresh, "actionRefresh", QStringLiteral("Refresh"), Qt::Key_F5, &TfrmRundown::OnRefresh);
    make(actionSetNextItem, "actionSetNextItem", QStringLiteral("Set as Next Item"), {},
        &TfrmRundown::OnSetNextItem);
    make(actionFloat, "actionFloat", QStringLiteral("Float"), Qt::CTRL | Qt::Key_F, &TfrmRundown::OnFloat);
    actionFloat->setCheckable(true);
    make(actionUnfloatAll, "actionUnfloatAll", QStringLiteral("Unfloat All"),
        Qt::CTRL | Qt::SHIFT | Qt::Key_F, &TfrmRundown::OnUnfloatAll);
    make(actionEditText, "actionEditText", QStringLiteral("Edit Text..."), Qt::Key_F4,
        &TfrmRundown::OnEditText);
    make(actionDelete, "actionDelete", QStringLiteral("Delete"), Qt::Key_Delete, &TfrmRundown::OnDelete);
    make(actionExport, "actionExport", QStringLiteral("&Export to Text..."), {}, &TfrmRundown::OnExport);
    make(actionClearAll, "actionClearAll", QStringLiteral("&Clear all items..."), {},
        &TfrmRundown::OnClearAll);
    make(actionLargerFont, "actionLargerFont", QStringLiteral("&Increase Font Size"), {},
        &TfrmRundown::OnLargerFont);
    make(actionSmallerFont, "actionSmallerFont", QStringLiteral("&Decrease Font Size"), {},
        &TfrmRundown::OnSmallerFont);
    make(actionBackgroundColor, "actionBackgroundColor", QStringLiteral("&Edit Background Color..."), {},
        &TfrmRundown::OnBackgroundColor);
    make(actionPlaybackControls, "actionPlaybackControls", QStringLiteral("Enable Playback Controls"), {},
        &TfrmRundown::OnPlaybackControls);
    actionPlaybackControls->setCheckable(true);
}

void TfrmRundown::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(actionExport);
    file->addAction(actionClearAll);
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(actionLargerFont);
    view->addAction(actionSmallerFont);
    view->addSeparator();
    view->addAction(actionBackgroundColor);
    QMenu* rowColors = view->addMenu(QStringLiteral("&Row Colors"));
    FRowColorGroup = new QActionGroup(this);
    const QString captions[RowColorCount] = { QStringLiteral("&No Color"), QStringLiteral("&Yellow"),
        QStringLiteral("&Red"), QStringLiteral("&Blue"), QStringLiteral("&Orange"), QStringLiteral("&Green"),
        QStringLiteral("&Purple") };
    for (int i = 0; i < RowColorCount; ++i) {
        QAction* action = rowColors->addAction(captions[i]);
        action->setObjectName(QStringLiteral("actionRowColor%1").arg(i));
        action->setCheckable(true);
        action->setData(i);
        FRowColorGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { OnRowColor(i); });
    }

    FItemMenu = new QMenu(this);
    FItemMenu->setObjectName(QStringLiteral("pmItem"));
    FAddToPlaylistMenu = new QMenu(QStringLiteral("Add To Playlist"), this);
    FAddToPlaylistMenu->setObjectName(QStringLiteral("miAddToPlaylist"));
    connect(FItemMenu, &QMenu::aboutToShow, this, &TfrmRundown::RebuildItemMenu);

    QToolBar* toolbar = addToolBar(QStringLiteral("Rundown"));
    toolbar->setObjectName(QStringLiteral("tbRundown"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->addAction(actionRefresh);
    toolbar->addAction(actionPlaybackControls);
    toolbar->addSeparator();
    auto* label = new QLabel(QStringLiteral("Autoplay Enabled"), toolbar);
    label->setObjectName(QStringLiteral("lblAutoplayEnabled"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    TViewTheme::Instance()->FollowSheet(label, [label](const TViewTheme& Theme) {
        return QStringLiteral("color: %1; padding: 0 6px;")
            .arg(Theme.Legible(QColor(0x00, 0x5A, 0x00), label->palette().color(QPalette::Window)).name());
    });
    FAutoplayLabelAction = toolbar->addWidget(label);
    FAutoplayLabelAction->setVisible(false);
}

void TfrmRundown::RebuildItemMenu()
{
    UpdateItemActions();
    const bool playlist = FDataSource && FDataSource->IsPlaylist();
    FItemMenu->clear();
    FItemMenu->addAction(actionSetNextItem);
    FItemMenu->addAction(actionFloat);
    FItemMenu->addAction(actionUnfloatAll);
    if (playlist) {
        FItemMenu->addSeparator();
        FItemMenu->addAction(actionEditText);
        FItemMenu->addAction(actionDelete);
    }
    FModeration->AddToMenu(FItemMenu);
    FItemMenu->addSeparator();
    FAddToPlaylistMenu->clear();
    TPlaylistManager* playlists = gsHost()->PlaylistManager();
    for (int i = 0; i < playlists->Count(); ++i) {
        TPlaylist* target = playlists->Item(i);
        if (target == FDataSource)
            continue;
        QAction* entry = FAddToPlaylistMenu->addAction(target->Name());
        // Looked up again when chosen: the playlist may be gone by then.
        const QUuid guid = target->GUID();
        connect(entry, &QAction::triggered, this, [this, guid] {
            TPlaylist* playlist = gsHost()->PlaylistManager()->ByGUID(guid);
            if (!playlist)
                return;
            for (TContentItem* item : SelectedItems()) {
                auto* copy = new TContentItem;
                copy->AssignContent(*item);
                copy->GenerateRandomID();
                if (TContentItem* kept = playlist->AddItem(copy))
                    playlist->RequestImage(kept);
            }
        });
    }
    FAddToPlaylistMenu->setEnabled(!FAddToPlaylistMenu->isEmpty());
    FItemMenu->addMenu(FAddToPlaylistMenu);
}

void TfrmRundown::UpdateItemActions()
{
    const QList<TContentItem*> selected = SelectedItems();
    actionSetNextItem->setEnabled(selected.size() == 1);
    actionFloat->setEnabled(!selected.isEmpty());
    actionFloat->setChecked(!selected.isEmpty() && selected.first()->Floated());
}

QList<TContentItem*> TfrmRundown::SelectedItems() const
{
    QModelIndexList rows = FList->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
        [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    QList<TContentItem*> items;
    items.reserve(rows.size());
    for (const QModelIndex& row : rows)
        if (TContentItem* item = FModel->Item(row.row()))
            items.append(item);
    return items;
}

void TfrmRundown::SelectOnly(const TContentItem* Item, bool Scroll)
{
    FModel->Flush();
    const QModelIndex index = FModel->IndexOf(Item);
    if (!index.isValid())
        return;
    FList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (Scroll)
        FList->scrollTo(index);
}

void TfrmRundown::OnSetNextItem()
{
    const QList<TContentItem*> selected = SelectedItems();
    if (!FDataSource || selected.isEmpty())
        return;
    FDataSource->SetNextItem(selected.first());
    FList->viewport()->update();
}

void TfrmRundown::PlaySelected(bool Reselect)
{
    if (!FDataSource)
        return;
    const QList<TContentItem*> selected = SelectedItems();
    TContentItem* item = selected.isEmpty() ? FDataSource->NextItem() : selected.first();
    if (!item || !FModeration->ConfirmPlay(item) || !ConfirmFit(*item))
        return;
    FDataSource->PlayAndCueNext(item, TTake { TTakeKind::Operator });
    if (Reselect)
        SelectOnly(FDataSource->NextItem());
    FList->viewport()->update();
}

bool TfrmRundown::ConfirmFit(const TContentItem& Item)
{
    const std::shared_ptr<const TItemFit>& fit = Item.Fit();
    const TContentScene* scene = FDataSource->Scene();
    // A source that refuses what does not fit refuses the take itself, and says so.
    if (!fit || fit->State != fitProblem || !scene || FDataSource->Config().FitPolicy == fpRefuse)
        return true;
    QStringList problems;
    for (const QString& problem : fit->OverflowProblems())
        problems << QStringLiteral("the ") + problem;
    const QList<char32_t> missing = fit->MissingGlyphs();
    if (!missing.isEmpty())
        problems << QStringLiteral("no glyph for ") + TItemFit::CodePointsText(missing);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
        QStringLiteral("This item does not fit %1: %2. Play anyway?")
            .arg(scene->SceneName(), problems.join(QStringLiteral("; "))),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TfrmRundown::OnPlay()
{
    OnSetNextItem();
    PlaySelected(true);
}

void TfrmRundown::OnDoubleClick(const QModelIndex& Index)
{
    // On a playlist's fit warning the operator mends the text rather than airing it.
    const TContentItem* item = FModel->Item(Index.row());
    if (FDataSource && FDataSource->IsPlaylist() && Index.column() == TRundownModel::colFit && item
        && item->Fit() && item->Fit()->State == fitProblem) {
        OnEditText();
        return;
    }
    if (!FDataSource || !FDataSource->Config().PlaybackEnabled)
        return;
    OnSetNextItem();
    if (FDataSource->AutoPlay())
        return;
    if (!SelectedItems().isEmpty())
        PlaySelected(false);
}

void TfrmRundown::OnAdvance()
{
    if (!FDataSource)
        return;
    FDataSource->MoveToNextItem();
    SelectOnly(FDataSource->NextItem());
    FList->viewport()->update();
}

void TfrmRundown::OnAnimateOut()
{
    if (!FDataSource)
        return;
    FDataSource->TakeOut();
    FList->viewport()->update();
}

void TfrmRundown::OnAutoPlay()
{
    if (FDataSource)
        FDataSource->SetAutoPlay(!FDataSource->AutoPlay());
}

void TfrmRundown::OnRefresh()
{
    if (FDataSource)
        FDataSource->RefreshData();
}

void TfrmRundown::OnFloat()
{
    const QList<TContentItem*> selected = SelectedItems();
    if (selected.isEmpty()) {
        UpdateItemActions();
        return;
    }
    const bool floated = !selected.first()->Floated();
    for (TContentItem* item : selected) {
        item->SetFloated(floated);
        FModel->RepaintItem(item);
    }
    StoredStateChanged();
    UpdateItemActions();
}

void TfrmRundown::OnUnfloatAll()
{
    if (!FDataSource
        || !Ask(this, QMessageBox::Question, QStringLiteral("Are you sure you want to unfloat all items")))
        return;
    FDataSource->UnfloatAll();
    FList->viewport()->update();
    UpdateItemActions();
}

void TfrmRundown::OnEditText()
{
    TContentItem* item = FModel->Item(FList->currentIndex().row());
    TContentField* field = item ? item->GetField(QStringLiteral("text")) : nullptr;
    if (!field)
        return;
    QString text = field->Value();
    // A playlist's text is the operator's to mend: the dialog shows its fit as it is typed.
    TfrmEditText::TFitJobMaker makeJob;
    TFitService* fit = TFitService::Instance();
    if (fit && FDataSource && FDataSource->IsPlaylist()) {
        TBaseDataSource* source = FDataSource;
        // The source may go while the dialog is open; its fit is then unknown.
        makeJob = [fit, source](const QString& Text) {
            return fit->Knows(source) ? fit->JobFor(*source, fnText, Text) : TFitJob();
        };
    }
    if (!TfrmEditText::Execute(
            this, QStringLiteral("Edit Text"), text, makeJob, fit ? fit->Measure() : gvPtr<IgvTextMeasure>()))
        return;
    // The dialog was modal: the item may have gone meanwhile.
    if (FModel->RowOf(item) < 0)
        return;
    field->SetValue(text);
    FModel->RepaintItem(item);
    // Its fit is checked again.
    FDataSource->NotifyItemChanged(item);
    StoredStateChanged();
}

void TfrmRundown::OnDelete()
{
    if (!FDataSource || !FDataSource->IsPlaylist())
        return;
    const QList<TContentItem*> selected = SelectedItems();
    if (selected.isEmpty())
        return;
    const QString question = selected.size() == 1
        ? QStringLiteral("Are you sure you want to delete this item?")
        : QStringLiteral("Are you sure you want to delete these items?");
    if (!Ask(this, QMessageBox::Warning, question))
        return;
    for (TContentItem* item : selected) {
        if (FModel->RowOf(item) < 0)
            continue; // gone while the question was up
        if (item->Status() == csCued)
            item->SetStatus(csIdle);
        if (FDataSource->NextItem() == item)
            FDataSource->SetNextItem(nullptr);
        FDataSource->Remove(item);
    }
}

void TfrmRundown::OnClearAll()
{
    if (!FDataSource
        || !Ask(this, QMessageBox::Warning, QStringLiteral("Are you sure you want to clear all items?")))
        return;
    // One reset of the view instead of a removal per row.
    FModel->BeginHold();
    struct TRelease {
        TRundownModel* Model;
        ~TRelease() { Model->EndHold(); }
    } release { FModel };
    FDataSource->ClearAllItems();
}

void TfrmRundown::OnExport()
{
    if (!FDataSource)
        return;
    QFileDialog dialog(this, QStringLiteral("Export to Text"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({ TextFilter, CSVFilter });
    dialog.selectNameFilter(TextFilter);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& Filter) {
        dialog.setDefaultSuffix(Filter == CSVFilter ? QStringLiteral("csv") : QStringLiteral("txt"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !FDataSource)
        return;
    const QString fileName = dialog.selectedFiles().first();
    const bool written = dialog.selectedNameFilter() == CSVFilter ? FDataSource->SaveToCSVFile(fileName)
                                                                  : FDataSource->SaveToTextFile(fileName);
    if (!written)
        QMessageBox::critical(this, QStringLiteral("Error"),
            QStringLiteral("Cannot create file \"%1\".").arg(QDir::toNativeSeparators(fileName)));
}

void TfrmRundown::OnLargerFont()
{
    if (!FDataSource)
        return;
    FDataSource->Config().FontSize = std::clamp(FDataSource->Config().FontSize + 1, 7, 20);
    StoredStateChanged();
    ApplyFontSize();
}

void TfrmRundown::OnSmallerFont()
{
    if (!FDataSource)
        return;
    FDataSource->Config().FontSize = std::clamp(FDataSource->Config().FontSize - 1, 7, 20);
    StoredStateChanged();
    ApplyFontSize();
}

void TfrmRundown::OnBackgroundColor()
{
    if (!FDataSource)
        return;
    TColorChannels channels = ChannelsFromBGR(FColor);
    const auto live = [this](const QColor& Colour) {
        SetColor(quint32(Colour.red()) | quint32(Colour.green()) << 8 | quint32(Colour.blue()) << 16);
    };
    if (TfrmColorEditDialog::Execute(this, channels, live, QStringLiteral("Edit Background Color"))) {
        if (!FDataSource)
            return;
        FDataSource->Config().RundownColor = BGRFromChannels(channels);
        SetColor(FDataSource->Config().RundownColor);
        StoredStateChanged();
    } else if (FDataSource) {
        SetColor(FDataSource->Config().RundownColor);
    }
}

void TfrmRundown::OnRowColor(int RowColor)
{
    if (!FDataSource)
        return;
    FDataSource->Config().RowColor = RowColor;
    FDelegate->SetRowColor(RowColor);
    FList->viewport()->update();
    StoredStateChanged();
}

void TfrmRundown::OnPlaybackControls()
{
    if (!FDataSource) {
        actionPlaybackControls->setChecked(false);
        return;
    }
    FDataSource->Config().PlaybackEnabled = !FDataSource->Config().PlaybackEnabled;
    UpdateControls();
}

// Drag and drop.

bool TfrmRundown::AcceptsDropFrom(const TfrmRundown* From) const
{
    return FDataSource && FDataSource->IsPlaylist() && IsLive(From) && From->DataSource();
}

bool TfrmRundown::DropItems(TfrmRundown* From, const QList<TContentItem*>& Items, int TargetRow, bool Below)
{
    if (!AcceptsDropFrom(From) || Items.isEmpty())
        return false;
    FModel->Flush();
    TContentItem* under = FModel->Item(TargetRow);
    if (From == this) {
        // Below the last row counts as a drop on the lower half of the last row.
        int target = under ? FDataSource->IndexOf(under) : FDataSource->Count() - 1;
        const bool below = under ? Below : true;
        const int focused = FDataSource->IndexOf(FModel->Item(FList->currentIndex().row()));
        if (target > focused && !below)
            --target;
        else if (target < focused && below)
            ++target;
        FDataSource->MoveToIndex(Items.first(), std::max(target, 0));
        for (qsizetype i = 1; i < Items.size(); ++i)
            FDataSource->MoveToAfterItem(Items[i], Items[i - 1]);
    } else {
        // Below the last row the copies are appended; otherwise they go in at the row, in the
        // order they had in the other list.
        int target = under ? FDataSource->IndexOf(under) + (Below ? 1 : 0) : -1;
        for (const TContentItem* item : Items) {
            auto* copy = new TContentItem;
            copy->AssignContent(*item);
            copy->GenerateRandomID();
            if (target < 0) {
                FDataSource->Add(copy);
            } else {
                FDataSource->AddAtIndex(copy, target++);
            }
            if (TContentItem* kept = FDataSource->ByID(copy->ID()))
                FDataSource->RequestImage(kept);
        }
    }
    StoredStateChanged();
    return true;
}

TRundownTree::TRundownTree(TfrmRundown* Owner)
    : QTreeView(Owner)
    , FOwner(Owner)
{
}

QString TRundownTree::MimeType()
{
    return QStringLiteral("application/x-gvtallis-rundown-rows");
}

TfrmRundown* TRundownTree::DragSource(const QMimeData* Data) const
{
    if (!Data || !Data->hasFormat(MimeType()))
        return nullptr;
    auto* rundown = reinterpret_cast<TfrmRundown*>(quintptr(Data->data(MimeType()).toULongLong()));
    return TfrmRundown::IsLive(rundown) ? rundown : nullptr;
}

void TRundownTree::startDrag(Qt::DropActions)
{
    if (FOwner->SelectedItems().isEmpty())
        return;
    auto* data = new QMimeData;
    // Rows travel by reference to their rundown; only rundowns of this process read them.
    data->setData(MimeType(), QByteArray::number(quintptr(FOwner)));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
}

void TRundownTree::dragEnterEvent(QDragEnterEvent* Event)
{
    dragMoveEvent(Event);
}

void TRundownTree::dragMoveEvent(QDragMoveEvent* Event)
{
    TfrmRundown* from = DragSource(Event->mimeData());
    if (!FOwner->AcceptsDropFrom(from)) {
        Event->ignore();
        return;
    }
    Event->setDropAction(from == FOwner ? Qt::MoveAction : Qt::CopyAction);
    Event->accept();
}

void TRundownTree::dropEvent(QDropEvent* Event)
{
    TfrmRundown* from = DragSource(Event->mimeData());
    if (!FOwner->AcceptsDropFrom(from)) {
        Event->ignore();
        return;
    }
    const QPoint pos = Event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const bool below = index.isValid() && pos.y() >= visualRect(index).center().y();
    if (FOwner->DropItems(from, from->SelectedItems(), index.isValid() ? index.row() : -1, below)) {
        Event->setDropAction(from == FOwner ? Qt::MoveAction : Qt::CopyAction);
        Event->accept();
    }
}
