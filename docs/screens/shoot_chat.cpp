// Takes the live chat screenshot of this folder: a Twitch source's rundown during a burst from a
// local chat server, with the "Pause intake" pane. Run it under a display, for example:
// xvfb-run -a -s "-screen 0 1920x1080x24" build/docs/screens/shoot_chat docs/screens
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "docs/screens/ShootWindow.h"
#include "networks/NetworkFeeds.h"
#include "networks/Twitch/TTwitchSource.h"
#include "tests/networks/TestIrcServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"
#include "ui/TfrmRundown.h"

#include <QApplication>
#include <QDateTime>
#include <QDockWidget>
#include <QScreen>

namespace {

// Pairs of login and message text. Line picks a row by the last decimal digit of its number, so
// the table needs at least ten rows.
const char* const Crowd[][2] = {
    { "goalkeeper_fan", "WHAT A SAVE" },
    { "mara_k", "I have no voice left #derbynight" },
    { "lina_sport", "watching from Copenhagen, unreal atmosphere" },
    { "coach_dave", "the switch to a back three changed everything" },
    { "priya_r", "my daughter's first derby and she picked THIS one" },
    { "elcalvo", "que partido, que noche" },
    { "nightbus_ned", "stuck on the N38 refreshing every thirty seconds" },
    { "statsguy", "62% possession, 14 shots, 1 goal" },
    { "aoife_m", "the pub in Galway has gone silent for this penalty" },
    { "kwame_a", "best assist of the season?" },
};

// Builds one tagged chat message as Twitch's IRC service sends it. Number makes the message id
// unique, while its last digit selects the author, so each login keeps the same user id. Line(23)
// gives "chat23" from coach_dave with user id 7133.
QByteArray Line(int Number)
{
    const auto& [login, text] = Crowd[Number % 10];
    const QByteArray who(login);
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    // The tags end at the first space; the sender, the command and the channel follow. The text
    // comes after " :", which lets it contain spaces.
    return "@badge-info=;badges=;color=#1E90FF;display-name=" + who + ";emotes=;id=chat"
        + QByteArray::number(Number) + ";mod=0;room-id=713936733;subscriber=0;tmi-sent-ts=" + now
        + ";turbo=0;user-id=713" + QByteArray::number(Number % 10) + ";user-type= :" + who + "!" + who + "@"
        + who + ".tmi.twitch.tv PRIVMSG #derbynight :" + text;
}

} // namespace

// Returns 0 when the picture was saved, otherwise 1. The locals are destroyed in reverse order, so
// the window goes first and the chat server and host outlive it.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine();
    RegisterNetworkFeeds();
    gvtest::TTestHost host;
    nettest::TestIrcServer server;

    TDataSourceFactories factories(host.DataSourceManager());
    auto* source = factories.ByUID(FourCCToUID("TWCH"))->CreateDataSource();
    source->SetName(QStringLiteral("Derby Night Chat"));
    host.DataSourceManager()->AddDataSource(source);
    source->Config().PlaybackEnabled = true;
    // The burst below sends twice as many messages as this, so the list is full when the picture
    // is taken.
    source->Config().MaxItems = 500;
    source->Config().AutoPlayTime = 2;
    // The cast gives access to the Twitch settings and holds only as long as the "TWCH" factory
    // creates a TTwitchSource.
    auto* chat = dynamic_cast<TTwitchSource*>(source->Source.get());
    chat->Config().SetURL(server.Address());
    chat->SetSetting(QStringLiteral("channel"), QStringLiteral("derbynight"));
    // GV_NETWORK_FIXTURES is joined to the file name by the preprocessor's literal concatenation,
    // so the build must define it as a quoted string.
    chat->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));

    TfrmRundown rundown;
    rundown.SetDataSource(source);
    rundown.resize(1600, 940);
    rundown.show();
    source->RefreshData();
    // The source has to be in the channel before anything is sent, or the first messages would
    // have no reader.
    gvtest::WaitUntil([&] { return server.Joins() > 0; });
    // A burst: a thousand messages in two seconds, then the intake paused while more come in.
    for (int i = 0; i < 1000; ++i) {
        server.Send(Line(i));
        // Pauses after messages 49, 99 and so on up to 999: 20 pauses of 100 ms make the two
        // seconds. The condition is never true, so each wait just lets its time pass.
        if (i % 50 == 49)
            gvtest::WaitUntil([] { return false; }, 100);
    }
    gvtest::WaitUntil([&] { return source->Count() >= 500; });
    chat->SetIntakePaused(true);
    // The numbers carry on from the burst, so no message id repeats. These 240 messages are the
    // count the next wait looks for.
    for (int i = 1000; i < 1240; ++i)
        server.Send(Line(i));
    gvtest::WaitUntil([&] { return chat->DroppedWhilePaused() >= 240; });
    // The "Pause intake" pane shares its place with the preview: bring it to the front.
    if (auto* pane = rundown.findChild<QDockWidget*>(QStringLiteral("dpDataSourceControls")))
        pane->raise();
    const bool saved = ShootWindow(rundown, out + QStringLiteral("/chat-burst.png"));
    // The connection is closed and the window released from the source while server, host and
    // source all still exist.
    chat->Disconnect();
    rundown.SetDataSource(nullptr);
    return saved ? 0 : 1;
}
