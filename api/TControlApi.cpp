#include "api/TControlApi.h"

#include "api/RequestInput.h"
#include "api/TControlEvents.h"
#include "api/TControlJson.h"
#include "app/TgsHost.h"
#include "content/IPollControl.h"
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TListFileSaver.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylistManager.h"
#include "content/gsEvents.h"
#include "engine/TContentScene.h"
#include "engine/TPlaybackManager.h"
#include "foundation/TmkLogFile.h"
#include "moderation/TModeration.h"
#include "moderation/TModerationFilters.h"

#include <QFile>
#include <QJsonArray>
#include <QMimeDatabase>

namespace {

constexpr qint64 DefaultPageSize = 100;
constexpr qint64 MaxPageSize = 1000;
constexpr qsizetype MaxTextLength = 4000;
constexpr qsizetype MaxHandleLength = 200;
constexpr qint64 MaxGPIBoard = 64;
constexpr qint64 MaxGPIPin = 64;

THttpResponse NotFound(const QString& Detail)
{
    return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"), Detail);
}

THttpResponse Conflict(const QString& Type, const QString& Title, const QString& Detail)
{
    return THttpResponse::Problem(409, Type, Title, Detail);
}

THttpResponse Unavailable(const QString& Detail)
{
    return THttpResponse::Problem(503, QStringLiteral("unavailable"), QStringLiteral("Unavailable"), Detail);
}

// 405 unless Request uses Method.
std::optional<THttpResponse> Expect(const THttpRequest& Request, const char* Method)
{
    if (Request.Method == Method)
        return std::nullopt;
    THttpResponse answer = THttpResponse::Problem(405, QStringLiteral("method-not-allowed"),
        QStringLiteral("Method not allowed"),
        QStringLiteral("%1 takes %2").arg(Request.Path, QString::fromLatin1(Method)));
    answer.Headers.append(qMakePair(QByteArray("Allow"), QByteArray(Method)));
    return answer;
}

// Records why a gate refused a take while an action runs.
class TRefusalWatch {
public:
    explicit TRefusalWatch(TgsHost& Host)
        : FGates(*Host.ItemGates())
    {
        FGates.EventLinks()->Add(TEventLink::Of<&TRefusalWatch::OnEvent>(this));
    }
    ~TRefusalWatch() { FGates.EventLinks()->Remove(TEventLink::Of<&TRefusalWatch::OnEvent>(this)); }
    const QString& Reason() const { return FReason; }

private:
    void OnEvent(int State, void* Data)
    {
        if (State == evTakeRefused)
            FReason = static_cast<const TTakeRefusal*>(Data)->Reason;
    }
    TItemGates& FGates;
    QString FReason;
};

// A decision holds at once; the answer tells whether its file has it yet and, while the disk
// refuses, why.
QJsonObject WithSaveState(QJsonObject Answer, TListFileSaver& Saver)
{
    Answer.insert("saved", !Saver.Pending());
    if (!Saver.LastError().isEmpty())
        Answer.insert("saveError", Saver.LastError());
    return Answer;
}

// Who decided, for the as-run log: the client's address, and the moderation page when it says it
// is the page (it only labels the line; rights are checked before).
QString Decider(const THttpRequest& Request)
{
    const QString client = QStringLiteral("control API ") + Request.Client;
    return Request.Header("x-moderation-page").isEmpty() ? client
                                                         : client + QStringLiteral(", moderation page");
}

} // namespace

TControlApi::TControlApi(TgsHost& Host, TControlEvents& Events)
    : FHost(Host)
    , FEvents(Events)
{
}

