#include "api/output/TOutputService.h"

#include "api/TAuthThrottle.h"
#include "api/TPageFiles.h"
#include "foundation/TmkLogFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImageWriter>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

const TPageFile OutputFiles[] = {
    { "/output", ":/output/page/output.html", "text/html; charset=utf-8" },
    { "/output/output.js", ":/output/page/output.js", "text/javascript; charset=utf-8" },
    { "/output/output.css", ":/output/page/output.css", "text/css; charset=utf-8" },
};

} // namespace

TOutputService::TOutputService(
    std::function<gvPtr<IgvEngine>()> Engine, QString Instance, TAccess Access, QObject* Parent)
    : QObject(Parent)
    , FEngineOf(std::move(Engine))
    , FInstance(std::move(Instance))
    , FAccess(std::move(Access))
    , FSockets(
          std::make_unique<QWebSocketServer>(QStringLiteral("gvTallis"), QWebSocketServer::NonSecureMode))
{
    connect(FSockets.get(), &QWebSocketServer::newConnection, this, &TOutputService::OnPageSocket);
    auto* sweep = new QTimer(this);
    sweep->setInterval(AuthTimeoutMs / 6);
    connect(sweep, &QTimer::timeout, this, &TOutputService::Sweep);
    sweep->start();
}

TOutputService::~TOutputService()
{
    DetachEngine();
    CloseAll();
}

bool TOutputService::IsOutputRequest(const THttpRequest& Request)
{
    return Request.Segments.value(0) == u"output";
}

THttpResponse TOutputService::Answer(const THttpRequest& Request, const QString& Address)
{
    if (Request.Method != "GET" && Request.Method != "HEAD")
        return THttpResponse::Problem(405, QStringLiteral("method-not-allowed"),
            QStringLiteral("Method not allowed"), QStringLiteral("The output is read-only"));
    // Browser inputs show the page inside their own frame, so framing stays allowed; nothing is
    // loaded from elsewhere.
    if (auto page = ServePageFile(
            OutputFiles, Request, "default-src 'self'; img-src 'self' blob:; connect-src 'self' ws: wss:"))
        return *page;
    const bool fonts = Request.Segments == QStringList { "output", "fonts" };
    const bool file = Request.Segments.size() == 3
        && (Request.Segments[1] == u"picture" || Request.Segments[1] == u"font");
    if (fonts || file) {
        if (FAccess.KeyRequired() && !FAccess.Admit(BearerToken(Request.Header("authorization")), Address)) {
            THttpResponse refusal
                = THttpResponse::Problem(401, QStringLiteral("unauthorized"), QStringLiteral("Unauthorized"),
                    QStringLiteral("The output needs its key (Authorization: Bearer)"));
            refusal.Headers.append(
                qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Bearer realm=\"gvTallis output\"")));
            return refusal;
        }
        if (fonts)
            return FontList();
        return Request.Segments[1] == u"font" ? Font(Request.Segments[2]) : Picture(Request.Segments[2]);
    }
    return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
        QStringLiteral("There is nothing at %1").arg(Request.Path));
}

gvPtr<IgvOutputDescription> TOutputService::Description() const
{
    const gvPtr<IgvEngine> engine = FEngineOf();
    return engine ? engine->QueryOutputDescription() : nullptr;
}

THttpResponse TOutputService::FontList()
{
    const gvPtr<IgvOutputDescription> description = Description();
    return { 200, "application/json", description ? description->DescribeFonts() : QByteArray("[]"), {} };
}

THttpResponse TOutputService::Font(const QString& Id)
{
    const gvPtr<IgvOutputDescription> description = Description();
    QFile file(description ? description->GetFontFile(Id) : QString());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        if (!file.fileName().isEmpty())
            Log(QStringLiteral("Output: cannot read the font file %1: %2")
                    .arg(file.fileName(), file.errorString()));
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The engine draws in no font %1").arg(Id));
    }
    // Font files are small (under a few MB) and read once per page.
    THttpResponse font { 200, "font/ttf", file.readAll(), {} };
    font.Headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    return font;
}

