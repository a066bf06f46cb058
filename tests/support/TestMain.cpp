#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every test program runs inside a real Qt application, offscreen unless told otherwise,
// so widgets, timers and posted events behave as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Window states and other user settings of one test program stay its own: test programs run
    // side by side, and none may read what another stored, nor touch the user's.
    QTemporaryDir userSettings;
    qputenv("XDG_CONFIG_HOME", userSettings.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
