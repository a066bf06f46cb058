#include "ui/TfrmMain.h"

#include "app/TgsHost.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "content/TSaveStatus.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "foundation/AppFolder.h"
#include "foundation/AtomicFile.h"
#include "foundation/TmkLogFile.h"
#include "ui/TAsRunDock.h"
#include "ui/TCryptStream.h"
#include "ui/THintPolicy.h"
#include "ui/TProgramStrip.h"
#include "ui/TSaveWarningBar.h"
#include "ui/TShowState.h"
#include "ui/TViewTheme.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmConfigure.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmPlaylists.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A Yes/No question box over Parent; true for Yes.
bool Confirmed(QWidget* Parent, const QString& Text)
{
    return QMessageBox::question(
               Parent, QApplication::applicationDisplayName(), Text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

QSettings WindowStates()
{
    return QSettings(QStringLiteral("gvTallis"), QStringLiteral("WindowStates"));
}

const QString MainGeometryKey = QStringLiteral("Main/geometry");
// A dock state is a few kilobytes; a file far larger is not one.
constexpr qint64 MaxLayoutBytes = 4 * 1024 * 1024;
const QColor PanelColor(0xA6, 0xA6, 0xA6); // 10921638
const QColor WindowColor(0x93, 0x93, 0x93); // 9671571

} // namespace

TfrmMain::TfrmMain(TModeration* Moderation, QWidget* Parent, TObsLink* ObsLink)
    : QMainWindow(Parent)
    , FModeration(Moderation)
    , FObsLink(ObsLink)
    , FDockDataSources(new QDockWidget(QStringLiteral("Data Sources"), this))
    , FDockPlaylists(new QDockWidget(QStringLiteral("Playlists"), this))
{
    setObjectName(QStringLiteral("frmMain"));
    setDockNestingEnabled(true);
    setDocumentMode(true);
    for (QDockWidget* panel : { FDockDataSources, FDockPlaylists }) {
        panel->setFeatures(QDockWidget::DockWidgetClosable);
        panel->setAllowedAreas(Qt::LeftDockWidgetArea);
    }
    TViewTheme* theme = TViewTheme::Instance();
    if (TViewTheme::RememberedDark())
        theme->SetDark(true);
    theme->FollowSheet(this, [](const TViewTheme& Theme) {
        return QStringLiteral("QMainWindow#frmMain { background: %1; }")
            .arg(Theme.Surface(WindowColor).name());
    });
    for (QDockWidget* panel : { FDockDataSources, FDockPlaylists })
        theme->FollowSheet(panel, [](const TViewTheme& Theme) {
            return QStringLiteral("QDockWidget { background: %1; }").arg(Theme.Surface(PanelColor).name());
        });
    FDockDataSources->setObjectName(QStringLiteral("DockPanelDataSources"));
    FDockPlaylists->setObjectName(QStringLiteral("DockPanelPlaylists"));
    FDockDataSources->resize(350, 240);
    FDockPlaylists->resize(350, 287);
    DockListPanels();
    qApp->installEventFilter(new THintPolicy(this));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Configure..."), this, &TfrmMain::Configure);
    file->addSeparator();
    file->addAction(QStringLiteral("&Exit"), this, [this] { AskExit(); });
    QMenu* playout = menuBar()->addMenu(QStringLiteral("&Playout"));
    QAction* clearAll = playout->addAction(QStringLiteral("Clear All"), this, &TfrmMain::ClearAll);
    clearAll->setObjectName(QStringLiteral("actClearAll"));
    // The panic key: a chord, so that no slip off the take keys (F1-F3) can hit it, and it works
    // from a floating rundown too.
    clearAll->setShortcut(Qt::SHIFT | Qt::Key_F12);
    clearAll->setShortcutContext(Qt::ApplicationShortcut);
    QMenu* docking = menuBar()->addMenu(QStringLiteral("&Docking"));
    docking->addAction(QStringLiteral("&Reset Layout..."), this, [this] {
        if (Confirmed(this, QStringLiteral("Reset the docking layout, are you sure?")))
            ResetLayout();
    });
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Closing a list panel only hides it: its checked entry brings it back.
    view->addAction(FDockDataSources->toggleViewAction());
    view->addAction(FDockPlaylists->toggleViewAction());
    // What aired and every moderation decision; opened from the menu, below the rundowns.
    FAsRunDock = new TAsRunDock(FModeration, this);
    addDockWidget(Qt::BottomDockWidgetArea, FAsRunDock);
    FAsRunDock->hide();
    view->addAction(FAsRunDock->toggleViewAction());
    view->addSeparator();
    view->addAction(QStringLiteral("Engine &Output Window"), this, &TfrmMain::ShowEngineOutput);
    view->addSeparator();
    // For dim control rooms; the designed colours stay the default.
    QAction* darkTheme = view->addAction(QStringLiteral("&Dark Theme"));
    darkTheme->setObjectName(QStringLiteral("actDarkTheme"));
    darkTheme->setCheckable(true);
    darkTheme->setChecked(theme->IsDark());
    connect(darkTheme, &QAction::toggled, theme, &TViewTheme::SetDark);
    connect(theme, &TViewTheme::Changed, darkTheme,
        [darkTheme, theme] { darkTheme->setChecked(theme->IsDark()); });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&About..."), this, [this] { TfrmAbout(this).exec(); });

    if (!restoreGeometry(WindowStates().value(MainGeometryKey).toByteArray()))
        resize(1600, 900);
}

TfrmMain::~TfrmMain()
{
    for (TEventLinks* links : FManagerLinks)
        links->Remove(TEventLink::Of<&TfrmMain::OnManagerEvent>(this));
    for (QDockWidget* panel : FRundownPanels) {
        if (auto* rundown = qobject_cast<TfrmRundown*>(panel->widget()); rundown && rundown->DataSource())
            rundown->DataSource()->EventLinks()->Remove(TEventLink::Of<&TfrmMain::OnSourceEvent>(this));
    }
}

void TfrmMain::Init(TfrmDataSources* DataSources, TfrmPlaylists* Playlists)
{
    FDockDataSources->setWidget(DataSources->MainPanel());
    FDockPlaylists->setWidget(Playlists->MainPanel());
    TgsHost* host = gsHost();
    // Not a dock and not a toolbar the operator can switch off: what is on air is always in view.
    auto* programBar = new QToolBar(QStringLiteral("Program"), this);
    programBar->setObjectName(QStringLiteral("tbProgram"));
    programBar->setMovable(false);
    programBar->setFloatable(false);
    programBar->toggleViewAction()->setVisible(false);
    FProgramStrip = new TProgramStrip(programBar, FObsLink);
    programBar->addWidget(FProgramStrip);
    addToolBar(Qt::TopToolBarArea, programBar);
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, new TSaveWarningBar(host->SaveStatus(), this));
    FManagerLinks << host->DataSourceManager()->EventLinks() << host->PlaylistManager()->EventLinks();
    host->DataSourceManager()->EventLinks()->Add(TEventLink::Of<&TfrmMain::OnManagerEvent>(this));
    host->DataSourceManager()->Init();
    host->DataSourceManager()->LoadDataSources();
    host->PlaylistManager()->EventLinks()->Add(TEventLink::Of<&TfrmMain::OnManagerEvent>(this));
    host->PlaylistManager()->Init();
    host->PlaylistManager()->LoadPlaylists();
    setWindowTitle(QStringLiteral("Graviel Tallis - v") + VersionText() + QStringLiteral(" (64bit)"));
}

