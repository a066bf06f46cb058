// The OBS screenshot of docs/obs.md: Debian's OBS Studio with the gvTallis source (the demo lower
// third at the end of its "In") over a test card, taken from OBS's own window on an X server of
// its own:
//   build/docs/screens/shoot_obs docs/screens
#include "gvengine/TgvSharedFrameOutput.h"
#include "tests/obs/DemoPlay.h"
#include "tests/obs/ObsStudio.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Colour bars with a grey ramp: a card anyone reads as "test picture".
QImage TestCard()
{
    QImage card(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&card);
    const QColor bars[] = { QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191),
        QColor(0, 191, 0), QColor(191, 0, 191), QColor(191, 0, 0), QColor(0, 0, 191) };
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRect(i * 1920 / 7, 0, 1920 / 7 + 1, 720), bars[i]);
    for (int i = 0; i < 16; ++i)
        painter.fillRect(QRect(i * 120, 720, 120, 360), QColor::fromHsv(0, 0, i * 17));
    return card;
}

// The X server's picture, cut to OBS's window (the rest of the screen is black).
int Grab(const QString& File)
{
    const QImage screen
        = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    QRect window;
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            if (qGray(screen.pixel(x, y)) > 8)
                window |= QRect(x, y, 4, 4);
    return screen.copy(window.intersected(screen.rect())).save(File) ? 0 : 1;
}

bool Call(obstest::TObsStudio& Obs, const QString& Type, const QJsonObject& Data)
{
    const obstest::TObsAnswer answer = Obs.Obs().Call(Type, Data);
    if (!answer.Ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(Type), qPrintable(answer.Comment));
    return answer.Ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArray(argv[1]) == "--grab") {
        QGuiApplication app(argc, argv);
        return Grab(QString::fromLocal8Bit(argv[2]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."))
                            .filePath(QStringLiteral("obs-source.png"));
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Engine")));
    QFile ini(folder.filePath(QStringLiteral("Engine/Engine.ini")));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("Project=%1/Engine/Project.xml\n").arg(QStringLiteral(GV_DEMO_DIR)).toUtf8());
    ini.close();
    const QString card = folder.filePath(QStringLiteral("test-card.png"));
    TestCard().save(card);

    obstest::TObsStudio obs(false);
    if (!obs.StartError().isEmpty()) {
        std::fprintf(stderr, "OBS did not start: %s\n", qPrintable(obs.StartError()));
        return 1;
    }
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(folder.path()));
    obstest::PlayToEndOfIn(engine, QStringLiteral("LowerThird"));
    const QString scene = obs.Obs()
                              .Call(QStringLiteral("GetCurrentProgramScene"))
                              .Data.value(QStringLiteral("currentProgramSceneName"))
                              .toString();
    if (!Call(obs, QStringLiteral("CreateInput"),
            { { QStringLiteral("sceneName"), scene },
                { QStringLiteral("inputName"), QStringLiteral("Test card") },
                { QStringLiteral("inputKind"), QStringLiteral("image_source") },
                { QStringLiteral("inputSettings"), QJsonObject { { QStringLiteral("file"), card } } } })
        || !Call(obs, QStringLiteral("CreateInput"),
            { { QStringLiteral("sceneName"), scene },
                { QStringLiteral("inputName"), QStringLiteral("gvTallis Program") },
                { QStringLiteral("inputKind"), QStringLiteral("gvtallis_program") },
                { QStringLiteral("inputSettings"),
                    QJsonObject { { QStringLiteral("folder"), folder.path() } } } }))
        return 1;
    // Until OBS shows the graphic; then a few frames more for the window's preview.
    gvtest::WaitUntil(
        [&] {
            const QImage shot = obs.Obs().Screenshot(QStringLiteral("gvTallis Program"));
            return !shot.isNull()
                && shot.convertToFormat(QImage::Format_ARGB32).pixelColor(700, 950).alpha() > 0;
        },
        60000);
    gvtest::SpinFor(2000);
    QProcess grab;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), obs.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    grab.setProcessEnvironment(env);
    grab.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--grab"), out });
    grab.waitForFinished(60000);
    std::printf("%s\n", qPrintable(out));
    return grab.exitCode();
}
