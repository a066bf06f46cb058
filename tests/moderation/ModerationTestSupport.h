#pragma once
// A host over the demo engine project with moderation running, as the program starts them, and
// live sources fed by a local feed server.
#include "content/TGPIItem.h"
#include "content/TLiveDataSource.h"
#include "moderation/TModeration.h"
#include "tests/engine/PlaybackFixture.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/TestHttpServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace modtest {

struct TPost {
    QString ID;
    QString Author;
    QString Text;
};

// A JSON Feed document of Posts, newest first as feeds send them.
inline QByteArray JsonFeed(const QList<TPost>& Posts)
{
    QJsonArray items;
    for (const TPost& post : Posts)
        items.append(QJsonObject { { "id", post.ID }, { "content_text", post.Text },
            { "authors", QJsonArray { QJsonObject { { "name", post.Author } } } } });
    return QJsonDocument(QJsonObject { { "version", "https://jsonfeed.org/version/1.1" },
                             { "title", "Newsroom" }, { "items", items } })
        .toJson();
}

class ModerationFixture : public PlaybackFixture {
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        Moderation = std::make_unique<TModeration>(*Host);
    }
    void TearDown() override
    {
        Moderation.reset();
        PlaybackFixture::TearDown();
    }

    // A Web Feed source of the data source manager reading Path of the server, playing into Style.
    TLiveDataSource* MakeFeedSource(const QString& Name, const QString& Path, int Style = LowerThird)
    {
        TLiveDataSource* source = nettest::MakeNetworkSource("WEBF").release();
        source->SetName(Name);
        Host->DataSourceManager()->AddDataSource(source);
        source->SetStyle(Style);
        nettest::NetworkOf(*source)->Config().SetURL(Server.Url(Path).toString());
        return source;
    }
    // Serves Posts at Path and refreshes Source from it.
    bool Feed(TLiveDataSource& Source, const QString& Path, const QList<TPost>& Posts)
    {
        Server.Serve(Path, JsonFeed(Posts), "application/feed+json");
        return nettest::Refresh(Source);
    }
    // A GPI rule: Board/Pin (from 1) play the next item of Source.
    void AddPlayRule(const TBaseDataSource& Source, int Board, int Pin)
    {
        auto* rule = new TGPIItem;
        rule->SetBoard(Board);
        rule->SetPin(Pin);
        rule->SetAction(gaAnimateOn);
        rule->SetDataSource(Source.GUID());
        Host->Config()->AddGPIItem(rule);
    }

    static QStringList IDs(const TBaseDataSource& Source)
    {
        QStringList ids;
        for (int i = 0; i < Source.Count(); ++i)
            ids << Source.ByIndex(i)->ID();
        return ids;
    }

    gvtest::TestHttpServer Server;
    std::unique_ptr<TModeration> Moderation;
};

} // namespace modtest
