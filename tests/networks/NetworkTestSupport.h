#pragma once
// Shared helpers of the network feed tests: sources made through the registered factories, the
// fixtures written from the services' documentation, and a refresh that waits for its end.
#include "networks/NetworkFeeds.h"
#include "networks/TNetworkSource.h"
#include "tests/feeds/FeedTestSupport.h"
#include "tests/support/LogCapture.h"

#include <QUrlQuery>

namespace nettest {

inline QByteArray NetworkFixture(const QString& Name)
{
    QFile file(QStringLiteral(GV_NETWORK_FIXTURES "/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + Name.toStdString());
    return file.readAll();
}

// No test may reach the desktop's real credential store: the secret store falls back to its file.
inline void KeepAwayFromTheDesktopKeyring()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gvtallis-test-bus");
}

inline std::unique_ptr<TLiveDataSource> MakeNetworkSource(const char* FourCC)
{
    KeepAwayFromTheDesktopKeyring();
    RegisterNetworkFeeds();
    return feedtest::MakeSource(FourCC);
}

inline TNetworkSource* NetworkOf(TLiveDataSource& Source)
{
    return dynamic_cast<TNetworkSource*>(Source.Source.get());
}

// Refreshes once and runs the event loop until the transfer and its reading have ended.
inline bool Refresh(TLiveDataSource& Source)
{
    TNetworkSource* plugin = NetworkOf(Source);
    Source.RefreshData();
    return gvtest::WaitUntil([plugin] { return !plugin->Busy(); }, 30000);
}

// The requests the server received for Path, in order.
inline QList<gvtest::TestHttpServer::TRequest> RequestsTo(
    const gvtest::TestHttpServer& Server, const QString& Path)
{
    QList<gvtest::TestHttpServer::TRequest> requests;
    for (const auto& request : Server.Requests())
        if (QString::fromLatin1(request.Target).section(QLatin1Char('?'), 0, 0) == Path)
            requests << request;
    return requests;
}

// The query of a request.
inline QUrlQuery QueryOf(const gvtest::TestHttpServer::TRequest& Request)
{
    return QUrlQuery(QString::fromLatin1(Request.Target).section(QLatin1Char('?'), 1));
}

// Waits until the log writer has a line that contains Part.
inline bool Logged(const LogCapture& Log, const QString& Part)
{
    return gvtest::WaitUntil([&] { return !Log.LinesContaining(Part).empty(); }, 10000);
}

inline gvtest::TestHttpServer::TRoute Answer(int Status, const QByteArray& Body,
    QList<QPair<QByteArray, QByteArray>> Headers = {}, const QByteArray& ContentType = "application/json")
{
    gvtest::TestHttpServer::TRoute route;
    route.Status = Status;
    route.Body = Body;
    route.ContentType = ContentType;
    route.Headers = std::move(Headers);
    return route;
}

} // namespace nettest