QString TfrmMain::RundownPanelName(const TBaseDataSource* Source)
{
    return RundownPanelName(Source->GUID());
}

QString TfrmMain::RundownPanelName(const QUuid& GUID)
{
    return QStringLiteral("RUN") + GUID.toString(QUuid::Id128).toUpper();
}

QDockWidget* TfrmMain::RundownPanel(const TBaseDataSource* Source) const
{
    const QString name = RundownPanelName(Source);
    for (QDockWidget* panel : FRundownPanels)
        if (panel->objectName() == name)
            return panel;
    return nullptr;
}

void TfrmMain::OnManagerEvent(int State, void* Data)
{
    auto* source = static_cast<TBaseDataSource*>(Data);
    switch (State) {
    case evDataSourceAdded:
    case evPlaylistAdded:
        AddRundownPanel(source);
        break;
    case evDataSourceDeleted:
    case evPlaylistDeleted:
        RemoveRundownPanel(source);
        break;
    case evShowDataSource:
    case evShowPlaylist:
        ShowRundownPanel(source);
        break;
    default:
        break;
    }
}

void TfrmMain::OnSourceEvent(int State, void* Data)
{
    if (State != evSourceNameChanged)
        return;
    auto* source = static_cast<TBaseDataSource*>(Data);
    if (QDockWidget* panel = RundownPanel(source))
        panel->setWindowTitle(TfrmRundown::PanelCaption(source));
}

