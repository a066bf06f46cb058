// Construction, docking, the settings panel and the data source's events.
#include "ui/TfrmRundown.h"

#include "app/TgsHost.h"
#include "content/TBaseDataSource.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TDownloadNotification.h"
#include "content/TItemFit.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "engine/TfrmPreview.h"
#include "moderation/TModeration.h"
#include "ui/TFeedHealthView.h"
#include "ui/TRundownDelegate.h"
#include "ui/TRundownModel.h"
#include "ui/TRundownModeration.h"
#include "ui/TViewTheme.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QList<const TfrmRundown*>& LiveRundowns()
{
    static QList<const TfrmRundown*> rundowns;
    return rundowns;
}

// The "Auto Play" button's two images: a lit green lamp while autoplay runs, a grey one otherwise.
QIcon AutoPlayIcon(bool On)
{
    static const QIcon on = TFeedHealthView::Lamp(QColor(40, 200, 60), 16);
    static const QIcon off = TFeedHealthView::Lamp(QColor(150, 150, 150), 16);
    return On ? on : off;
}

QDockWidget* ParentDock(QWidget* Widget)
{
    for (QWidget* parent = Widget->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(parent))
            return dock;
    return nullptr;
}

} // namespace

TfrmRundown::TfrmRundown(TModeration* Moderation, QWidget* Parent)
    : QMainWindow(Parent, Qt::Widget)
    , FModel(new TRundownModel(Moderation, this))
    , FDelegate(new TRundownDelegate(FModel, this))
    , FList(new TRundownTree(this))
    , FModeration(nullptr)
    , FPreviewForm(new TfrmPreview(this))
{
    LiveRundowns().append(this);
    setObjectName(QStringLiteral("frmRundown"));
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);

    FList->setObjectName(QStringLiteral("vstRundown"));
    FList->setHeader(new TRundownHeader(FList));
    FList->setModel(FModel);
    FList->setItemDelegate(FDelegate);
    FList->setRootIsDecorated(false);
    FList->setIndentation(0);
    FList->setItemsExpandable(false);
    FList->setUniformRowHeights(true);
    FList->setAllColumnsShowFocus(true);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setDragEnabled(true);
    FList->setAcceptDrops(true);
    FList->setDragDropMode(QAbstractItemView::DragDrop);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = FList->header();
    header->setStretchLastSection(false);
    const int widths[TRundownModel::colCount]
        = { 75, 40, 90, 150, 465, 110, 60, 75, header->defaultSectionSize(), 75, 60, 85 };
    for (int column = 0; column < TRundownModel::colCount; ++column)
        header->resizeSection(column, widths[column]);
    connect(header, &QHeaderView::sectionResized, this, [header](int Column, int, int Size) {
        if (Column == TRundownModel::colState && (Size < 50 || Size > 240))
            header->resizeSection(Column, std::clamp(Size, 50, 240));
    });

    CreateActions();
    FModeration = new TRundownModeration(this, Moderation);
    CreateMenus();
    CreatePanels();
    ResetDockingLayout();

    FPreviewTimer.setSingleShot(true);
    FPreviewTimer.setInterval(250);
    connect(&FPreviewTimer, &QTimer::timeout, this, &TfrmRundown::OnPreviewTimer);
    // "Last Played" ages while nobody touches the list.
    FAgeTimer.setInterval(1000);
    connect(&FAgeTimer, &QTimer::timeout, this, [this] {
        UpdateHealthLine();
        const int x = FList->header()->sectionViewportPosition(TRundownModel::colLastPlayed);
        FList->viewport()->update(
            x, 0, FList->header()->sectionSize(TRundownModel::colLastPlayed), FList->viewport()->height());
    });
    FAgeTimer.start();
    connect(FList->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this] { FPreviewTimer.start(); });
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        &TfrmRundown::UpdateItemActions);
    connect(FList, &QAbstractItemView::doubleClicked, this, &TfrmRundown::OnDoubleClick);
    connect(FList, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& Pos) { FItemMenu->popup(FList->viewport()->mapToGlobal(Pos)); });

    TgsHost* host = gsHost();
    FHostLinks = { host->EventLinks(), host->DataSourceManager()->EventLinks(),
        host->PlaylistManager()->EventLinks() };
    for (TEventLinks* links : FHostLinks)
        links->Add(TEventLink::Of<&TfrmRundown::OnHostEvent>(this));
    SetColor(FColor);
    connect(TViewTheme::Instance(), &TViewTheme::Changed, this, [this] { SetColor(FColor); });
    ApplyFontSize();
    UpdateControls();
    UpdateAutoPlayState();
    UpdateItemActions();
}

