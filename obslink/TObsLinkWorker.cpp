#include "obslink/TObsLinkWorker.h"

#include "gvengine/TgvSharedFrameOutput.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcObsLink, "obslink")

namespace {

const QString SourceKind = QStringLiteral("gvtallis_program");
// Nested scenes deeper than this are not looked into (and a scene that contains itself ends).
constexpr int MaxDepth = 4;

// The folder the OBS source reads when its settings name none: the user's data folder.
QString SourceDefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Graviel Tallis");
}

} // namespace

TObsLinkWorker::TObsLinkWorker(const QString& ApplicationFolder)
    : FFolder(TgvSharedFrameOutput::CanonicalFolder(ApplicationFolder))
    , FRetry(this)
    , FRefreshSoon(this)
{
    FClient.setParent(this);
    FRetry.setSingleShot(true);
    FRetry.setInterval(RetryMs);
    connect(&FRetry, &QTimer::timeout, this, &TObsLinkWorker::Connect);
    // A burst of OBS events (a transition, a scene collection load) asks once.
    FRefreshSoon.setSingleShot(true);
    FRefreshSoon.setInterval(30);
    connect(&FRefreshSoon, &QTimer::timeout, this, &TObsLinkWorker::Refresh);
    connect(&FClient, &TObsWebSocketClient::Identified, this, &TObsLinkWorker::Refresh);
    connect(&FClient, &TObsWebSocketClient::Closed, this, &TObsLinkWorker::OnClosed);
    connect(&FClient, &TObsWebSocketClient::Event, this, [this](const QString& Type) { OnEvent(Type); });
    connect(&FClient, &TObsWebSocketClient::Answer, this,
        [this](const QString& Id, bool Ok, const QString&, const QJsonObject& Data) {
            const THandler handler = FPending.take(Id);
            if (handler)
                handler(Ok, Data);
        });
}

void TObsLinkWorker::Start(const QString& Host, int Port, const QString& Password)
{
    FHost = Host;
    FPort = Port;
    FPassword = Password;
    FRetry.stop();
    FPending.clear();
    ++FGeneration;
    FClient.Close();
    if (FHost.isEmpty()) {
        FPublished = TObsTally();
        emit TallyChanged(FPublished);
        return;
    }
    Connect();
}

void TObsLinkWorker::Connect()
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(FHost);
    url.setPort(FPort);
    FClient.Open(url, FPassword);
}

void TObsLinkWorker::OnClosed(const QString& Reason)
{
    FPending.clear();
    ++FGeneration;
    TObsTally tally;
    tally.Problem = Reason;
    if (!(tally == FPublished)) {
        qCInfo(lcObsLink).noquote() << "OBS not connected:" << Reason;
        FPublished = tally;
        emit TallyChanged(FPublished);
    }
    if (!FHost.isEmpty())
        FRetry.start();
}

void TObsLinkWorker::OnEvent(const QString& Type)
{
    static const QStringList relevant { QStringLiteral("CurrentProgramSceneChanged"),
        QStringLiteral("CurrentPreviewSceneChanged"), QStringLiteral("StudioModeStateChanged"),
        QStringLiteral("SceneItemCreated"), QStringLiteral("SceneItemRemoved"),
        QStringLiteral("SceneItemEnableStateChanged"), QStringLiteral("InputSettingsChanged"),
        QStringLiteral("InputNameChanged"), QStringLiteral("SceneNameChanged"),
        QStringLiteral("InputRemoved"), QStringLiteral("CurrentSceneCollectionChanged") };
    if (relevant.contains(Type))
        FRefreshSoon.start();
}

void TObsLinkWorker::Ask(const QString& Type, const QJsonObject& Data, THandler Handler)
{
    const QString id = FClient.Request(Type, Data);
    if (id.isEmpty())
        return;
    ++FOutstanding;
    const quint64 generation = FGeneration;
    FPending.insert(id, [this, generation, Handler = std::move(Handler)](bool Ok, const QJsonObject& Result) {
        if (generation != FGeneration)
            return;
        Handler(Ok, Result);
        if (--FOutstanding == 0)
            Publish();
    });
}

void TObsLinkWorker::Refresh()
{
    // Answers to an earlier round no longer count.
    ++FGeneration;
    FPending.clear();
    FOutstanding = 0;
    FBuilding = TObsTally();
    FBuilding.Connected = true;
    Ask(QStringLiteral("GetCurrentProgramScene"), {}, [this](bool Ok, const QJsonObject& Data) {
        if (!Ok)
            return;
        FBuilding.ProgramScene = Data.value(QStringLiteral("currentProgramSceneName")).toString();
        Collect(FBuilding.ProgramScene, true, 0);
    });
    // Outside studio mode OBS answers with a failure: there is no preview then.
    Ask(QStringLiteral("GetCurrentPreviewScene"), {}, [this](bool Ok, const QJsonObject& Data) {
        if (!Ok)
            return;
        FBuilding.PreviewScene = Data.value(QStringLiteral("currentPreviewSceneName")).toString();
        Collect(FBuilding.PreviewScene, false, 0);
    });
}

void TObsLinkWorker::Collect(const QString& Scene, bool Program, int Depth)
{
    if (Scene.isEmpty() || Depth > MaxDepth)
        return;
    Ask(QStringLiteral("GetSceneItemList"), { { QStringLiteral("sceneName"), Scene } },
        [this, Program, Depth](bool Ok, const QJsonObject& Data) {
            if (!Ok)
                return;
            for (const QJsonValue& value : Data.value(QStringLiteral("sceneItems")).toArray()) {
                const QJsonObject item = value.toObject();
                if (!item.value(QStringLiteral("sceneItemEnabled")).toBool())
                    continue;
                const QString name = item.value(QStringLiteral("sourceName")).toString();
                if (item.value(QStringLiteral("inputKind")).toString() == SourceKind)
                    Ask(QStringLiteral("GetInputSettings"), { { QStringLiteral("inputName"), name } },
                        [this, Program](bool Found, const QJsonObject& Settings) {
                            if (Found)
                                Classify(Settings.value(QStringLiteral("inputSettings")).toObject(), Program);
                        });
                else if (item.value(QStringLiteral("sourceType")).toString()
                    == QStringLiteral("OBS_SOURCE_TYPE_SCENE"))
                    Collect(name, Program, Depth + 1);
            }
        });
}

void TObsLinkWorker::Classify(const QJsonObject& Settings, bool Program)
{
    // OBS leaves settings at their default out of its answer.
    QString folder = Settings.value(QStringLiteral("folder")).toString();
    if (folder.isEmpty())
        folder = SourceDefaultFolder();
    if (TgvSharedFrameOutput::CanonicalFolder(folder) != FFolder)
        return;
    const QString scene = Settings.value(QStringLiteral("scene")).toString();
    if (scene.isEmpty())
        (Program ? FBuilding.ProgramShowsOutput : FBuilding.PreviewShowsOutput) = true;
    else
        (Program ? FBuilding.ProgramScenesAlone : FBuilding.PreviewScenesAlone) << scene;
}

void TObsLinkWorker::Publish()
{
    FBuilding.ProgramScenesAlone.sort();
    FBuilding.ProgramScenesAlone.removeDuplicates();
    FBuilding.PreviewScenesAlone.sort();
    FBuilding.PreviewScenesAlone.removeDuplicates();
    if (FBuilding == FPublished)
        return;
    FPublished = FBuilding;
    emit TallyChanged(FPublished);
}