void TfrmMain::DockAsTab(QDockWidget* Panel)
{
    // The first rundown panel docked on the right is the tab host; every other one is its tab.
    QDockWidget* host = nullptr;
    for (QDockWidget* other : FRundownPanels)
        if (other != Panel && !other->isFloating() && dockWidgetArea(other) == Qt::RightDockWidgetArea) {
            host = other;
            break;
        }
    addDockWidget(Qt::RightDockWidgetArea, Panel);
    Panel->setFloating(false);
    if (host)
        tabifyDockWidget(host, Panel);
}

void TfrmMain::AddRundownPanel(TBaseDataSource* Source)
{
    auto* panel = new QDockWidget(Source->Name(), this);
    panel->setObjectName(RundownPanelName(Source));
    TViewTheme::Instance()->FollowSheet(panel, [](const TViewTheme& Theme) {
        return QStringLiteral("QDockWidget { background: %1; }").arg(Theme.Surface(WindowColor).name());
    });
    panel->setAllowedAreas(Qt::AllDockWidgetAreas);
    auto* rundown = new TfrmRundown(FModeration, panel);
    // A main window is a window of its own unless told to be a plain child.
    rundown->setWindowFlags(Qt::Widget);
    panel->setWidget(rundown);
    FRundownPanels << panel;
    DockAsTab(panel);
    rundown->SetDataSource(Source);
    rundown->SetColor(Source->Config().RundownColor);
    Source->EventLinks()->Add(TEventLink::Of<&TfrmMain::OnSourceEvent>(this));
    panel->hide();
}

void TfrmMain::RemoveRundownPanel(TBaseDataSource* Source)
{
    QDockWidget* panel = RundownPanel(Source);
    Source->EventLinks()->Remove(TEventLink::Of<&TfrmMain::OnSourceEvent>(this));
    if (!panel)
        return;
    FRundownPanels.removeAll(panel);
    removeDockWidget(panel);
    delete panel;
}

void TfrmMain::ShowRundownPanel(TBaseDataSource* Source)
{
    QDockWidget* panel = RundownPanel(Source);
    if (!panel)
        return;
    if (panel->isFloating() || dockWidgetArea(panel) != Qt::RightDockWidgetArea)
        DockAsTab(panel);
    panel->show();
    panel->raise();
    // The list panels keep their designed width and the rundowns take the rest, once the new
    // panel is laid out.
    QTimer::singleShot(0, this, [this] { resizeDocks({ FDockDataSources }, { 350 }, Qt::Horizontal); });
}

void TfrmMain::DockListPanels()
{
    addDockWidget(Qt::LeftDockWidgetArea, FDockDataSources);
    splitDockWidget(FDockDataSources, FDockPlaylists, Qt::Vertical);
    FDockDataSources->show();
    FDockPlaylists->show();
    resizeDocks({ FDockDataSources, FDockPlaylists }, { 240, 287 }, Qt::Vertical);
}

void TfrmMain::ResetLayout()
{
    DockListPanels();
    QList<bool> visible;
    for (QDockWidget* panel : FRundownPanels) {
        visible << panel->isVisible();
        removeDockWidget(panel);
    }
    for (int i = 0; i < FRundownPanels.size(); ++i) {
        DockAsTab(FRundownPanels[i]);
        FRundownPanels[i]->setVisible(visible[i]);
    }
    gsHost()->EventLinks()->Notify(evResetDocking, nullptr);
}

void TfrmMain::Configure()
{
    TgsHost* host = gsHost();
    TgvConfigData copy;
    copy.Assign(*host->Config());
    TfrmConfigure dialog(host->DataSourceManager(), FModeration, this, FObsLink);
    dialog.SetConfig(&copy);
    if (dialog.exec() != QDialog::Accepted)
        return;
    host->Config()->Assign(copy);
    host->Config()->SaveConfiguration(host->SaveStatus());
    WriteLayoutFiles();
}