TfrmRundown::~TfrmRundown()
{
    LiveRundowns().removeOne(this);
    FPreviewTimer.stop();
    Detach();
    // The plug-in owns its pane: it must not go down with this window.
    if (FDataSourceControl) {
        FDataSourceControl->hide();
        FDataSourceControl->setParent(nullptr);
    }
    for (TEventLinks* links : FHostLinks)
        links->Remove(TEventLink::Of<&TfrmRundown::OnHostEvent>(this));
}

bool TfrmRundown::IsLive(const TfrmRundown* Rundown)
{
    return Rundown && LiveRundowns().contains(Rundown);
}

void TfrmRundown::CreatePanels()
{
    const auto makeDock = [this](const char* Name, const QString& Caption, QWidget* Content) {
        auto* dock = new QDockWidget(Caption, this);
        dock->setObjectName(QLatin1String(Name));
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        dock->setAutoFillBackground(true);
        dock->setWidget(Content);
        return dock;
    };
    // The list with the feed's health line under it.
    auto* listArea = new QWidget;
    auto* listLayout = new QVBoxLayout(listArea);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    listLayout->addWidget(FList, 1);
    lblFeedHealth = new QLabel(listArea);
    lblFeedHealth->setObjectName(QStringLiteral("lblFeedHealth"));
    lblFeedHealth->setContentsMargins(6, 2, 6, 2);
    lblFeedHealth->hide();
    listLayout->addWidget(lblFeedHealth);
    listLayout->addWidget(FModeration->StatusLine());
    dpRundown = makeDock("dpRundown", QStringLiteral("Data Source"), listArea);
    dpPlaybackControls
        = makeDock("dpPlaybackControls", QStringLiteral("Playback Controls"), CreatePlaybackPanel());
    // The one panel the operator may close; closing only hides it.
    dpPlaybackControls->setFeatures(dpPlaybackControls->features() | QDockWidget::DockWidgetClosable);
    dpPlaybackControls->setMinimumWidth(300);
    connect(dpPlaybackControls, &QDockWidget::topLevelChanged, this, &TfrmRundown::UpdatePlaybackCaption);
    dpPreview = makeDock("dpPreview", QStringLiteral("Preview"), FPreviewForm);
    FPreviewForm->installEventFilter(this);
    dpSetup = makeDock("dpSetup", QStringLiteral("Setup"), CreateSetupPanel());
    dpSetup->setMinimumWidth(600);
    FPaneArea = new QWidget;
    FPaneArea->setObjectName(QStringLiteral("pnlDataSourceControls"));
    auto* paneLayout = new QVBoxLayout(FPaneArea);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    dpDataSourceControls
        = makeDock("dpDataSourceControls", QStringLiteral("Data Source Controls"), FPaneArea);
}

QWidget* TfrmRundown::CreatePlaybackPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlPlayback"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(6);
    const auto bigButton = [panel](QAbstractButton* Button) {
        Button->setMinimumSize(80, 36);
        Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QFont font = Button->font();
        font.setBold(true);
        Button->setFont(font);
        Button->setParent(panel);
        return Button;
    };
    const auto actionButton = [&](QAction* Action, const char* Name) {
        auto* button = new QToolButton;
        button->setObjectName(QLatin1String(Name));
        button->setDefaultAction(Action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return static_cast<QToolButton*>(bigButton(button));
    };
    grid->addWidget(actionButton(actionPlay, "btnPlay"), 0, 0);
    grid->addWidget(actionButton(actionAdvance, "btnAdvance"), 0, 1);
    grid->addWidget(actionButton(actionAnimateOut, "btnAnimateOut"), 0, 2);
    btnAutoPlay = static_cast<QPushButton*>(bigButton(new QPushButton(QStringLiteral("Auto Play"))));
    btnAutoPlay->setObjectName(QStringLiteral("btnAutoPlay"));
    connect(btnAutoPlay, &QPushButton::clicked, this, &TfrmRundown::OnAutoPlay);
    grid->addWidget(btnAutoPlay, 1, 0);
    btnRefresh = actionButton(actionRefresh, "btnRefresh");
    grid->addWidget(btnRefresh, 1, 1);
    auto* line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    FAutoRefreshLine = line;
    grid->addWidget(line, 2, 0, 1, 3);
    cbAutoRefresh = new QCheckBox(QStringLiteral("Automatically Refresh Data Source"), panel);
    cbAutoRefresh->setObjectName(QStringLiteral("cbAutoRefresh"));
    connect(cbAutoRefresh, &QCheckBox::toggled, this, [this](bool Checked) {
        if (!FLoading && FDataSource)
            FDataSource->SetAutoRefresh(Checked);
    });
    grid->addWidget(cbAutoRefresh, 3, 0, 1, 3);
    grid->setRowStretch(4, 1);
    return panel;
}

