#include "program/Startup.h"

#include "api/TControlServer.h"
#include "app/DemoContent.h"
#include "app/TerminationSignals.h"
#include "app/TgsHost.h"
#include "content/TgvConfigData.h"
#include "engine/TFitService.h"
#include "foundation/AppFolder.h"
#include "foundation/TEventSync.h"
#include "foundation/TmkLogFile.h"
#include "moderation/TModeration.h"
#include "moderation/TModerationFilters.h"
#include "monitor/CrashHandler.h"
#include "monitor/ExceptionReporter.h"
#include "monitor/TExceptionApplication.h"
#include "monitor/TExceptionDialog.h"
#include "monitor/TMonitorAgent.h"
#include "networks/NetworkFeeds.h"
#include "obslink/TObsLink.h"
#include "polls/PollFeeds.h"
#include "team/TTeamSeat.h"
#include "ui/TfrmDataSources.h"
#include "ui/TfrmMain.h"
#include "ui/TfrmPlaylists.h"
#include "ui/UnreadableFilesNotice.h"

#include <QMessageBox>
#include <QWindow>

namespace {

// Logs once when the main window is first on screen: the end of start-up, for support and the
// start-up time benchmark.
class TFirstExposeLog : public QObject {
public:
    explicit TFirstExposeLog(QWindow* Window)
        : FWindow(Window)
    {
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Expose && FWindow->isExposed()) {
            FWindow->removeEventFilter(this);
            Log(QStringLiteral("Main window shown"));
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    QWindow* FWindow;
};

// A first start in an empty folder offers the demo playlist, so a new operator sees items play.
// True when the demo was installed.
bool OfferDemoContent(const TgvConfigData& Config)
{
    if (!DemoContentAvailable())
        return false;
    Log(QStringLiteral("First start: offering the demo playlist"));
    if (QMessageBox::question(nullptr, QApplication::applicationDisplayName(),
            QStringLiteral("There are no data sources or playlists yet.\r\n\r\n"
                           "Load the demo playlist of sample posts?"),
            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        return InstallDemoContent(Config.ImageCacheFolder());
    return false;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    TExceptionApplication app(argc, argv);
    const QString title = QString::fromLatin1(ApplicationTitle);
    // The name only, no display name: Qt would append a display name to every window's title.
    QApplication::setApplicationName(title);
    QApplication::setApplicationVersion(VersionText());
    InstallExceptionReporter();
    InstallCrashHandler();
    TEventSync::Instance();
    // Before the host: its data source manager takes the feed factories when it is made.
    RegisterNetworkFeeds();
    RegisterPollFeed();
    TTerminationSignals terminationSignals;

    InitLog(ApplicationFolder() + QStringLiteral("logs/"), title, QStringLiteral("v") + VersionText(),
        lrDaily, 31, 0, false);
    Log(QStringLiteral("*** Started ") + title + QStringLiteral(" v") + VersionText());
    SeedApplicationFolder();

    // The monitor logs in at once, so its secret is read before the host loads the configuration.
    TgvConfigData settings;
    settings.LoadConfiguration();
    if (TmkLogFile* log = ProcessLog())
        log->SetFileBound(qint64(settings.LogFileBoundMB()) * 1024 * 1024);
    auto agent = std::make_unique<TMonitorAgent>(QCoreApplication::arguments());
    agent->Init(title, 0, settings.MonitorSecret());
    TExceptionDialog::SetSupportMailbox({ settings.SupportMailServer(), quint16(settings.SupportMailPort()),
        settings.SupportMailAccount(), settings.SupportMailPassword() });
    const bool demoInstalled = !terminationSignals.StopRequested() && OfferDemoContent(settings);

    auto host = std::make_unique<TgsHost>();
    SetgsHost(host.get());
    // A folder that cannot be written loses every list and log line: the main window says so.
    host->SaveStatus()->CheckFolder(ApplicationFolder());
    host->SaveStatus()->CheckFolder(ApplicationFolder() + QStringLiteral("logs/"));
    host->Init();
    RegisterModerationFilters();
    // A stop signal during start-up or a refused engine version ends the program once start-up
    // is through, without saving.
    const bool terminationRequested
        = terminationSignals.StopRequested() || !host->EngineLink()->IsVersionMatched();
    // Before the lists load and the windows open, so every item and take goes through it.
    auto moderation = std::make_unique<TModeration>(*host);
    // The show's team database when this seat is one of a team; this seat's files alone otherwise.
    ModerationFilters()->SetModeration(moderation.get());
    auto teamSeat = std::make_unique<TTeamSeat>(*moderation);
    teamSeat->Apply(TTeamSettings::Load());
    // After the moderation, whose decisions it reports; off unless "Configure" turned it on.
    auto controlServer = std::make_unique<TControlServer>(*host, moderation.get());
    TControlServer::SetInstance(controlServer.get());
    controlServer->Apply(host->Config()->ControlApi());
    // Likewise: every item is checked against its scene, every take against its source's policy.
    auto fit = std::make_unique<TFitService>(
        *host->ItemGates(), host->EngineLink(), host->DataSourceManager(), host->PlaylistManager());
    // OBS's tally, for the program strip and the as-run log; off unless "Configure" turned it on.
    auto obsLink = std::make_unique<TObsLink>(ApplicationFolder());
    obsLink->Apply(TObsLinkSettings::Load(ApplicationFolder()));
    moderation->SetAirWitness([link = obsLink.get()](const QString& Scene) { return link->AirWords(Scene); });

    int exitCode = 0;
    {
        TfrmMain frmMain(moderation.get(), nullptr, obsLink.get());
        TfrmDataSources frmDataSources(host->DataSourceManager());
        TfrmPlaylists frmPlaylists(host->PlaylistManager());
        frmMain.Init(&frmDataSources, &frmPlaylists);
        if (demoInstalled)
            frmMain.ShowFirstPlaylist();
        else
            frmMain.RestoreShow();
        // A service stop ends the program as a confirmed exit does, so no list is lost.
        terminationSignals.SetOnTerminate([&frmMain] { frmMain.SaveEverything(); });
        if (QCoreApplication::arguments().contains(QStringLiteral("--output-window")))
            frmMain.ShowEngineOutput();
        agent->ReportAppStatus(gasRunning);
        if (!terminationRequested && terminationSignals.BeginRunning()) {
            frmMain.show();
            TFirstExposeLog firstExpose(frmMain.windowHandle());
            ShowUnreadableFiles(&frmMain);
            exitCode = app.exec();
        }
        agent->ReportAppStatus(gasTerminating);
    }

    controlServer.reset();
    UnregisterModerationFilters();
    // The services reach each other through the global while they go down.
    fit.reset();
    teamSeat.reset();
    moderation.reset();
    obsLink.reset();
    host.reset();
    SetgsHost(nullptr);
    agent.reset();
    RemoveExceptionReporter();
    ShutdownLog();
    return exitCode;
}
