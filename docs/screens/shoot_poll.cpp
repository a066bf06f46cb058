// Takes the poll screenshot of this folder: the demo Poll scene on air while a local chat server
// sends a burst of votes into the poll's Twitch source, as the program output shows it.
// build/docs/screens/shoot_poll docs/screens
#include "content/TDataSourceFactories.h"
#include "content/TLiveDataSource.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "engine/TSceneList.h"
#include "networks/NetworkFeeds.h"
#include "networks/Twitch/TTwitchSource.h"
#include "polls/PollFeeds.h"
#include "polls/TPollSource.h"
#include "tests/networks/TestIrcServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDateTime>

namespace {

// Viewer n's vote in the burst: more of them for Red than for Blue, a few for Green.
QByteArray VoteLine(int Number)
{
    static const char* const forms[]
        = { "1", "!2", "!vote 1 come on", "Green", "#TeamRed", "2", "1", "blue!!" };
    const QByteArray login = "fan" + QByteArray::number(Number);
    const QByteArray now = QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    return "@badge-info=;badges=;display-name=" + login + ";emotes=;id=vote" + QByteArray::number(Number)
        + ";mod=0;room-id=1;tmi-sent-ts=" + now + ";user-id=" + QByteArray::number(Number) + ";user-type= :"
        + login + "!" + login + "@" + login + ".tmi.twitch.tv PRIVMSG #derbynight :" + forms[Number % 8];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    gvtest::TempAppFolder home;
    home.UseDemoEngine(true);
    RegisterNetworkFeeds();
    RegisterPollFeed();
    gvtest::TTestHost host;
    nettest::TestIrcServer server;
    TDataSourceFactories factories(nullptr);
    std::unique_ptr<TLiveDataSource> chat(factories.ByUID(FourCCToUID("TWCH"))->CreateDataSource());
    auto* twitch = dynamic_cast<TTwitchSource*>(chat->Source.get());
    twitch->Config().SetURL(server.Address());
    twitch->SetSetting(QStringLiteral("channel"), QStringLiteral("derbynight"));
    twitch->SetSetting(QStringLiteral("cacert"), QStringLiteral(GV_NETWORK_FIXTURES "/tls-ca.pem"));
    std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID("POLL"))->CreateDataSource());
    auto* poll = dynamic_cast<TPollSource*>(source->Source.get());
    poll->SetPoll(QStringLiteral("Who wins the derby tonight?"),
        { { QStringLiteral("Red"), { QStringLiteral("#TeamRed") } }, { QStringLiteral("Blue"), {} },
            { QStringLiteral("Green"), {} } });
    poll->SetCountedSources({ chat->GUID() });
    TSceneList* scenes = host.PlaybackManager()->SceneList();
    for (int i = 0; i < scenes->Count(); ++i)
        if (scenes->Scenes(i)->SceneName() == u"Poll")
            source->SetStyle(i);
    chat->RefreshData();
    if (!gvtest::WaitUntil([&] { return server.Joins() > 0; }) || !source->Scene())
        return 1;
    poll->OpenPoll();
    poll->ShowPoll();
    // The burst: 3,000 votes in about three seconds; the shot is taken while they still come in.
    for (int i = 0; i < 3000; ++i) {
        server.Send(VoteLine(i));
        if (i % 100 == 99)
            gvtest::WaitUntil([] { return false; }, 100);
    }
    gvtest::WaitUntil([&] { return poll->Count().Total() >= 2000; });
    gvPtr<IgvImage> image;
    if (!source->Scene()->Scene()->RenderFrame(0, 1920, -1080, image, false, false))
        return 1;
    const bool saved = TgvTools().ImageToPicture(image).save(out + QStringLiteral("/poll-burst.png"));
    twitch->Disconnect();
    return saved ? 0 : 1;
}