QWidget* TfrmRundown::CreateSetupPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlSetup"));
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    const auto check = [this, panel](const char* Name, const QString& Caption) {
        auto* box = new QCheckBox(Caption, panel);
        box->setObjectName(QLatin1String(Name));
        connect(box, &QCheckBox::toggled, this, &TfrmRundown::SaveSettings);
        return box;
    };
    const auto label = [panel](const char* Name, const QString& Caption) {
        auto* text = new QLabel(Caption, panel);
        text->setObjectName(QLatin1String(Name));
        return text;
    };

    // Left: how autoplay picks items.
    lblTimeBetween = label("lblTimeBetween", QStringLiteral("Time between items:"));
    spinAutoPlayTime = new QDoubleSpinBox(panel);
    spinAutoPlayTime->setObjectName(QStringLiteral("spinAutoPlayTime"));
    spinAutoPlayTime->setRange(0.5, 99999);
    spinAutoPlayTime->setSingleStep(0.1);
    spinAutoPlayTime->setDecimals(1);
    spinAutoPlayTime->setValue(5);
    connect(spinAutoPlayTime, &QDoubleSpinBox::valueChanged, this, [this] {
        SaveSettings();
        if (!FLoading && FDataSource)
            FDataSource->UpdateAutoPlayTimer();
    });
    lblTimeSeconds = label("lblTimeSeconds", QStringLiteral("(seconds)"));
    grid->addWidget(lblTimeBetween, 0, 0);
    grid->addWidget(spinAutoPlayTime, 0, 1);
    grid->addWidget(lblTimeSeconds, 0, 2);
    FOrderGroup = new QButtonGroup(panel);
    const auto radio = [&](const char* Name, const QString& Caption, TPlaybackOrder Order, int Row) {
        auto* button = new QRadioButton(Caption, panel);
        button->setObjectName(QLatin1String(Name));
        FOrderGroup->addButton(button, Order);
        grid->addWidget(button, Row, 0, 1, 3);
    };
    radio("rbRandom", QStringLiteral("Play in random order"), poRandom, 1);
    radio("rbLowestPlaycount", QStringLiteral("Play item with fewest playcount"), poLowestPlaycount, 2);
    radio("rbSequential", QStringLiteral("Play items sequentially"), poSequential, 3);
    FOrderGroup->button(poLowestPlaycount)->setChecked(true);
    connect(FOrderGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (!Checked)
            return;
        SaveSettings();
        UpdateControls();
    });
    cbUnplayedFirst = check("cbUnplayedFirst", QStringLiteral("Play Unplayed Items First"));
    grid->addWidget(cbUnplayedFirst, 4, 0, 1, 3);
    QCheckBox* requireApproval = FModeration->RequireApprovalBox();
    requireApproval->setParent(panel);
    connect(requireApproval, &QCheckBox::toggled, this, &TfrmRundown::SaveSettings);
    grid->addWidget(requireApproval, 5, 0, 1, 3);

    // Right: what happens around a play, and where it plays.
    auto* separator = new QFrame(panel);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, 0, 3, 7, 1);
    cbAutoFloat = check("cbAutoFloat", QStringLiteral("Float items after playing them"));
    grid->addWidget(cbAutoFloat, 0, 4, 1, 3);
    cbAnimateOut = check("cbAnimateOut", QStringLiteral("Animate Out when nothing is left to play"));
    grid->addWidget(cbAnimateOut, 1, 4, 1, 3);
    lblAvoidReplay = label("lblAvoidReplay", QStringLiteral("Avoid replaying items within:"));
    spinAvoidReplay = new QSpinBox(panel);
    spinAvoidReplay->setObjectName(QStringLiteral("spinAvoidReplay"));
    spinAvoidReplay->setRange(0, 120);
    spinAvoidReplay->setValue(30);
    connect(spinAvoidReplay, &QSpinBox::valueChanged, this, &TfrmRundown::SaveSettings);
    lblAvoidSeconds = label("lblAvoidSeconds", QStringLiteral("(seconds)"));
    grid->addWidget(lblAvoidReplay, 2, 4);
    grid->addWidget(spinAvoidReplay, 2, 5);
    grid->addWidget(lblAvoidSeconds, 2, 6);
    cbAutoScroll = check("cbAutoScroll", QStringLiteral("Auto-scroll rundown to Cued item"));
    grid->addWidget(cbAutoScroll, 3, 4, 1, 3);
    lblMaxItems = label("lblMaxItems", QStringLiteral("Max items in rundown:"));
    spinMaxItems = new QSpinBox(panel);
    spinMaxItems->setObjectName(QStringLiteral("spinMaxItems"));
    spinMaxItems->setRange(10, 300);
    spinMaxItems->setValue(150);
    connect(spinMaxItems, &QSpinBox::valueChanged, this, &TfrmRundown::SaveSettings);
    grid->addWidget(lblMaxItems, 4, 4);
    grid->addWidget(spinMaxItems, 4, 5);
    grid->addWidget(label("lblScene", QStringLiteral("Scene Name:")), 5, 4);
    cbScene = new QComboBox(panel);
    cbScene->setObjectName(QStringLiteral("cbScene"));
    cbScene->setMinimumWidth(100);
    connect(cbScene, &QComboBox::currentIndexChanged, this, [this] {
        SaveSettings();
        UpdateControls();
        UpdatePanelCaption();
    });
    grid->addWidget(cbScene, 5, 5, 1, 2);

    // Bottom: what the fit check of the items leads to.
    const auto policy = [this, panel](const char* Name, const QStringList& Choices) {
        auto* box = new QComboBox(panel);
        box->setObjectName(QLatin1String(Name));
        box->addItems(Choices);
        // The panel keeps its narrowest width; a narrow box still opens its full list.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(6);
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmRundown::SaveSettings);
        return box;
    };
    grid->addWidget(label("lblFitPolicy", QStringLiteral("Items that do not fit:")), 6, 0);
    cbFitPolicy = policy("cbFitPolicy",
        { QStringLiteral("air anyway"), QStringLiteral("skip in autoplay and GPI"),
            QStringLiteral("refuse") });
    grid->addWidget(cbFitPolicy, 6, 1, 1, 2);
    grid->addWidget(label("lblGlyphPolicy", QStringLiteral("Characters without a glyph:")), 6, 4);
    cbGlyphPolicy
        = policy("cbGlyphPolicy", { QStringLiteral("keep"), QStringLiteral("remove at take time") });
    grid->addWidget(cbGlyphPolicy, 6, 5, 1, 2);
    grid->setColumnStretch(7, 1);
    grid->setRowStretch(7, 1);
    return panel;
}