QByteArray TControlApi::OpenApiDocument()
{
    QFile file(QStringLiteral(":/control/openapi.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

THttpResponse TControlApi::Handle(const THttpRequest& Request)
{
    TCall call { Request, nullptr, nullptr, QJsonObject() };
    if (auto problem = RequestInput::JsonBody(Request, call.Body))
        return *problem;
    return Route(call, Request.Segments.mid(2));
}

TBaseDataSource* TControlApi::FindSource(const QString& ID) const
{
    const QUuid guid = QUuid::fromString(ID);
    if (guid.isNull())
        return nullptr;
    if (FHost.DataSourceManager())
        if (TBaseDataSource* source = FHost.DataSourceManager()->ByGUID(guid))
            return source;
    return FHost.PlaylistManager() ? FHost.PlaylistManager()->ByGUID(guid) : nullptr;
}

QJsonObject TControlApi::SourceObject(const TBaseDataSource& Source) const
{
    QJsonObject answer = ControlJson::Source(Source);
    answer.insert("counter", double(FEvents.Journal().Counter()));
    return answer;
}

THttpResponse TControlApi::SourceAnswer(const TBaseDataSource& Source) const
{
    return THttpResponse::Json(SourceObject(Source));
}

THttpResponse TControlApi::ItemAnswer(const TBaseDataSource& Source, const TContentItem& Item) const
{
    return THttpResponse::Json(ControlJson::Item(Source, Item, FEvents.Journal(), FEvents.Moderation()));
}

THttpResponse TControlApi::Route(TCall& Call, const QStringList& Path)
{
    const QString first = Path.value(0);
    if (Path.size() == 1 && first == u"openapi.json") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return { 200, "application/json", OpenApiDocument(), {} };
    }
    if (Path.size() == 1 && first == u"sources") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return ListSources();
    }
    if (Path.size() >= 2 && first == u"sources") {
        Call.Source = FindSource(Path[1]);
        if (!Call.Source)
            return NotFound(QStringLiteral("There is no source or playlist \"%1\"").arg(Path[1]));
        return SourceRoute(Call, Path.mid(2));
    }
    if (Path.size() == 1 && first == u"program") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return Program();
    }
    if (Path.size() == 1 && first == u"authors") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return Authors();
    }
    if (Path.size() == 2 && first == u"authors" && (Path[1] == u"blocked" || Path[1] == u"trusted")) {
        if (auto wrong = Expect(Call.Request, "POST"))
            return *wrong;
        return ListAuthor(Call, Path[1] == u"blocked");
    }
    if (Path.size() == 1 && first == u"gpi") {
        if (auto wrong = Expect(Call.Request, "POST"))
            return *wrong;
        return FireGPI(Call);
    }
    return NotFound(QStringLiteral("There is nothing at %1").arg(Call.Request.Path));
}

THttpResponse TControlApi::SourceRoute(TCall& Call, const QStringList& Path)
{
    TBaseDataSource& source = *Call.Source;
    const QString what = Path.value(0);
    if (Path.isEmpty()) {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return SourceAnswer(source);
    }
    if (Path.size() == 1 && what == u"items") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return ListItems(Call);
    }
    if (Path.size() >= 2 && what == u"items") {
        Call.Item = source.ByID(Path[1]);
        if (!Call.Item)
            return NotFound(QStringLiteral("%1 holds no item \"%2\"").arg(source.Name(), Path[1]));
        return ItemRoute(Call, Path.mid(2));
    }
    if (Path.size() == 1 && what == u"filtered") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return Filtered(Call);
    }
    if (Path.size() == 3 && what == u"filtered" && Path[2] == u"release") {
        if (auto wrong = Expect(Call.Request, "POST"))
            return *wrong;
        return Release(Call, Path[1]);
    }
    if (Path.size() == 1 && what == u"autoplay") {
        if (auto wrong = Expect(Call.Request, "PUT"))
            return *wrong;
        return SetAutoPlay(Call);
    }
    if (Path.size() == 2 && what == u"poll") {
        if (auto wrong = Expect(Call.Request, "POST"))
            return *wrong;
        return PollAction(Call, Path[1]);
    }
    if (Path.size() != 1 || !QStringList { "play", "advance", "animate-out", "refresh" }.contains(what))
        return NotFound(QStringLiteral("There is nothing at %1").arg(Call.Request.Path));
    if (auto wrong = Expect(Call.Request, "POST"))
        return *wrong;
    if (what == u"play")
        return Play(Call);
    if (what == u"advance") {
        source.MoveToNextItem();
    } else if (what == u"animate-out") {
        source.TakeOut();
    } else {
        source.RefreshData();
        Log(QStringLiteral("Control API: refresh of %1").arg(source.Name()));
    }
    return SourceAnswer(source);
}

THttpResponse TControlApi::ItemRoute(TCall& Call, const QStringList& Path)
{
    const QString what = Path.value(0);
    if (Path.isEmpty()) {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return ItemAnswer(*Call.Source, *Call.Item);
    }
    if (Path.size() != 1)
        return NotFound(QStringLiteral("There is nothing at %1").arg(Call.Request.Path));
    if (what == u"picture") {
        if (auto wrong = Expect(Call.Request, "GET"))
            return *wrong;
        return Picture(Call);
    }
    if (what == u"text") {
        if (auto wrong = Expect(Call.Request, "PUT"))
            return *wrong;
        return SetText(Call);
    }
    if (!QStringList { "approve", "reject", "block-author", "trust-author" }.contains(what))
        return NotFound(QStringLiteral("There is nothing at %1").arg(Call.Request.Path));
    if (auto wrong = Expect(Call.Request, "POST"))
        return *wrong;
    return Decide(Call, what);
}