THttpResponse TOutputService::Picture(const QString& Id)
{
    if (const QByteArray* cached = FPictures.object(Id)) {
        THttpResponse picture { 200, "image/png", *cached, {} };
        // An id names one load of one picture for good.
        picture.Headers.append(
            qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=86400, immutable")));
        return picture;
    }
    const gvPtr<IgvOutputDescription> description = Description();
    const QImage image = description ? description->GetPicture(Id) : QImage();
    if (image.isNull())
        // The engine draws nothing for a picture it does not hold; neither does the page.
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The engine shows no picture %1").arg(Id));
    if (!FEncoding.contains(Id)) {
        // A large picture takes longer than a frame to encode: not on the main thread.
        FEncoding.insert(Id);
        QPointer<TOutputService> self(this);
        QThreadPool::globalInstance()->start([self, Id, image] {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, "png");
            writer.setCompression(1);
            if (!writer.write(image))
                png.clear();
            QMetaObject::invokeMethod(
                self.data(),
                [self, Id, png] {
                    if (!self)
                        return;
                    self->FEncoding.remove(Id);
                    if (png.isEmpty())
                        Log(QStringLiteral("Output: picture %1 could not be encoded").arg(Id));
                    else
                        self->FPictures.insert(Id, new QByteArray(png), int(png.size() / 1024) + 1);
                },
                Qt::QueuedConnection);
        });
    }
    THttpResponse later = THttpResponse::Problem(503, QStringLiteral("unavailable"),
        QStringLiteral("Unavailable"), QStringLiteral("The picture is being prepared"));
    later.Headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
    return later;
}

std::optional<THttpResponse> TOutputService::UpgradeRefusal(const THttpRequest& Request) const
{
    if (Request.Segments != QStringList { "output", "live" })
        return THttpResponse::Problem(404, QStringLiteral("not-found"), QStringLiteral("Not found"),
            QStringLiteral("The output's socket is at /output/live"));
    if (FPages.size() >= MaxPages)
        return THttpResponse::Problem(503, QStringLiteral("unavailable"), QStringLiteral("Unavailable"),
            QStringLiteral("Too many output pages are open"));
    return std::nullopt;
}

void TOutputService::TakeOver(QTcpSocket* Socket)
{
    FSockets->handleConnection(Socket);
}

void TOutputService::OnPageSocket()
{
    while (FSockets->hasPendingConnections()) {
        QWebSocket* socket = FSockets->nextPendingConnection();
        socket->setParent(this);
        // Upgrades at once can pass the check before their handshakes are through: counted here.
        if (FPages.size() >= MaxPages) {
            connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
            socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("too many output pages"));
            continue;
        }
        // Pages send only their key; anything large is not one.
        socket->setMaxAllowedIncomingMessageSize(4096);
        TPage& page = FPages[socket];
        page.Connected.start();
        page.Address = socket->peerAddress().toString();
        page.Client = TAuthThrottle::ClientOf(socket->peerAddress());
        page.Scene = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("scene")).left(256);
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString& Message) { OnPageMessage(socket, Message); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            const TPage page = FPages.take(socket);
            socket->deleteLater();
            if (!page.Admitted)
                return;
            Log(QStringLiteral("Output: a page of %1 from %2 left")
                    .arg(page.Scene.isEmpty() ? QStringLiteral("the program") : page.Scene, page.Address));
            emit WatchersChanged();
            if (std::none_of(FPages.cbegin(), FPages.cend(), [](const TPage& P) { return P.Admitted; }))
                DetachEngine();
        });
        if (!FAccess.KeyRequired())
            Admit(socket);
    }
}