void TfrmRundown::ResetDockingLayout()
{
    const QList<QDockWidget*> docks
        = { dpRundown, dpPlaybackControls, dpPreview, dpSetup, dpDataSourceControls };
    for (QDockWidget* dock : docks)
        dock->setFloating(false);
    addDockWidget(Qt::TopDockWidgetArea, dpRundown);
    addDockWidget(Qt::BottomDockWidgetArea, dpPlaybackControls);
    splitDockWidget(dpPlaybackControls, dpPreview, Qt::Horizontal);
    tabifyDockWidget(dpPreview, dpSetup);
    tabifyDockWidget(dpSetup, dpDataSourceControls);
    // The list is what the operator reads: it gets the larger share of the height.
    resizeDocks({ dpRundown, dpPlaybackControls }, { 640, 260 }, Qt::Vertical);
    // Shown only once docked: a dock widget shown outside the layout would open as its own window.
    for (QDockWidget* dock : docks)
        dock->show();
    dpPreview->raise();
    UpdatePlaybackCaption();
    UpdatePanelVisibility();
    ShowPluginPane();
}

void TfrmRundown::UpdatePlaybackCaption()
{
    if (dpPlaybackControls->isFloating() && FDataSource)
        dpPlaybackControls->setWindowTitle(QStringLiteral("Playback Controls - ") + FDataSource->Name());
    else
        dpPlaybackControls->setWindowTitle(QStringLiteral("Playback Controls"));
}