THttpResponse TControlApi::ListSources() const
{
    QJsonArray sources;
    if (TDataSourceManager* manager = FHost.DataSourceManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources.append(ControlJson::Source(*manager->Item(i)));
    if (TPlaylistManager* manager = FHost.PlaylistManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources.append(ControlJson::Source(*manager->Item(i)));
    return THttpResponse::Json(
        QJsonObject { { "counter", double(FEvents.Journal().Counter()) }, { "sources", sources } });
}

THttpResponse TControlApi::ListItems(const TCall& Call) const
{
    qint64 offset = 0, limit = DefaultPageSize, since = -1;
    const QUrlQuery& query = Call.Request.Query;
    if (auto problem = RequestInput::QueryNumber(query, QStringLiteral("offset"), 0, INT_MAX, offset))
        return *problem;
    if (auto problem = RequestInput::QueryNumber(query, QStringLiteral("limit"), 1, MaxPageSize, limit))
        return *problem;
    if (auto problem = RequestInput::QueryNumber(query, QStringLiteral("since"), 0, LLONG_MAX, since))
        return *problem;
    const TBaseDataSource& source = *Call.Source;
    const TChangeJournal& journal = FEvents.Journal();
    QJsonArray items;
    qint64 matching = 0;
    for (int i = 0; i < source.Count(); ++i) {
        const TContentItem* item = source.ByIndex(i);
        if (since >= 0 && journal.ItemCounter(source, item->ID()) <= quint64(since))
            continue;
        if (matching++ >= offset && items.size() < limit)
            items.append(ControlJson::Item(source, *item, journal, FEvents.Moderation()));
    }
    return THttpResponse::Json(QJsonObject { { "counter", double(journal.Counter()) }, { "total", matching },
        { "offset", offset }, { "items", items } });
}

THttpResponse TControlApi::Program() const
{
    const TPlaybackManager* playback = FHost.PlaybackManager();
    if (!playback)
        return Unavailable(QStringLiteral("The playback is not running"));
    QList<const TBaseDataSource*> sources;
    if (TDataSourceManager* manager = FHost.DataSourceManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources << manager->Item(i);
    if (TPlaylistManager* manager = FHost.PlaylistManager())
        for (int i = 0; i < manager->Count(); ++i)
            sources << manager->Item(i);
    QJsonArray scenes;
    for (int i = 0; i < playback->SceneList()->Count(); ++i) {
        const TContentScene* scene = playback->SceneList()->Scenes(i);
        const TOnAirRecord* onAir = playback->OnAir(scene);
        QJsonArray next;
        for (const TBaseDataSource* source : sources)
            if (source->Scene() == scene && source->NextItem())
                next.append(QJsonObject { { "source", ControlJson::SourceID(*source) },
                    { "sourceName", source->Name() },
                    { "item",
                        ControlJson::Item(
                            *source, *source->NextItem(), FEvents.Journal(), FEvents.Moderation()) } });
        scenes.append(QJsonObject { { "index", i }, { "scene", scene->SceneName() },
            { "onAir", onAir ? QJsonValue(ControlJson::OnAir(*onAir)) : QJsonValue::Null },
            { "next", next } });
    }
    return THttpResponse::Json(
        QJsonObject { { "counter", double(FEvents.Journal().Counter()) }, { "scenes", scenes } });
}

THttpResponse TControlApi::Authors() const
{
    TModeration* moderation = FEvents.Moderation();
    if (!moderation)
        return Unavailable(QStringLiteral("The moderation is not running"));
    const auto list = [moderation](TAuthorList::TKind Kind) {
        QJsonArray authors;
        for (const TAuthor& author : moderation->Authors().List(Kind))
            authors.append(QJsonObject { { "network", author.Network }, { "handle", author.Handle } });
        return authors;
    };
    return THttpResponse::Json(QJsonObject {
        { "blocked", list(TAuthorList::akBlocked) }, { "trusted", list(TAuthorList::akTrusted) } });
}

THttpResponse TControlApi::Filtered(const TCall& Call) const
{
    TModerationFilters* filters = ModerationFilters();
    if (!filters)
        return Unavailable(QStringLiteral("The filters are not running"));
    QJsonArray posts;
    for (const TFilteredPost& post : filters->Filtered().Posts(Call.Source->GUID()))
        posts.append(QJsonObject { { "id", post.Item->ID() }, { "rule", post.Rule },
            { "when", post.WhenUtc.toString(Qt::ISODate) },
            { "screenname", post.Item->GetFieldValue(fnScreenName) },
            { "name", post.Item->GetFieldValue(fnName) }, { "text", post.Item->GetFieldValue(fnText) } });
    return THttpResponse::Json(QJsonObject { { "posts", posts } });
}

THttpResponse TControlApi::Picture(const TCall& Call) const
{
    if (!Call.Item->IsImageReady())
        return NotFound(QStringLiteral("The item's picture is not in the cache"));
    QFile file(TContentScene::ImageFile(FHost.Config()->ImageCacheFolder(), *Call.Item, QString(fnAvatar)));
    if (!file.open(QIODevice::ReadOnly))
        return NotFound(QStringLiteral("The item's picture is not in the cache"));
    const QByteArray bytes = file.readAll();
    const QByteArray type = QMimeDatabase().mimeTypeForData(bytes).name().toLatin1();
    // Only pictures leave the cache folder.
    if (!type.startsWith("image/"))
        return NotFound(QStringLiteral("The item's picture is not in the cache"));
    return { 200, type, bytes, {} };
}

THttpResponse TControlApi::Play(TCall& Call)
{
    TBaseDataSource& source = *Call.Source;
    QString id;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("item"), false, MaxTextLength, id))
        return *problem;
    bool force = false;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("force"), false, force))
        return *problem;
    TContentItem* item = id.isEmpty() ? source.NextItem() : source.ByID(id);
    if (!item)
        return id.isEmpty() ? Conflict(QStringLiteral("nothing-cued"), QStringLiteral("Nothing cued"),
                   QStringLiteral("%1 has no item cued").arg(source.Name()))
                            : NotFound(QStringLiteral("%1 holds no item \"%2\"").arg(source.Name(), id));
    if (!source.Scene())
        return Conflict(QStringLiteral("no-scene"), QStringLiteral("No scene"),
            QStringLiteral("%1 plays into no scene").arg(source.Name()));
    TTake take { TTakeKind::ControlAPI };
    // A named item airs or nothing does; the cued one moves on past a refusal as a GPI take does.
    take.NamedItem = !id.isEmpty();
    take.Forced = force;
    TRefusalWatch refusals(FHost);
    const bool played = source.PlayAndCueNext(item, take);
    if (!played && !refusals.Reason().isEmpty())
        return Conflict(QStringLiteral("take-refused"), QStringLiteral("Take refused"), refusals.Reason());
    QJsonObject answer = ControlJson::Source(source);
    answer.insert("played", played);
    return THttpResponse::Json(answer);
}

