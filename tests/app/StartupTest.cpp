#include "TempAppFolder.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

// The whole program starts, writes its start line into the day's log, and ends cleanly on
// SIGTERM through the normal shutdown: the lists are saved and the log drained and closed.
TEST(Startup, ProgramStartsLogsAndStopsCleanlyOnTerminate)
{
    gvtest::TempAppFolder home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GVTALLIS_HOME", home.Path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(GVTALLIS_EXECUTABLE, {});
    ASSERT_TRUE(program.waitForStarted(30000));

    // The start line is flushed as soon as the log thread sees it.
    QString logFile;
    for (int i = 0; i < 600 && logFile.isEmpty(); ++i) {
        program.waitForFinished(50);
        const QStringList files = QDir(home.FilePath("logs")).entryList({"Graviel Tallis-*.log"});
        if (!files.isEmpty() && home.ReadFile("logs/" + files[0]).contains("*** Started Graviel Tallis v"))
            logFile = files[0];
    }
    ASSERT_FALSE(logFile.isEmpty()) << "no start line in the log";
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(home.ReadFile("Sources.xml").contains("<sources"));
    EXPECT_TRUE(home.ReadFile("Playlists.xml").contains("<playlists"));
    const QByteArray text = home.ReadFile("logs/" + logFile);
    EXPECT_TRUE(text.startsWith("*** Graviel Tallis v")) << text.toStdString();
}