void TfrmRundown::SetDataSource(TBaseDataSource* DataSource)
{
    Detach();
    FPendingCue.clear();
    FDataSource = DataSource;
    if (FDataSource) {
        FDataSource->SetForm(this);
        FDataSource->SetDockPanel(ParentDock(this));
        // Registered before the rows are read, so an item a worker adds meanwhile is not lost;
        // the model ignores an announcement of an item it already shows.
        FDataSource->AddObserver(this);
    }
    const bool playlist = FDataSource && FDataSource->IsPlaylist();
    dpRundown->setWindowTitle(playlist ? QStringLiteral("Playlist") : QStringLiteral("Data Source"));
    actionRefresh->setVisible(!playlist);
    btnRefresh->setVisible(!playlist);
    cbAutoRefresh->setVisible(!playlist);
    FAutoRefreshLine->setVisible(!playlist);

    {
        QSignalBlocker block(cbScene);
        cbScene->clear();
        const TPlaybackManager* playback = gsHost()->PlaybackManager();
        for (int i = 0; i < playback->SceneList()->Count(); ++i)
            cbScene->addItem(playback->SceneList()->Scenes(i)->SceneName());
    }
    LoadSettings();
    FModel->Reset(FDataSource);
    FModeration->SourceChanged(FDataSource);
    const bool maxItems = FDataSource && FDataSource->SupportsMaxItems();
    lblMaxItems->setVisible(maxItems);
    spinMaxItems->setVisible(maxItems);
    FDelegate->SetRowColor(FDataSource ? FDataSource->Config().RowColor : 0);
    const int rowColor = FDataSource ? FDataSource->Config().RowColor : 0;
    for (QAction* action : FRowColorGroup->actions())
        action->setChecked(action->data().toInt() == rowColor);
    ApplyFontSize();
    ShowPluginPane();
    UpdatePlaybackCaption();
    UpdateAutoPlayState();
    UpdateItemActions();
    UpdateHealthLine();
    UpdatePanelCaption();
    FPreviewTimer.start();
}

void TfrmRundown::Detach()
{
    if (!FDataSource)
        return;
    FDataSource->RemoveObserver(this);
    if (FDataSource->Form() == this) {
        FDataSource->SetForm(nullptr);
        FDataSource->SetDockPanel(nullptr);
    }
    FDataSource = nullptr;
    FModel->Reset(nullptr);
    FPreviewTimer.stop();
    FPreviewItem = nullptr;
}

bool TfrmRundown::event(QEvent* Event)
{
    if (Event->type() == QEvent::ParentChange && FDataSource && FDataSource->Form() == this)
        FDataSource->SetDockPanel(ParentDock(this));
    return QMainWindow::event(Event);
}

bool TfrmRundown::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FPreviewForm && Event->type() == QEvent::Resize)
        FPreviewTimer.start();
    return QMainWindow::eventFilter(Watched, Event);
}

void TfrmRundown::LoadSettings()
{
    FLoading = true;
    if (FDataSource) {
        const TDataSourceConfig& config = FDataSource->Config();
        spinAutoPlayTime->setValue(config.AutoPlayTime);
        if (QAbstractButton* order = FOrderGroup->button(config.Order))
            order->setChecked(true);
        cbUnplayedFirst->setChecked(config.UnplayedFirst);
        cbAutoFloat->setChecked(config.AutoFloat);
        cbAnimateOut->setChecked(config.AnimateOut);
        spinAvoidReplay->setValue(config.AvoidReplayTime);
        cbAutoScroll->setChecked(config.AutoScroll);
        spinMaxItems->setValue(config.MaxItems);
        cbScene->setCurrentIndex(config.Style >= 0 && config.Style < cbScene->count() ? config.Style : -1);
        cbAutoRefresh->setChecked(config.AutoRefresh);
        FModeration->RequireApprovalBox()->setChecked(config.RequireApproval);
        cbFitPolicy->setCurrentIndex(config.FitPolicy);
        cbGlyphPolicy->setCurrentIndex(config.GlyphPolicy);
    }
    FLoading = false;
    UpdateControls();
}