THttpResponse TControlApi::SetAutoPlay(TCall& Call)
{
    bool enabled = false;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("enabled"), true, enabled))
        return *problem;
    Call.Source->SetAutoPlay(enabled);
    return SourceAnswer(*Call.Source);
}

THttpResponse TControlApi::PollAction(TCall& Call, const QString& Action)
{
    static const QHash<QString, TGPIAction> actions { { QStringLiteral("open"), gaPollOpen },
        { QStringLiteral("close"), gaPollClose }, { QStringLiteral("reset"), gaPollReset } };
    if (!actions.contains(Action))
        return NotFound(QStringLiteral("There is nothing at %1").arg(Call.Request.Path));
    auto* live = dynamic_cast<TLiveDataSource*>(Call.Source);
    auto* poll = live ? dynamic_cast<IPollControl*>(live->Source.get()) : nullptr;
    if (!poll)
        return Conflict(QStringLiteral("not-a-poll"), QStringLiteral("Not a poll"),
            QStringLiteral("%1 is no poll").arg(Call.Source->Name()));
    poll->ApplyPollAction(actions.value(Action));
    Log(QStringLiteral("Control API: poll %1 of %2").arg(Action, Call.Source->Name()));
    return THttpResponse::Json(QJsonObject { { "open", poll->IsPollOpen() } });
}

