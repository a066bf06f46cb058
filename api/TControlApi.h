#pragma once
#include "api/THttpRequest.h"
#include "api/THttpResponse.h"

#include <QJsonObject>

class TBaseDataSource;
class TContentItem;
class TControlEvents;
class TgsHost;

// The requests of /api/v1 once the server has let them in: reads of sources, playlists, items
// and the program, and the actions, each through the code the operator's buttons run, taken as
// "control API". Answers JSON, or a problem document for anything it cannot do. Main thread only.
class TControlApi {
public:
    TControlApi(TgsHost& Host, TControlEvents& Events);

    // The answer to Request, whose first segments are "api", "v1".
    THttpResponse Handle(const THttpRequest& Request);

    // The OpenAPI document of the API (shipped with the program).
    static QByteArray OpenApiDocument();

private:
    // What a route needs: the source and item its path names (already found), the JSON body.
    struct TCall {
        const THttpRequest& Request;
        TBaseDataSource* Source = nullptr;
        TContentItem* Item = nullptr;
        QJsonObject Body;
    };

    THttpResponse Route(TCall& Call, const QStringList& Path);
    THttpResponse SourceRoute(TCall& Call, const QStringList& Path);
    THttpResponse ItemRoute(TCall& Call, const QStringList& Path);

    THttpResponse ListSources() const;
    THttpResponse ListItems(const TCall& Call) const;
    THttpResponse Program() const;
    THttpResponse Authors() const;
    THttpResponse Filtered(const TCall& Call) const;
    THttpResponse Picture(const TCall& Call) const;

    THttpResponse Play(TCall& Call);
    THttpResponse SetAutoPlay(TCall& Call);
    // Action is "open", "close" or "reset"; 409 for a source that is no poll.
    THttpResponse PollAction(TCall& Call, const QString& Action);
    THttpResponse Decide(TCall& Call, const QString& Decision);
    THttpResponse ListAuthor(TCall& Call, bool Block);
    THttpResponse SetText(TCall& Call);
    THttpResponse Release(TCall& Call, const QString& ID);
    THttpResponse FireGPI(TCall& Call);

    TBaseDataSource* FindSource(const QString& ID) const;
    QJsonObject SourceObject(const TBaseDataSource& Source) const;
    THttpResponse SourceAnswer(const TBaseDataSource& Source) const;
    THttpResponse ItemAnswer(const TBaseDataSource& Source, const TContentItem& Item) const;

    TgsHost& FHost;
    TControlEvents& FEvents;
};