void TOutputService::OnPageMessage(QWebSocket* Socket, const QString& Message)
{
    const auto found = FPages.find(Socket);
    if (found == FPages.end() || found->Admitted)
        return;
    const QJsonObject message = QJsonDocument::fromJson(Message.toUtf8()).object();
    if (message.value("type").toString() == u"auth"
        && FAccess.Admit(message.value("key").toString().toUtf8(), found->Address)) {
        Admit(Socket);
        return;
    }
    // Logged by Admit's summary of refusals, not once per guess.
    Socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("output key required"));
}

void TOutputService::Admit(QWebSocket* Socket)
{
    TPage& page = FPages[Socket];
    page.Admitted = true;
    Log(QStringLiteral("Output: a page of %1 from %2 connected")
            .arg(page.Scene.isEmpty() ? QStringLiteral("the program") : page.Scene, page.Address));
    AttachEngine();
    const QJsonObject hello { { "type", "hello" }, { "instance", FInstance } };
    Socket->sendTextMessage(QString::fromUtf8(QJsonDocument(hello).toJson(QJsonDocument::Compact)));
    // The state now, at once: a page never starts from an older picture than the output's.
    if (FDescription) {
        DescribeNow();
        Socket->sendBinaryMessage(FrameMessage());
    }
    emit WatchersChanged();
}

void TOutputService::AttachEngine()
{
    const gvPtr<IgvOutputDescription> description = Description();
    if (description == FDescription)
        return;
    DetachEngine();
    FDescription = description;
    if (FDescription)
        FObserverCookie = FDescription->AddFrameObserver([this](qint64) { OnFrame(); });
    else
        Log(QStringLiteral("Output: the engine does not describe its output; pages stay empty"));
}

void TOutputService::DetachEngine()
{
    if (FDescription)
        FDescription->RemoveFrameObserver(FObserverCookie);
    FDescription.reset();
    FObserverCookie = 0;
    FLastOutput.clear();
}

bool TOutputService::DescribeNow()
{
    QByteArray output = FDescription->DescribeOutput();
    FLastTimeMs = QDateTime::currentMSecsSinceEpoch();
    // The frame number, the first key, changes every tick: compare what is drawn, not when.
    const auto drawn
        = [](const QByteArray& Output) { return QByteArrayView(Output).sliced(Output.indexOf(',') + 1); };
    const bool changed = FLastOutput.isEmpty() || drawn(output) != drawn(FLastOutput);
    FLastOutput = std::move(output);
    return changed;
}

QByteArray TOutputService::FrameMessage()
{
    // The description starts {"frame":N, as its keys come sorted.
    FLastFrameSent = FLastOutput.mid(9, FLastOutput.indexOf(',') - 9).toLongLong();
    return "{\"type\":\"frame\",\"time\":" + QByteArray::number(FLastTimeMs) + ",\"output\":" + FLastOutput
        + '}';
}

void TOutputService::OnFrame()
{
    if (!FDescription || !DescribeNow())
        return;
    // UTF-8 made once for every page, as a binary message: a text one is converted per page.
    const QByteArray message = FrameMessage();
    for (auto it = FPages.cbegin(); it != FPages.cend(); ++it)
        if (it->Admitted)
            it.key()->sendBinaryMessage(message);
}

void TOutputService::CloseAll()
{
    for (QWebSocket* socket : FPages.keys())
        socket->abort();
}

int TOutputService::PagesFrom(const QString& Client) const
{
    return int(std::count_if(
        FPages.cbegin(), FPages.cend(), [&Client](const TPage& Page) { return Page.Client == Client; }));
}

QHash<QString, int> TOutputService::WatchersPerScene() const
{
    QHash<QString, int> watchers;
    for (const TPage& page : FPages)
        if (page.Admitted)
            ++watchers[page.Scene];
    return watchers;
}

void TOutputService::Sweep()
{
    for (auto it = FPages.cbegin(); it != FPages.cend(); ++it)
        if (!it->Admitted && it->Connected.elapsed() > AuthTimeoutMs)
            it.key()->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("output key required"));
}
