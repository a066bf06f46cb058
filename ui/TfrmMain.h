#pragma once
#include <QList>
#include <QMainWindow>
#include <QUuid>

class QDockWidget;
class TBaseDataSource;
class TEventLinks;
class TModeration;
class TfrmDataSources;
class TfrmPlaylists;
class TfrmRundown;
class TObsLink;
class TProgramStrip;
struct TShowState;
class TAsRunDock;

// The main window: the "Data Sources" and "Playlists" panels on the left and one rundown dock
// panel per data source and playlist ("RUN" + the GUID's 32 digits), following the managers'
// events; the configuration dialog, the reset of the docking layout and the exit question.
// Main thread only.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Moderation (nullptr: none) must outlive the window; ObsLink (not owned; none: no OBS tally) feeds
    // the program strip and the "OBS" page.
    explicit TfrmMain(
        TModeration* Moderation = nullptr, QWidget* Parent = nullptr, TObsLink* ObsLink = nullptr);
    ~TfrmMain() override;

    // Moves the panel forms' main panels into their dock panels, follows the managers, loads
    // "Sources.xml" and "Playlists.xml" and sets the caption.
    void Init(TfrmDataSources* DataSources, TfrmPlaylists* Playlists);

    // The exit question (when a scene is on air it names what, and No is its default); on Yes saves both
    // lists, the window state and the layout files, then asks the application to end. When a list could not
    // be saved, asks again whether to quit all the same. Returns whether the program is ending.
    bool AskExit();
    // Animates every scene on air out at once ("Clear All", the panic key).
    void ClearAll();
    // Writes both lists, the window state and the layout files, in the exit order.
    void SaveEverything();
    // Brings the list panels back to their place and every rundown panel back as a tab.
    void ResetLayout();
    void Configure();
    // Writes "data/Docking.dly" (scrambled) and "data/Docking.add" with the show state.
    void WriteLayoutFiles();
    // Brings back what the last exit left: the rundown panels where they were (shown, tabs in
    // their order, floating), each rundown's playback controls and cued item (a live source's
    // once its first posts arrive), and the engine's output window. What the layout files do not
    // hold, or hold damaged, keeps its designed place.
    void RestoreShow();
    void ShowEngineOutput();
    // The first screen after the demo was installed: the first playlist's rundown docked and in
    // view with its playback controls on and its cued item selected: posts ready to play.
    void ShowFirstPlaylist();

    QDockWidget* DockPanelDataSources() const { return FDockDataSources; }
    // The program strip at the top; nullptr before Init.
    TProgramStrip* ProgramStrip() const { return FProgramStrip; }
    QDockWidget* DockPanelPlaylists() const { return FDockPlaylists; }
    // The rundown dock panel of a source or playlist, or nullptr.
    QDockWidget* RundownPanel(const TBaseDataSource* Source) const;
    static QString RundownPanelName(const TBaseDataSource* Source);
    static QString RundownPanelName(const QUuid& GUID);

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void OnManagerEvent(int State, void* Data);
    void OnSourceEvent(int State, void* Data);
    void AddRundownPanel(TBaseDataSource* Source);
    void RemoveRundownPanel(TBaseDataSource* Source);
    void ShowRundownPanel(TBaseDataSource* Source);
    void DockAsTab(QDockWidget* Panel);
    // "Data Sources" above "Playlists" on the left, both shown: the designed arrangement.
    void DockListPanels();
    // True when both lists were saved, or the operator chose to quit without them.
    bool ListsSaved();
    // One line per scene on air: scene, author, text and source.
    static QStringList OnAirNow();
    bool ConfirmedOffAir(const QString& Question, const QStringList& OnAir);
    // The rundowns' playback controls and cues and the output window, as they are now.
    TShowState CurrentShow() const;
    // The panel a stored rundown entry stands for now, or nullptr when it is gone.
    QDockWidget* StoredPanel(const QUuid& GUID, int PlaylistIndex, const QString& Name) const;

    TModeration* FModeration;
    TObsLink* FObsLink;
    QDockWidget* FDockDataSources;
    QDockWidget* FDockPlaylists;
    QList<QDockWidget*> FRundownPanels;
    // The managers' event links this window joined in Init; it leaves these.
    QList<TEventLinks*> FManagerLinks;
    TProgramStrip* FProgramStrip = nullptr;
    TAsRunDock* FAsRunDock;
};
