#include "tests/app/ProgramProcess.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Waits (generously) until the day's log of the program in Home holds Line; false when the
// program ended or the line never came.
bool WaitForLogLine(QProcess& Program, const gvtest::TempAppFolder& Home, const QByteArray& Line)
{
    for (int i = 0; i < 600 && Program.state() == QProcess::Running; ++i) {
        const QStringList files = QDir(Home.FilePath("logs")).entryList({ "*.log" });
        if (!files.isEmpty() && Home.ReadFile("logs/" + files[0]).contains(Line))
            return true;
        Program.waitForFinished(50);
    }
    return false;
}

QByteArray ReadDemoPlaylist()
{
    QFile file(QStringLiteral(GV_DEMO_DIR "/Content/Playlists.xml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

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
        const QStringList files = QDir(home.FilePath("logs")).entryList({ "Graviel Tallis-*.log" });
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
        const QStringList files = QDir(home.FilePath("logs")).entryList({ "*.log" });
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

// Ctrl+C or a service stop while the first start offers the demo playlist ends the program at
// once: the question closes unanswered, the demo is not installed and no list is written.
TEST(Startup, StopSignalDuringTheDemoQuestionEndsTheProgramWithoutWritingAnyList)
{
    for (const int signal : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(signal);
        gvtest::TempAppFolder home;
        const QByteArray demo = ReadDemoPlaylist();
        ASSERT_FALSE(demo.isEmpty());
        home.WriteFile("Demo/Playlists.xml", demo);
        QProcess program;
        ASSERT_TRUE(apptest::StartProgram(program, home));
        ASSERT_TRUE(WaitForLogLine(program, home, "First start: offering the demo playlist"));

        ::kill(pid_t(program.processId()), signal);
        ASSERT_TRUE(program.waitForFinished(30000)) << "the program went on after the signal";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_FALSE(home.Exists("Playlists.xml"));
        EXPECT_FALSE(home.Exists("Sources.xml"));
        EXPECT_FALSE(home.Exists("data"));
        const QStringList logs = QDir(home.FilePath("logs")).entryList({ "*.log" });
        ASSERT_FALSE(logs.isEmpty());
        EXPECT_TRUE(home.ReadFile("logs/" + logs[0]).contains("Stop signal during start-up"));
    }
}

// A stop while pictures are still downloading from a slow server: every data source leaves the
// image cache before it goes, so downloads that end (or are cut off) during the shutdown reach
// no freed source. Under AddressSanitizer a use after free ends the program with an error.
TEST(Startup, StopWhilePicturesDownloadShutsDownCleanly)
{
    gvtest::TempAppFolder home;
    gvtest::TestHttpServer pictures;
    gvtest::TestHttpServer::TRoute slow;
    slow.Body = QByteArray(4096, 'p');
    slow.ContentType = "image/png";
    slow.DelayMs = 150;
    pictures.Serve("/slow.png", slow);
    gvtest::TestHttpServer::TRoute held = slow;
    held.Hold = true;
    pictures.Serve("/held.png", held);

    QByteArray lists = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists>";
    for (int playlist = 0; playlist < 3; ++playlist) {
        lists += "<playlist><name>List " + QByteArray::number(playlist) + "</name><content>";
        for (int i = 0; i < 12; ++i) {
            const QString path = i == 11 ? QStringLiteral("/held.png") : QStringLiteral("/slow.png");
            const QUrl url = pictures.Url(path + QStringLiteral("?n=%1-%2").arg(playlist).arg(i));
            lists += "<item id=\"p" + QByteArray::number(playlist) + "-" + QByteArray::number(i)
                + "\"><fields><field name=\"avatar\" value=\"" + url.toEncoded()
                + "\" type=\"2\"/><field name=\"text\" value=\"Post\" type=\"0\"/></fields></item>";
        }
        lists += "</content></playlist>";
    }
    lists += "</playlists>\r\n";
    home.WriteFile("Playlists.xml", lists);

    QProcess program;
    ASSERT_TRUE(apptest::StartProgram(program, home));
    ASSERT_TRUE(WaitForLogLine(program, home, "Main window shown"));
    for (int i = 0; i < 600 && pictures.RequestCount() < 3; ++i)
        program.waitForFinished(50);
    ASSERT_GE(pictures.RequestCount(), 3) << "the pictures are downloading";

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_TRUE(home.ReadFile("Playlists.xml").contains("List 2"));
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
