#include "tests/obs/ObsStudio.h"

#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <csignal>
#include <sys/prctl.h>

namespace obstest {

namespace {

constexpr int StartTimeoutMs = 120000;
constexpr int AnswerTimeoutMs = 30000;

int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WriteText(const QString& Path, const QString& Text)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Text.toUtf8()) == Text.toUtf8().size();
}

std::unique_ptr<TObsStudio>& Instance()
{
    static std::unique_ptr<TObsStudio> obs;
    return obs;
}

} // namespace

void DieWithTheTest(QProcess& Process)
{
    // A test killed or timed out must leave no OBS or X server behind.
    Process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

TObsConnection::TObsConnection(int Port, const QString& Password)
{
    bool closed = false;
    QObject::connect(&FClient, &TObsWebSocketClient::Closed, [this, &closed](const QString& Reason) {
        FError = Reason;
        closed = true;
    });
    FClient.Open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(Port)), Password);
    gvtest::WaitUntil([&] { return FClient.IsIdentified() || closed; }, AnswerTimeoutMs);
    QObject::disconnect(&FClient, &TObsWebSocketClient::Closed, nullptr, nullptr);
    if (!FClient.IsIdentified() && FError.isEmpty())
        FError = QStringLiteral("no answer from obs-websocket");
}

TObsAnswer TObsConnection::Call(const QString& Type, const QJsonObject& Data)
{
    TObsAnswer answer;
    const QString id = FClient.Request(Type, Data);
    if (id.isEmpty()) {
        answer.Comment = QStringLiteral("not identified");
        return answer;
    }
    bool done = false;
    const QMetaObject::Connection link = QObject::connect(&FClient, &TObsWebSocketClient::Answer,
        [&](const QString& Id, bool Ok, const QString& Comment, const QJsonObject& Result) {
            if (Id != id)
                return;
            answer = { Ok, Comment, Result };
            done = true;
        });
    if (!gvtest::WaitUntil([&] { return done; }, AnswerTimeoutMs))
        answer.Comment = QStringLiteral("no answer to ") + Type;
    QObject::disconnect(link);
    return answer;
}

QImage TObsConnection::Screenshot(const QString& Source)
{
    const TObsAnswer answer = Call(QStringLiteral("GetSourceScreenshot"),
        { { QStringLiteral("sourceName"), Source },
            { QStringLiteral("imageFormat"), QStringLiteral("png") } });
    if (!answer.Ok)
        return QImage();
    QString data = answer.Data.value(QStringLiteral("imageData")).toString();
    data = data.mid(data.indexOf(QLatin1Char(',')) + 1);
    return QImage::fromData(QByteArray::fromBase64(data.toLatin1()), "PNG");
}

TObsStudio::TObsStudio(bool Minimized)
{
    if (!FHome.isValid()) {
        FStartError = QStringLiteral("no temporary home");
        return;
    }
    FPort = FreePort();
    FPassword = QString::number(QRandomGenerator::system()->generate64(), 36);
    const QString config = FHome.filePath(QStringLiteral(".config/obs-studio"));
    WriteText(config + QStringLiteral("/global.ini"),
        QStringLiteral("[General]\nFirstRun=false\nLastVersion=486539266\n"
                       "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort=%1\n"
                       "AuthRequired=true\nServerPassword=%2\n")
            .arg(FPort)
            .arg(FPassword));
    // The user plugin folder of the temporary home: OBS loads the build's plugin from there.
    const QString plugin = config + QStringLiteral("/plugins/gvtallis-obs");
    QDir().mkpath(plugin + QStringLiteral("/bin/64bit"));
    QDir().mkpath(plugin + QStringLiteral("/data"));
    QFile::link(QStringLiteral(GV_OBS_PLUGIN), plugin + QStringLiteral("/bin/64bit/gvtallis-obs.so"));

    DieWithTheTest(FXServer);
    DieWithTheTest(FObs);
    FXServer.start(QStringLiteral("Xvfb"),
        { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QByteArray number;
    if (FXServer.waitForStarted(30000))
        while (!number.contains('\n') && FXServer.waitForReadyRead(30000))
            number += FXServer.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        FStartError = QStringLiteral("Xvfb did not start");
        return;
    }
    FDisplay = QStringLiteral(":") + QString::fromLatin1(number.trimmed());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), FHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("DISPLAY"), FDisplay);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
#ifdef GV_OBS_PRELOAD
    // The plugin's memory faults still end OBS with the sanitizer's report in obs-stdout.txt;
    // only the leak check at exit is left out, since it would report all of OBS's own.
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(GV_OBS_PRELOAD));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
        env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
#endif
    FObs.setProcessEnvironment(env);
    FObs.setWorkingDirectory(FHome.path());
    FObs.setStandardOutputFile(FHome.filePath(QStringLiteral("obs-stdout.txt")));
    FObs.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments { QStringLiteral("--disable-shutdown-check"), QStringLiteral("--disable-updater"),
        QStringLiteral("--multi") };
    if (Minimized)
        arguments << QStringLiteral("--minimize-to-tray");
    FObs.start(QStringLiteral("obs"), arguments);
    if (!FObs.waitForStarted(30000)) {
        FStartError = QStringLiteral("obs did not start: ") + FObs.errorString();
        return;
    }
    // obs-websocket listens once OBS has loaded its modules and scenes.
    gvtest::WaitUntil(
        [&] {
            if (FObs.state() != QProcess::Running)
                return true;
            FConnection = std::make_unique<TObsConnection>(FPort, FPassword);
            return FConnection->Identified();
        },
        StartTimeoutMs);
    if (!FConnection || !FConnection->Identified())
        FStartError = QStringLiteral("obs-websocket did not answer: ")
            + (FConnection ? FConnection->Error() : QStringLiteral("OBS ended"));
}

TObsStudio::~TObsStudio()
{
    FConnection.reset();
    if (FObs.state() == QProcess::Running) {
        FObs.terminate();
        if (!FObs.waitForFinished(30000))
            FObs.kill();
        FObs.waitForFinished(10000);
    }
    FXServer.terminate();
    FXServer.waitForFinished(10000);
}

QString TObsStudio::LogText() const
{
    QString text;
    QDirIterator logs(FHome.filePath(QStringLiteral(".config/obs-studio/logs")), { QStringLiteral("*.txt") });
    while (logs.hasNext()) {
        QFile file(logs.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void TObsStudio::Kill()
{
    FConnection.reset();
    FObs.kill();
    FObs.waitForFinished(30000);
}

TObsStudio& SharedObs()
{
    if (!Instance())
        Instance() = std::make_unique<TObsStudio>();
    return *Instance();
}

void StopSharedObs()
{
    Instance().reset();
}

} // namespace obstest