void TfrmRundown::SaveSettings()
{
    if (FLoading || !FDataSource)
        return;
    TDataSourceConfig& config = FDataSource->Config();
    const int order = FOrderGroup->checkedId();
    config.Order = order == poRandom ? poRandom
        : order == poLowestPlaycount ? poLowestPlaycount
                                     : poSequential;
    config.AutoPlayTime = float(spinAutoPlayTime->value());
    // While sequential order greys the box out it only shows unchecked: the stored choice waits for
    // another order.
    if (cbUnplayedFirst->isEnabled())
        config.UnplayedFirst = cbUnplayedFirst->isChecked();
    config.AutoFloat = cbAutoFloat->isChecked();
    config.AnimateOut = cbAnimateOut->isChecked();
    config.AvoidReplayTime = spinAvoidReplay->value();
    config.AutoScroll = cbAutoScroll->isChecked();
    config.MaxItems = spinMaxItems->value();
    if (config.RequireApproval != FModeration->RequireApprovalBox()->isChecked()) {
        config.RequireApproval = FModeration->RequireApprovalBox()->isChecked();
        if (TModeration* moderation = FModel->Moderation())
            moderation->ApprovalRequired(*FDataSource);
    }
    const TFitPolicy fitPolicy = TFitPolicy(std::clamp(cbFitPolicy->currentIndex(), 0, int(fpRefuse)));
    const TGlyphPolicy glyphPolicy
        = cbGlyphPolicy->currentIndex() == gpRemoveAtTake ? gpRemoveAtTake : gpKeep;
    if (fitPolicy != config.FitPolicy || glyphPolicy != config.GlyphPolicy) {
        config.FitPolicy = fitPolicy;
        config.GlyphPolicy = glyphPolicy;
        FDataSource->SyncEvent(evSourceSetupChanged, nullptr);
    }
    if (cbScene->currentIndex() >= 0)
        FDataSource->SetStyle(cbScene->currentIndex());
    StoredStateChanged();
}

void TfrmRundown::UpdateControls()
{
    const bool sequential = FOrderGroup->checkedId() == poSequential;
    cbUnplayedFirst->setEnabled(!sequential);
    lblAvoidReplay->setEnabled(!sequential);
    spinAvoidReplay->setEnabled(!sequential);
    lblAvoidSeconds->setEnabled(!sequential);
    {
        QSignalBlocker block(cbUnplayedFirst);
        cbUnplayedFirst->setChecked(!sequential && FDataSource && FDataSource->Config().UnplayedFirst);
    }
    const TContentScene* scene = FDataSource ? FDataSource->Scene() : nullptr;
    const bool group = scene && scene->IsGroup();
    btnAutoPlay->setEnabled(!group);
    lblTimeBetween->setEnabled(!group);
    spinAutoPlayTime->setEnabled(!group);
    lblTimeSeconds->setEnabled(!group);
    UpdatePanelVisibility();
}

void TfrmRundown::UpdatePanelVisibility()
{
    const bool enabled = FDataSource && FDataSource->Config().PlaybackEnabled;
    const TContentScene* scene = FDataSource ? FDataSource->Scene() : nullptr;
    const bool group = scene && scene->IsGroup();
    actionPlaybackControls->setChecked(enabled);
    dpPlaybackControls->setVisible(enabled);
    dpSetup->setVisible(enabled);
    dpPreview->setVisible(enabled && !group);
    if (enabled && !group && !dpPreview->isFloating())
        dpPreview->raise();
}

void TfrmRundown::ShowPluginPane()
{
    QWidget* pane = nullptr;
    if (auto* live = dynamic_cast<TLiveDataSource*>(FDataSource); live && live->Source)
        pane = live->Source->GetCustomPane();
    if (pane && pane == FDataSourceControl && pane->parentWidget() == FPaneArea) {
        dpDataSourceControls->show();
        return;
    }
    const QList<QWidget*> shown = FPaneArea->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* control : shown) {
        control->hide();
        FPaneArea->layout()->removeWidget(control);
        control->setParent(nullptr);
    }
    FDataSourceControl = pane;
    if (!pane) {
        dpDataSourceControls->hide();
        return;
    }
    pane->setParent(FPaneArea);
    FPaneArea->layout()->addWidget(pane);
    pane->show();
    dpDataSourceControls->setWindowTitle(pane->windowTitle());
    dpDataSourceControls->show();
}

void TfrmRundown::UpdateAutoPlayState()
{
    const bool on = FDataSource && FDataSource->AutoPlay();
    btnAutoPlay->setIcon(AutoPlayIcon(on));
    FAutoplayLabelAction->setVisible(on);
}

void TfrmRundown::ApplyFontSize()
{
    const int size = FDataSource ? std::clamp(FDataSource->Config().FontSize, 7, 20) : 9;
    QFont font = FList->font();
    font.setPointSize(size);
    FList->setFont(font);
    FDelegate->SetRowHeight(QFontInfo(font).pixelSize() + 12);
    FList->doItemsLayout();
}