THttpResponse TControlApi::Decide(TCall& Call, const QString& Decision)
{
    TModeration* moderation = FEvents.Moderation();
    if (!moderation)
        return Unavailable(QStringLiteral("The moderation is not running"));
    TBaseDataSource& source = *Call.Source;
    TContentItem& item = *Call.Item;
    if (Decision == u"approve" || Decision == u"reject") {
        if (Decision == u"approve")
            moderation->Approve(source, item, Decider(Call.Request));
        else
            moderation->Reject(source, item, Decider(Call.Request));
        return THttpResponse::Json(
            WithSaveState(ControlJson::Item(source, item, FEvents.Journal(), FEvents.Moderation()),
                moderation->Approvals().Saver()));
    }
    const TAuthor author = TAuthor::Of(item);
    if (author.IsEmpty())
        return Conflict(QStringLiteral("no-author"), QStringLiteral("No author"),
            QStringLiteral("The item names no author"));
    // A block may free the item: only the author is answered.
    const QString decider = Decider(Call.Request);
    const bool changed = Decision == u"block-author"
        ? moderation->BlockAuthor(author, &source, &item, decider)
        : moderation->TrustAuthor(author, &source, &item, decider);
    return THttpResponse::Json(WithSaveState(
        QJsonObject { { "network", author.Network }, { "handle", author.Handle }, { "changed", changed } },
        moderation->Authors().Saver()));
}

THttpResponse TControlApi::ListAuthor(TCall& Call, bool Block)
{
    TModeration* moderation = FEvents.Moderation();
    if (!moderation)
        return Unavailable(QStringLiteral("The moderation is not running"));
    TAuthor author;
    if (auto problem
        = RequestInput::Member(Call.Body, QStringLiteral("handle"), true, MaxHandleLength, author.Handle))
        return *problem;
    if (auto problem
        = RequestInput::Member(Call.Body, QStringLiteral("network"), false, MaxHandleLength, author.Network))
        return *problem;
    if (author.IsEmpty())
        return THttpResponse::Problem(422, QStringLiteral("invalid-input"), QStringLiteral("Invalid input"),
            QStringLiteral("\"handle\" is empty"));
    const QString decider = Decider(Call.Request);
    const bool changed = Block ? moderation->BlockAuthor(author, nullptr, nullptr, decider)
                               : moderation->TrustAuthor(author, nullptr, nullptr, decider);
    return THttpResponse::Json(WithSaveState(QJsonObject { { "network", author.Network },
                                                 { "handle", author.Handle }, { "changed", changed } },
                                   moderation->Authors().Saver()),
        changed ? 201 : 200);
}

THttpResponse TControlApi::SetText(TCall& Call)
{
    TBaseDataSource& source = *Call.Source;
    if (!source.IsPlaylist())
        return Conflict(QStringLiteral("not-a-playlist"), QStringLiteral("Not a playlist"),
            QStringLiteral("Only the items of playlists are edited; %1 is a data source").arg(source.Name()));
    QString text;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("text"), true, MaxTextLength, text))
        return *problem;
    TContentField* field = Call.Item->GetField(QString(fnText));
    if (!field)
        return Conflict(
            QStringLiteral("no-text"), QStringLiteral("No text"), QStringLiteral("The item has no text"));
    // An item's values never hold a line break.
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    field->SetValue(text);
    source.NotifyItemChanged(Call.Item);
    FHost.PlaylistManager()->ScheduleSave();
    return ItemAnswer(source, *Call.Item);
}

THttpResponse TControlApi::Release(TCall& Call, const QString& ID)
{
    TModerationFilters* filters = ModerationFilters();
    if (!filters)
        return Unavailable(QStringLiteral("The filters are not running"));
    if (!filters->Release(Call.Source->GUID(), ID, Decider(Call.Request)))
        return NotFound(QStringLiteral("The filters of %1 hold no post \"%2\"").arg(Call.Source->Name(), ID));
    TContentItem* item = Call.Source->ByID(ID);
    return THttpResponse::Json(
        WithSaveState(item ? ControlJson::Item(*Call.Source, *item, FEvents.Journal(), FEvents.Moderation())
                           : SourceObject(*Call.Source),
            filters->Saver()));
}

THttpResponse TControlApi::FireGPI(TCall& Call)
{
    qint64 board = 0, pin = 0;
    bool state = true;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("board"), true, 1, MaxGPIBoard, board))
        return *problem;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("pin"), true, 1, MaxGPIPin, pin))
        return *problem;
    if (auto problem = RequestInput::Member(Call.Body, QStringLiteral("state"), false, state))
        return *problem;
    int rules = 0;
    if (const TgvConfigData* config = FHost.Config())
        for (int i = 0; i < config->GPICount(); ++i)
            rules += config->GPIItem(i)->Board() == board && config->GPIItem(i)->Pin() == pin;
    FHost.ApplyGPIRules(
        int(board - 1), int(pin - 1), state, TTake { TTakeKind::ControlAPI, int(board), int(pin) });
    return THttpResponse::Json(
        QJsonObject { { "board", board }, { "pin", pin }, { "state", state }, { "rules", rules } });
}
