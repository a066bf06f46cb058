// The titles the desktop shows for the program's windows are their captions exactly: nothing of
// the application's name is appended to them on the way to the window system.
#include "foundation/AppFolder.h"
#include "tests/app/ProgramProcess.h"
#include "tests/app/XServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// The program on an X server of its own; Title(Pattern) waits for a visible window whose title
// matches the regular expression and gives its id and its title as the window system holds it.
struct TProgramOnX {
    gvtest::TempAppFolder Home;
    apptest::TXServer X;
    QProcess Program;
    QByteArray Output;

    ~TProgramOnX()
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(30000);
        }
    }
    bool Start()
    {
        Program.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&Program, &QProcess::readyRead, [this] { Output += Program.readAll(); });
        return !X.Display().isEmpty()
            && apptest::StartProgram(Program, Home,
                { { QStringLiteral("DISPLAY"), X.Display() },
                    { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") } });
    }
    std::pair<QString, std::string> Window(const QString& Pattern)
    {
        QString id;
        gvtest::WaitUntil(
            [&] {
                id = apptest::XDoTool(X.Display(),
                    { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        Pattern })
                         .section(u'\n', 0, 0);
                return !id.isEmpty();
            },
            60000);
        if (id.isEmpty())
            return {};
        return { id, apptest::XDoTool(X.Display(), { QStringLiteral("getwindowname"), id }).toStdString() };
    }
    // Gives Window the keyboard and types Keys (xdotool key names) into it.
    void Keys(const QString& Window, const QStringList& Keys)
    {
        apptest::XDoTool(X.Display(),
            QStringList { QStringLiteral("windowfocus"), QStringLiteral("--sync"), Window,
                QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300") }
                + Keys);
    }
};

// The questions' boxes, whatever might follow their title.
const QString QuestionTitle = QStringLiteral("^Graviel Tallis($| —)");

} // namespace

TEST(WindowTitles, MainWindowDialogsAndQuestionsShowTheirCaptionsExactly)
{
    TProgramOnX app;
    // With the demo at hand, the first start asks its question before the main window comes.
    QFile demo(QStringLiteral(GV_DEMO_DIR "/Content/Playlists.xml"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    app.Home.WriteFile(QStringLiteral("Demo/Playlists.xml"), demo.readAll());
    ASSERT_TRUE(app.Start()) << "Xvfb or the program did not start";

    const auto [offer, offerTitle] = app.Window(QuestionTitle);
    ASSERT_FALSE(offer.isEmpty()) << app.Output.toStdString();
    EXPECT_EQ(offerTitle, "Graviel Tallis");
    app.Keys(offer, { QStringLiteral("Escape") });

    const auto [main, mainTitle] = app.Window(QStringLiteral("^Graviel Tallis - v"));
    ASSERT_FALSE(main.isEmpty()) << app.Output.toStdString();
    EXPECT_EQ(mainTitle, ("Graviel Tallis - v" + VersionText() + " (64bit)").toStdString());

    app.Keys(main, { QStringLiteral("alt+f"), QStringLiteral("c") });
    const auto [configure, configureTitle] = app.Window(QStringLiteral("Configuration"));
    ASSERT_FALSE(configure.isEmpty()) << app.Output.toStdString();
    EXPECT_EQ(configureTitle, "Tallis Configuration");
    app.Keys(configure, { QStringLiteral("Escape") });

    app.Keys(main, { QStringLiteral("alt+f"), QStringLiteral("e") });
    const auto [exit, exitTitle] = app.Window(QuestionTitle);
    ASSERT_FALSE(exit.isEmpty()) << app.Output.toStdString();
    EXPECT_EQ(exitTitle, "Graviel Tallis");
    app.Keys(exit, { QStringLiteral("y") });
    ASSERT_TRUE(app.Program.waitForFinished(60000));
    EXPECT_EQ(app.Program.exitCode(), 0) << app.Output.toStdString();
}