void TfrmMain::WriteLayoutFiles()
{
    const QString folder = ApplicationFolder() + QStringLiteral("data/");
    QDir().mkpath(folder);
    const QString layout = folder + QStringLiteral("Docking.dly");
    QString error;
    if (!ReplaceFile(
            layout,
            [this](QIODevice& file) {
                TCryptStream crypt(&file);
                const QByteArray state = saveState();
                return crypt.write(state) == state.size() ? QString() : file.errorString();
            },
            error))
        Log(QStringLiteral("Cannot save %1: %2").arg(layout, error));
    const QString show = folder + QStringLiteral("Docking.add");
    if (!CurrentShow().Save(show))
        Log(QStringLiteral("Cannot save %1").arg(show));
}

TShowState TfrmMain::CurrentShow() const
{
    TShowState show;
    for (QDockWidget* panel : FRundownPanels) {
        auto* rundown = qobject_cast<TfrmRundown*>(panel->widget());
        TBaseDataSource* source = rundown ? rundown->DataSource() : nullptr;
        if (!source)
            continue;
        // A cue still waiting for its live source's posts is the operator's cue all the same.
        QString cued = rundown->PendingCue();
        if (cued.isEmpty() && source->NextItem())
            cued = source->NextItem()->ID();
        TShowState::TRundown stored { source->GUID(), -1, QString(), source->Config().PlaybackEnabled, cued };
        if (source->IsPlaylist()) {
            TPlaylistManager* playlists = gsHost()->PlaylistManager();
            for (int i = 0; i < playlists->Count(); ++i)
                if (playlists->Item(i) == source)
                    stored.PlaylistIndex = i;
            stored.Name = source->Name();
        }
        show.Rundowns << stored;
    }
    if (const gvPtr<IgvEngine>& engine = gsHost()->EngineLink()->Engine())
        if (gvPtr<IgvEngineControl> control = engine->QueryControl())
            show.OutputWindowOpen = control->OutputWindowVisible();
    return show;
}

void TfrmMain::RestoreShow()
{
    const QString folder = ApplicationFolder() + QStringLiteral("data/");
    const TShowState show = TShowState::Load(folder + QStringLiteral("Docking.add"));
    QList<QPair<QDockWidget*, TShowState::TRundown>> panels;
    for (const TShowState::TRundown& stored : show.Rundowns)
        if (QDockWidget* panel = StoredPanel(stored.GUID, stored.PlaylistIndex, stored.Name))
            panels.append({ panel, stored });

    QFile layout(folder + QStringLiteral("Docking.dly"));
    if (layout.open(QIODevice::ReadOnly)) {
        // Written in one call, so it unscrambles in one.
        QByteArray state = layout.read(MaxLayoutBytes);
        TCryptStream::Scramble(state.data(), state.size());
        // The dock state knows the panels by the names they had at exit.
        for (const auto& [panel, stored] : panels)
            panel->setObjectName(RundownPanelName(stored.GUID));
        const bool restored = restoreState(state);
        for (const auto& [panel, stored] : panels)
            panel->setObjectName(RundownPanelName(qobject_cast<TfrmRundown*>(panel->widget())->DataSource()));
        if (!restored)
            Log(QStringLiteral("The docking layout %1 could not be read: the panels start in their places")
                    .arg(layout.fileName()));
    }
    for (const auto& [panel, stored] : panels) {
        auto* rundown = qobject_cast<TfrmRundown*>(panel->widget());
        if (rundown->DataSource()->Config().PlaybackEnabled != stored.PlaybackEnabled)
            rundown->OnPlaybackControls();
        if (!stored.CuedItemID.isEmpty())
            rundown->RestoreCue(stored.CuedItemID);
    }
    if (show.OutputWindowOpen)
        ShowEngineOutput();
}

QDockWidget* TfrmMain::StoredPanel(const QUuid& GUID, int PlaylistIndex, const QString& Name) const
{
    const TBaseDataSource* source = nullptr;
    if (PlaylistIndex < 0) {
        source = gsHost()->DataSourceManager()->ByGUID(GUID);
    } else if (PlaylistIndex < gsHost()->PlaylistManager()->Count()) {
        const TPlaylist* playlist = gsHost()->PlaylistManager()->Item(PlaylistIndex);
        if (playlist->Name() == Name)
            source = playlist;
    }
    QDockWidget* panel = source ? RundownPanel(source) : nullptr;
    auto* rundown = panel ? qobject_cast<TfrmRundown*>(panel->widget()) : nullptr;
    return rundown && rundown->DataSource() ? panel : nullptr;
}

