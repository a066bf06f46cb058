#pragma once
#include "content/ISourceObserver.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QTreeView>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPushButton;
class QSpinBox;
class QToolButton;
class TBaseDataSource;
class TContentItem;
class TModeration;
class TRundownDelegate;
class TRundownModel;
class TRundownModeration;
class TfrmPreview;
class TfrmRundown;
class TEventLinks;

// The rundown's list: drags carry the selected rows, drops go to the rundown's rules.
class TRundownTree : public QTreeView {
public:
    explicit TRundownTree(TfrmRundown* Owner);

    // The MIME type of rows dragged out of a rundown.
    static QString MimeType();

protected:
    void startDrag(Qt::DropActions SupportedActions) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // The live rundown a drag came from, or nullptr when it is not one of ours.
    TfrmRundown* DragSource(const QMimeData* Data) const;

    TfrmRundown* FOwner;
};

// The operator's window onto one data source or playlist: the item list with state and play
// history, the playback buttons, the autoplay settings, the feed's own pane and a live preview,
// in a docking site of its own. Rows change only in answer to the source's events. Main thread
// only.
class TfrmRundown : public QMainWindow, private ISourceObserver {
    Q_OBJECT
public:
    // Moderation (nullptr: none) must outlive the rundown.
    explicit TfrmRundown(TModeration* Moderation = nullptr, QWidget* Parent = nullptr);
    // Removes every link it added; the source may already be gone when the manager announced it.
    ~TfrmRundown() override;

    // Shows DataSource and registers on its event links; nullptr detaches and shows nothing.
    void SetDataSource(TBaseDataSource* DataSource);
    TBaseDataSource* DataSource() const { return FDataSource; }
    // Applies Color (0x00BBGGRR) to the panels, the list background and the preview.
    void SetColor(quint32 Color);
    quint32 Color() const { return FColor; }
    // The caption of a source's dock panel: its name, the count of its pending posts, the scene
    // it plays into and "AUTO" while autoplay runs.
    static QString PanelCaption(const TBaseDataSource* Source);
    // The dock panel's caption follows the name, the pending posts, the scene and autoplay.
    void UpdatePanelCaption();
    // Puts the five inner panels back into their default arrangement.
    void ResetDockingLayout();

    TRundownTree* List() const { return FList; }
    TRundownModel* Model() const { return FModel; }
    TRundownDelegate* Delegate() const { return FDelegate; }
    TfrmPreview* PreviewForm() const { return FPreviewForm; }
    // The item the preview picture shows, or nullptr.
    const TContentItem* PreviewItem() const { return FPreviewItem; }
    // The feed's health line under the list; hidden for playlists.
    QLabel* HealthLine() const { return lblFeedHealth; }
    QMenu* ItemMenu() const { return FItemMenu; }
    // Approval, author blocks and the moderation status line of this rundown.
    TRundownModeration* Moderation() const { return FModeration; }

    // Brings Item's row into view as the only selected and current row; nothing for nullptr or
    // an item this rundown does not show.
    void ShowItem(const TContentItem* Item) { SelectOnly(Item); }
    // Cues the item ItemID as soon as the source holds it (a live source's posts come with its
    // first refresh). When the source's posts came without it, the source keeps the cue it chose.
    void RestoreCue(const QString& ItemID);
    // The cue RestoreCue still waits for; empty when none.
    QString PendingCue() const { return FPendingCue; }

    // The items of the selected rows in list order (empty without a selection).
    QList<TContentItem*> SelectedItems() const;

    // Drops the rows Items of the rundown From onto this rundown, a playlist: a move within the
    // same list, copies from another. TargetRow is the row under the drop point (-1 below the
    // last row), Below whether the point was in its lower half. False when refused.
    bool DropItems(TfrmRundown* From, const QList<TContentItem*>& Items, int TargetRow, bool Below);
    // Whether this rundown takes rows dragged from From (only playlists take any).
    bool AcceptsDropFrom(const TfrmRundown* From) const;

    // Every rundown alive now (drags tell their source through it).
    static bool IsLive(const TfrmRundown* Rundown);