void TfrmRundown::SetColor(quint32 Color)
{
    FColor = Color;
    const QColor colour = TViewTheme::Instance()->Surface(ColorFromBGR(Color));
    const auto paint = [&colour](QWidget* Widget, QPalette::ColorRole Role) {
        QPalette palette = Widget->palette();
        palette.setColor(Role, colour);
        Widget->setPalette(palette);
    };
    paint(this, QPalette::Window);
    for (QDockWidget* dock : { dpRundown, dpPlaybackControls, dpPreview, dpSetup, dpDataSourceControls })
        paint(dock, QPalette::Window);
    paint(FList, QPalette::Base);
    FPreviewForm->SetColor(quint32(colour.red() | colour.green() << 8 | colour.blue() << 16));
    if (FDataSourceControl)
        paint(FDataSourceControl, QPalette::Window);
}

void TfrmRundown::AutoPlayChanged()
{
    UpdateAutoPlayState();
    UpdatePanelCaption();
    FPreviewTimer.start();
}

void TfrmRundown::NextItemChanged()
{
    FollowCue();
    if (cbAutoScroll->isChecked())
        ScrollToNextItem();
    FPreviewTimer.start();
}

void TfrmRundown::ItemAdded(TContentItem& Item)
{
    FModel->ItemAdded(&Item);
}

void TfrmRundown::ItemMoved(TContentItem& Item)
{
    // The raiser waits for this and keeps the list still meanwhile.
    FModel->ItemMoved(&Item, FDataSource->Prev(&Item), FDataSource->Next(&Item));
}

void TfrmRundown::ItemRemoved(TContentItem& Item)
{
    const bool focused = &Item == FModel->Item(FList->currentIndex().row());
    // A removed item never stays in the preview; the preview rules choose what shows instead.
    const bool previewed = &Item == FPreviewItem;
    if (previewed) {
        FPreviewForm->ClearPicture();
        FPreviewItem = nullptr;
    }
    FModel->ItemRemoved(&Item);
    if (focused || previewed)
        FPreviewTimer.start();
}

void TfrmRundown::BeginUpdate()
{
    if (FUpdateDepth++ == 0)
        NoteTopRows();
}

void TfrmRundown::EndUpdate()
{
    if (FUpdateDepth > 0 && --FUpdateDepth == 0)
        RestoreTopRows();
    TryPendingCue();
    if (cbAutoScroll->isChecked())
        ScrollToNextItem();
}

void TfrmRundown::RefreshView()
{
    FList->viewport()->update();
    // Automatic refresh may have been switched elsewhere (a new source switches it on).
    if (FDataSource && cbAutoRefresh->isChecked() != FDataSource->Config().AutoRefresh) {
        FLoading = true;
        cbAutoRefresh->setChecked(FDataSource->Config().AutoRefresh);
        FLoading = false;
    }
}

void TfrmRundown::FitChecked()
{
    FList->viewport()->update();
    // The preview outlines what does not fit.
    FPreviewTimer.start();
}

void TfrmRundown::ItemStatusChanged(const QString& ItemID)
{
    FModel->RepaintItem(FDataSource->ByID(ItemID));
}

void TfrmRundown::FeedHealthChanged()
{
    UpdateHealthLine();
}

void TfrmRundown::DownloadStatus(const TDownloadNotification& Notification)
{
    TContentItem* item = FDataSource->ByID(Notification.ID());
    if (!item)
        return;
    if (Notification.ImageType() == citAvatar)
        item->SetCachedAvatarStatus(Notification.Status());
    else
        item->SetCachedAttachmentStatus(Notification.Status());
    FModel->RepaintItem(item);
}

void TfrmRundown::OnHostEvent(int State, void* Data)
{
    switch (State) {
    case evResetDocking:
        ResetDockingLayout();
        break;
    case evDataSourceDeleted:
        // The source is about to be freed, its items with it.
        if (FDataSource && FDataSource == static_cast<TBaseDataSource*>(static_cast<TLiveDataSource*>(Data)))
            SetDataSource(nullptr);
        break;
    case evPlaylistDeleted:
        if (FDataSource && FDataSource == static_cast<TBaseDataSource*>(static_cast<TPlaylist*>(Data)))
            SetDataSource(nullptr);
        break;
    default:
        break;
    }
}

QString TfrmRundown::PanelCaption(const TBaseDataSource* Source)
{
    QString caption = Source->Name();
    if (const int pending = Source->PendingCount())
        caption += QStringLiteral(" \u00B7 %1 pending").arg(pending);
    if (const TContentScene* scene = Source->Scene())
        caption += QStringLiteral(" \u00B7 ") + scene->SceneName();
    if (Source->AutoPlay())
        caption += QStringLiteral(" \u00B7 AUTO");
    return caption;
}