QStringList TfrmMain::OnAirNow()
{
    QStringList onAir;
    const TPlaybackManager* playback = gsHost()->PlaybackManager();
    if (!playback)
        return onAir;
    for (int i = 0; i < playback->SceneList()->Count(); ++i) {
        const TContentScene* scene = playback->SceneList()->Scenes(i);
        if (const TOnAirRecord* record = playback->OnAir(scene))
            onAir << QStringLiteral("%1: %2 \u201C%3\u201D from %4")
                         .arg(scene->SceneName(),
                             record->ScreenName.isEmpty() ? record->Author : record->ScreenName, record->Text,
                             record->SourceName);
    }
    return onAir;
}

void TfrmMain::ClearAll()
{
    TPlaybackManager* playback = gsHost()->PlaybackManager();
    if (!playback)
        return;
    for (int i = 0; i < playback->SceneList()->Count(); ++i) {
        TContentScene* scene = playback->SceneList()->Scenes(i);
        const TOnAirRecord* record = playback->OnAir(scene);
        if (!record)
            continue;
        // The source's own take-out also stops its autoplay, which would put the scene back.
        if (record->Source && record->Source->Scene() == scene)
            record->Source->TakeOut();
        else
            playback->AnimateOut(scene);
    }
}

bool TfrmMain::AskExit()
{
    const QString question = QStringLiteral("Are you sure you want to exit");
    const QStringList onAir = OnAirNow();
    if (onAir.isEmpty() ? !Confirmed(this, question) : !ConfirmedOffAir(question, onAir))
        return false;
    SaveEverything();
    if (!ListsSaved())
        return false;
    // exit() rather than quit(): quit() would send every window another close request.
    QCoreApplication::exit(0);
    return true;
}

bool TfrmMain::ConfirmedOffAir(const QString& Question, const QStringList& OnAir)
{
    // Exiting takes the graphics off air: the question says which, and a stray Enter keeps them.
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), Question,
        QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(
        QStringLiteral("On air now, and taken off air by the exit:\n") + OnAir.join(QLatin1Char('\n')));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool TfrmMain::ListsSaved()
{
    TgsHost* host = gsHost();
    QStringList failures;
    for (const TListFileSaver* saver :
        { &host->DataSourceManager()->Saver(), &host->PlaylistManager()->Saver() })
        for (const TSaveStatus::TProblem& problem : saver->Status()->Problems())
            if (problem.Path == QDir::toNativeSeparators(saver->FileName()))
                failures << problem.Path + QStringLiteral(": ") + problem.Reason;
    return failures.isEmpty()
        || Confirmed(this,
            QStringLiteral("The lists could not be saved:\r\n\r\n%1\r\n\r\n"
                           "Quit anyway? The changes since the last save will be lost.")
                .arg(failures.join(QStringLiteral("\r\n"))));
}

void TfrmMain::SaveEverything()
{
    TgsHost* host = gsHost();
    host->PlaylistManager()->SavePlaylists();
    host->DataSourceManager()->SaveDataSources();
    WindowStates().setValue(MainGeometryKey, saveGeometry());
    WriteLayoutFiles();
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    // The window never closes by itself: the exit question decides, and quitting ends the loop.
    Event->ignore();
    AskExit();
}

void TfrmMain::ShowEngineOutput()
{
    if (const gvPtr<IgvEngine>& engine = gsHost()->EngineLink()->Engine())
        if (gvPtr<IgvEngineControl> control = engine->QueryControl())
            control->ShowOutputWindow();
}

void TfrmMain::ShowFirstPlaylist()
{
    TgsHost* host = gsHost();
    if (!host || !host->PlaylistManager() || host->PlaylistManager()->Count() == 0)
        return;
    TPlaylist* playlist = host->PlaylistManager()->Item(0);
    host->PlaylistManager()->ShowPlaylist(playlist);
    if (!playlist->NextItem())
        playlist->SetNextItem(playlist->First());
    auto* rundown = static_cast<TfrmRundown*>(playlist->Form());
    if (!rundown || !TfrmRundown::IsLive(rundown))
        return;
    // "Play" in view: the first thing a new operator wants to press.
    if (!playlist->Config().PlaybackEnabled)
        rundown->OnPlaybackControls();
    rundown->ShowItem(playlist->NextItem());
}