    // The actions, by the names the menus and tests find them with.
    void OnPlay();
    void OnAdvance();
    void OnAnimateOut();
    void OnAutoPlay();
    void OnRefresh();
    void OnSetNextItem();
    void OnFloat();
    void OnUnfloatAll();
    void OnEditText();
    void OnDelete();
    void OnExport();
    void OnClearAll();
    void OnLargerFont();
    void OnSmallerFont();
    void OnBackgroundColor();
    void OnRowColor(int RowColor);
    void OnPlaybackControls();
    void OnDoubleClick(const QModelIndex& Index);

protected:
    bool event(QEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreatePanels();
    QWidget* CreatePlaybackPanel();
    QWidget* CreateSetupPanel();
    void Detach();
    // ISourceObserver: the source's notifications.
    void AutoPlayChanged() override;
    void NextItemChanged() override;
    void ItemAdded(TContentItem& Item) override;
    void ItemMoved(TContentItem& Item) override;
    void ItemRemoved(TContentItem& Item) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void RefreshView() override;
    void FitChecked() override;
    void ItemStatusChanged(const QString& ItemID) override;
    void FeedHealthChanged() override;
    void DownloadStatus(const TDownloadNotification& Notification) override;
    void OnHostEvent(int State, void* Data);

    void LoadSettings();
    void SaveSettings();
    void UpdateControls();
    void UpdateAutoPlayState();
    void UpdateItemActions();
    void UpdatePanelVisibility();
    void ShowPluginPane();
    void ApplyFontSize();
    void ScrollToNextItem();
    // Makes Item's row the only selected and the current one; Scroll brings it into view.
    void SelectOnly(const TContentItem* Item, bool Scroll = true);
    // Play airs the selection: when the cue moves, a single selected row moves with it, so
    // that Play, the preview and "Cued" name one item. Several selected rows are the
    // operator's choice and stay.
    void FollowCue();
    void PlaySelected(bool Reselect);
    // Play on an item whose Fit mark is red asks once, naming the problem; true to play it.
    bool ConfirmFit(const TContentItem& Item);
    void RebuildItemMenu();
    void OnPreviewTimer();
    void UpdatePlaybackCaption();
    // The feed's health under the list (live sources only).
    void UpdateHealthLine();
    // Has the file that stores this rundown's source written soon.
    void StoredStateChanged();
    // Cues the pending item once the source holds it; gives up once the source holds others.
    void TryPendingCue();
    // A batch of changes keeps the rows the operator looks at in place: the visible rows are noted
    // when it begins, and the first of them still there is put back at the top when it ends.
    void NoteTopRows();
    void RestoreTopRows();

    quint32 FColor = 0x00A6A6A6;
    TBaseDataSource* FDataSource = nullptr;
    // The event links this rundown listens to (the host's and both managers'); it leaves these.
    QList<TEventLinks*> FHostLinks;
    // The feed plug-in's pane shown in "Data Source Controls"; the plug-in owns it.
    QPointer<QWidget> FDataSourceControl;
    bool FLoading = false;
    QString FPendingCue;
    // IDs of the rows visible when the outermost update began, top first.
    QStringList FTopRows;
    int FUpdateDepth = 0;

    TRundownModel* FModel;
    TRundownDelegate* FDelegate;
    TRundownTree* FList;
    TRundownModeration* FModeration;
    TfrmPreview* FPreviewForm;
    QTimer FPreviewTimer;
    // The item the preview picture shows, or nullptr.
    const TContentItem* FPreviewItem = nullptr;
    QTimer FAgeTimer;

    QDockWidget* dpRundown;
    QDockWidget* dpPlaybackControls;
    QDockWidget* dpPreview;
    QDockWidget* dpSetup;
    QDockWidget* dpDataSourceControls;
    QWidget* FPaneArea;

    QAction* actionPlay;
    QAction* actionAdvance;
    QAction* actionAnimateOut;
    QAction* actionRefresh;
    QAction* actionSetNextItem;
    QAction* actionFloat;
    QAction* actionUnfloatAll;
    QAction* actionEditText;
    QAction* actionDelete;
    QAction* actionExport;
    QAction* actionClearAll;
    QAction* actionLargerFont;
    QAction* actionSmallerFont;
    QAction* actionBackgroundColor;
    QActionGroup* FRowColorGroup;
    QAction* actionPlaybackControls;
    QAction* FAutoplayLabelAction;
    QMenu* FItemMenu;
    QMenu* FAddToPlaylistMenu;

    QPushButton* btnAutoPlay;
    QToolButton* btnRefresh;
    QWidget* FAutoRefreshLine;
    QCheckBox* cbAutoRefresh;
    QLabel* lblTimeBetween;
    QDoubleSpinBox* spinAutoPlayTime;
    QLabel* lblTimeSeconds;
    QButtonGroup* FOrderGroup;
    QCheckBox* cbUnplayedFirst;
    QCheckBox* cbAutoFloat;
    QCheckBox* cbAnimateOut;
    QLabel* lblAvoidReplay;
    QSpinBox* spinAvoidReplay;
    QLabel* lblAvoidSeconds;
    QCheckBox* cbAutoScroll;
    QLabel* lblMaxItems;
    QSpinBox* spinMaxItems;
    QComboBox* cbScene;
    QComboBox* cbFitPolicy;
    QComboBox* cbGlyphPolicy;
    QLabel* lblFeedHealth;
};