void TfrmRundown::UpdatePanelCaption()
{
    QDockWidget* panel = ParentDock(this);
    if (FDataSource && panel && FDataSource->Form() == this)
        panel->setWindowTitle(PanelCaption(FDataSource));
}

void TfrmRundown::UpdateHealthLine()
{
    const TFeedHealthView health = TFeedHealthView::Of(FDataSource, QDateTime::currentDateTimeUtc());
    lblFeedHealth->setVisible(health.Valid);
    if (!health.Valid)
        return;
    const QString text = QStringLiteral("<span style=\"color:%1; font-size:large\">\u25CF</span> %2")
                             .arg(health.Colour.name(), health.Hint.toHtmlEscaped());
    if (lblFeedHealth->text() != text)
        lblFeedHealth->setText(text);
}

void TfrmRundown::RestoreCue(const QString& ItemID)
{
    FPendingCue = ItemID;
    TryPendingCue();
}

void TfrmRundown::TryPendingCue()
{
    if (FPendingCue.isEmpty() || !FDataSource)
        return;
    TContentItem* item = FDataSource->ByID(FPendingCue);
    if (!item && FDataSource->Count() == 0)
        return;
    FPendingCue.clear();
    if (!item || item == FDataSource->NextItem())
        return;
    FDataSource->SetNextItem(item);
    FDataSource->ASyncEvent(evNextItemChanged, nullptr);
}

void TfrmRundown::FollowCue()
{
    if (!FDataSource || !FDataSource->NextItem() || FList->selectionModel()->selectedRows().size() > 1)
        return;
    SelectOnly(FDataSource->NextItem(), false);
}

void TfrmRundown::NoteTopRows()
{
    FTopRows.clear();
    const int viewHeight = FList->viewport()->height();
    for (QModelIndex index = FList->indexAt(QPoint(0, 0)); index.isValid() && FTopRows.size() < 200;
         index = FList->indexBelow(index)) {
        if (FList->visualRect(index).top() >= viewHeight)
            break;
        if (const TContentItem* item = FModel->Item(index.row()))
            FTopRows << item->ID();
    }
}

void TfrmRundown::RestoreTopRows()
{
    const QStringList rows = std::exchange(FTopRows, {});
    for (const QString& id : rows) {
        const QModelIndex index = FModel->IndexOf(FDataSource->ByID(id));
        if (index.isValid()) {
            FList->scrollTo(index, QAbstractItemView::PositionAtTop);
            return;
        }
    }
}

void TfrmRundown::ScrollToNextItem()
{
    if (!FDataSource)
        return;
    FModel->Flush();
    const QModelIndex index = FModel->IndexOf(FDataSource->NextItem());
    if (index.isValid())
        FList->scrollTo(index);
}

void TfrmRundown::OnPreviewTimer()
{
    FPreviewTimer.stop();
    if (!FDataSource)
        return;
    TContentScene* scene = FDataSource->Scene();
    if (scene && scene->IsGroup()) {
        FPreviewForm->ClearPicture();
        FPreviewItem = nullptr;
        return;
    }
    TContentItem* item = nullptr;
    if (FDataSource->AutoPlay()) {
        item = FDataSource->NextItem();
    } else {
        const QList<TContentItem*> selected = SelectedItems();
        item = selected.isEmpty() ? nullptr : selected.first();
    }
    if (!item || !scene)
        return;
    const QWidget* box = FPreviewForm->PaintBox();
    FPreviewForm->SetPicture(gsHost()->PlaybackManager()->GetPreview(
        TmkList<TContentItem> { item }, scene, box->width(), box->height()));
    QList<QRectF> overflowing;
    if (const std::shared_ptr<const TItemFit>& fit = item->Fit()) {
        for (const TFieldFit& field : fit->Fields)
            if (!field.Fits && field.Scene == scene->SceneName())
                overflowing.append(field.Box);
        FPreviewForm->SetOutlines(overflowing, fit->FrameSize);
    } else {
        FPreviewForm->SetOutlines({}, {});
    }
    FPreviewItem = item;
}

void TfrmRundown::StoredStateChanged()
{
    if (!FDataSource)
        return;
    if (FDataSource->IsPlaylist())
        gsHost()->PlaylistManager()->ScheduleSave();
    else
        gsHost()->DataSourceManager()->ScheduleSave();
}
