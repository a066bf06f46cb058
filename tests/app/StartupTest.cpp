#include "ProgramProcess.h"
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
    ASSERT_TRUE(apptest::StartProgram(program, home));

    // The start line is flushed as soon as the log thread sees it.
    QString logFile;
    for (int i = 0; i < 600 && logFile.isEmpty(); ++i) {
        program.waitForFinished(50);
        const QStringList files = QDir(home.FilePath("logs")).entryList({"Graviel Tallis-*.log"});
        if (!files.isEmpty() && home.ReadFile("logs/" + files[0]).contains("*** Started Graviel Tallis v"))
            logFile = files[0];
    }
    ASSERT_FALSE(logFile.isEmpty()) << "no start line in the log";
    // Start-up ends with the main window on screen, which the log records once.
    for (int i = 0; i < 600 && !home.ReadFile("logs/" + logFile).contains("Main window shown"); ++i)
        program.waitForFinished(50);
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(home.ReadFile("Sources.xml").contains("<sources"));
    EXPECT_TRUE(home.ReadFile("Playlists.xml").contains("<playlists"));
    const QByteArray text = home.ReadFile("logs/" + logFile);
    EXPECT_TRUE(text.startsWith("*** Graviel Tallis v")) << text.toStdString();
    EXPECT_EQ(text.count("Main window shown"), 1) << text.toStdString();
}

// An engine of another version raises the version question; when it is not answered Yes (here the
// stop request ends it), start-up goes on to the end but never enters the loop and writes nothing.
TEST(Startup, RefusedEngineVersionEndsTheProgramWithoutWritingAnyFile)
{
    gvtest::TempAppFolder home;
    const QByteArray sources = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sources/>\r\n";
    const QByteArray playlists = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists>"
                                 "<playlist><name>Kept</name></playlist></playlists>\r\n";
    home.WriteFile("Sources.xml", sources);
    home.WriteFile("Playlists.xml", playlists);
    home.WriteFile("Engine/Engine.ini",
                   QStringLiteral("Project=%1/Engine/Project.xml\nVersion=9.9.9\n").arg(GV_DEMO_DIR).toUtf8());
    QProcess program;
    ASSERT_TRUE(apptest::StartProgram(program, home));
    for (int i = 0; i < 600; ++i) {
        program.waitForFinished(50);
        const QStringList files = QDir(home.FilePath("logs")).entryList({"*.log"});
        if (!files.isEmpty() && home.ReadFile("logs/" + files[0]).contains("*** Started"))
            break;
    }
    program.waitForFinished(1000); // the question is up now
    ASSERT_EQ(program.state(), QProcess::Running) << "the program waits for the version question";
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(home.ReadFile("Sources.xml"), sources);
    EXPECT_EQ(home.ReadFile("Playlists.xml"), playlists);
    EXPECT_FALSE(home.Exists("data"));
}

// A "Playlists.xml" cut part-way (from a crash of an older version, a full disk, a copy broken
// off) is moved aside at start with every byte, the log says where to, and the exit writes a new,
// whole file of what could be read.
TEST(Startup, DamagedPlaylistsFileIsMovedAsideWholeAndReplacedByAValidFile)
{
    gvtest::TempAppFolder home;
    const QByteArray damaged
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists>\r\n<playlist><name>Kept</name>"
          "<content>\r\n<item id=\"1\"><fields><field name=\"text\" value=\"whole\" type=\"1\"/>"
          "</fields></item>\r\n<item id=\"2\"><fields><field name=\"text\" val";
    home.WriteFile("Playlists.xml", damaged);
    QProcess program;
    ASSERT_TRUE(apptest::StartProgram(program, home));
    const auto logText = [&home] {
        const QStringList files = QDir(home.FilePath("logs")).entryList({ "*.log" });
        return files.isEmpty() ? QByteArray() : home.ReadFile("logs/" + files[0]);
    };
    for (int i = 0; i < 600 && !logText().contains("Main window shown"); ++i)
        program.waitForFinished(50);
    ASSERT_EQ(program.state(), QProcess::Running) << logText().toStdString();
    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);

    const QStringList copies = QDir(home.Path()).entryList({ "Playlists.xml.unreadable-*" });
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(home.ReadFile(copies[0]), damaged);
    EXPECT_TRUE(
        logText().contains(("Cannot read \"" + home.FilePath("Playlists.xml") + "\" completely").toUtf8()))
        << logText().toStdString();
    EXPECT_TRUE(logText().contains(home.FilePath(copies[0]).toUtf8())) << logText().toStdString();
    const QByteArray saved = home.ReadFile("Playlists.xml");
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists>"))
        << saved.toStdString();
    EXPECT_TRUE(saved.endsWith("</playlists>")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<name>Kept</name>"));
    EXPECT_TRUE(saved.contains("value=\"whole\""));
    EXPECT_FALSE(saved.contains("id=\"2\"")) << "the item the file was cut inside reached the list";
}
