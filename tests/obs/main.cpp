// The OBS tests run one OBS Studio for the whole program. Started with "--publish FOLDER SCENE"
// the program is instead a gvTallis engine of its own for them: it shows SCENE at the end of its
// "In" to whoever reads its frame ring, until it is killed.
#include "tests/obs/DemoPlay.h"
#include "tests/obs/ObsStudio.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

int Publish(const QString& Folder, const QString& Scene)
{
    gvPtr<IgvEngine> engine = CogvEngine::Create(TgvEngineSettings::FromApplicationFolder(Folder));
    if (!obstest::PlayToEndOfIn(engine, Scene)) {
        std::fprintf(stderr, "no scene %s\n", qPrintable(Scene));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir userSettings;
    qputenv("XDG_CONFIG_HOME", userSettings.path().toLocal8Bit());
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--publish")
        return Publish(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    obstest::StopSharedObs();
    return result;
}
