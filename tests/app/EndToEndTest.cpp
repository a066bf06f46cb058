// The whole program on an X server of its own: two live sources fed by local servers, GPI inputs
// pressed on the engine's output window with X input, autoplay into the lower third and the
// full screen (read back from the engine's program log), and a clean exit that keeps every list.
#include "tests/app/ProgramProcess.h"
#include "tests/app/XServer.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHttpServer.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using apptest::TXServer;
using apptest::XDoTool;

const char* const MassGUID = "{1D0C5E61-7A2B-4C3D-9E8F-000000000001}";
const char* const BrisquelGUID = "{1D0C5E61-7A2B-4C3D-9E8F-000000000002}";

QByteArray MassAnswer(const QUrl& Avatar)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<statuses>\n"
                             "<status><id>7001</id><text>Crowd sings along at the final whistle</text>"
                             "<user><name>Ana Lucía Pérez</name><screen_name>analucia</screen_name>"
                             "<profile_image_url>")
        + Avatar.toEncoded()
        + QByteArrayLiteral("</profile_image_url></user></status>\n"
                            "<status><id>7002</id><text>Fireworks over the stadium roof</text>"
                            "<user><name>Bob</name><screen_name>bob</screen_name></user></status>\n"
                            "</statuses>\n");
}

QByteArray BrisquelAnswer()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rss version=\"2.0\" xmlns:brisquel=\"http://brisquel.example/ns/1.0\"><channel>\n"
        "<item><guid>wall-1</guid><description><![CDATA[Greetings from the studio wall]]></description>"
        "<author><![CDATA[Marta]]></author><brisquel:handle><![CDATA[marta]]></brisquel:handle></item>\n"
        "</channel></rss>\n");
}

// A live source of the given factory, refreshing from Url every 2 s and autoplaying every second
// into the scene at Style once switched on.
QByteArray SourceElement(quint32 FourCC, const char* GUID, const char* Name, int Style, const QUrl& Url)
{
    return QStringLiteral("<source><fcc>%1</fcc><GUID>%2</GUID><name>%3</name><desc/>"
                          "<config><autorefresh>1</autorefresh><autoplaytime>1</autoplaytime>"
                          "<style>%4</style></config>"
                          "<plugin><config><url>%5</url><rate>2</rate></config></plugin></source>\n")
        .arg(FourCC)
        .arg(QString::fromLatin1(GUID), QString::fromLatin1(Name))
        .arg(Style)
        .arg(Url.toString())
        .toUtf8();
}

quint32 UID(const char (&Code)[5])
{
    return quint32(uchar(Code[0])) | quint32(uchar(Code[1])) << 8 | quint32(uchar(Code[2])) << 16
        | quint32(uchar(Code[3])) << 24;
}

// Lines of the engine's program log (what went to air) in the program's output.
QStringList OnAir(const QByteArray& Output, const QString& Scene)
{
    QStringList lines;
    for (const QByteArray& line : Output.split('\n'))
        if (line.contains("gvengine.program") && line.contains(("\"" + Scene + "\"").toUtf8()))
            lines << QString::fromUtf8(line);
    return lines;
}

bool AnyContains(const QStringList& Lines, const QString& Text)
{
    return std::any_of(Lines.begin(), Lines.end(), [&](const QString& line) { return line.contains(Text); });
}

} // namespace

TEST(EndToEnd, FeedsArriveAutoplayOnGpiAndAnExitKeepsTheLists)
{
    gvtest::TempAppFolder home;
    gvtest::TestHttpServer server;
    QFile avatar(QStringLiteral(GV_DEMO_DIR "/Engine/Pictures/avatar2.png"));
    ASSERT_TRUE(avatar.open(QIODevice::ReadOnly));
    server.Serve(QStringLiteral("/avatar.png"), avatar.readAll(), "image/png");
    server.Serve(
        QStringLiteral("/mass.xml"), MassAnswer(server.Url(QStringLiteral("/avatar.png"))), "text/xml");
    server.Serve(QStringLiteral("/wall.rss"), BrisquelAnswer(), "application/rss+xml");

    home.WriteFile(QStringLiteral("Engine/Engine.ini"),
        QByteArrayLiteral("Project=" GV_DEMO_DIR "/Engine/Project.xml\n"));
    home.WriteFile(QStringLiteral("Sources.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sources>\n"
            + SourceElement(UID("MASS"), MassGUID, "Match fans", 0, server.Url(QStringLiteral("/mass.xml")))
            + SourceElement(
                UID("BRSQ"), BrisquelGUID, "Studio wall", 1, server.Url(QStringLiteral("/wall.rss")))
            + "</sources>\n");
    // GPI board 1: pin 1 switches autoplay on for the fans, pin 2 for the wall.
    home.WriteFile(QStringLiteral("Config.xml"),
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><gpi>"
                          "<item><action>1</action><board>1</board><pin>1</pin><datasource>")
            + MassGUID
            + "</datasource></item><item><action>1</action><board>1</board><pin>2</pin><datasource>"
            + BrisquelGUID + "</datasource></item></gpi></config>");
    home.WriteFile(QStringLiteral("Playlists.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlists><playlist><name>Kept for air</name>"
        "<content><item id=\"keep-1\"><playcount>3</playcount><floated>1</floated><fields>"
        "<field name=\"text\" value=\"First kept post\" type=\"0\"/></fields></item>"
        "<item id=\"keep-2\"><fields><field name=\"text\" value=\"Second kept post\" type=\"0\"/>"
        "</fields></item></content></playlist></playlists>\n");

    TXServer x;
    ASSERT_FALSE(x.Display().isEmpty()) << "Xvfb did not start";
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    QObject::connect(&program, &QProcess::readyRead, [&] { output += program.readAll(); });
    ASSERT_TRUE(apptest::StartProgram(program, home,
        { { QStringLiteral("DISPLAY"), x.Display() },
            { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb") },
            { QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("gvengine.program.info=true") } },
        { QStringLiteral("--output-window") }));

    // Both feeds are asked and answer.
    ASSERT_TRUE(gvtest::WaitUntil(
        [&] {
            return server.RequestCount(QStringLiteral("/mass.xml")) > 0
                && server.RequestCount(QStringLiteral("/wall.rss")) > 0;
        },
        60000))
        << output.toStdString();
    QString window;
    ASSERT_TRUE(gvtest::WaitUntil(
        [&] {
            window = XDoTool(x.Display(),
                { QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Graviel output$") })
                         .section(u'\n', 0, 0);
            return !window.isEmpty();
        },
        60000))
        << "no engine output window";

    // The operator presses GPI 1 and 2 on the output window (repeated: switching autoplay on is
    // idempotent, and the first press may come before the window takes focus).
    const QString fanPost = QStringLiteral("text1A=\"Crowd sings along at the final whistle\"");
    const QString wallPost = QStringLiteral("text1A=\"Greetings from the studio wall\"");
    const bool played = gvtest::WaitUntil(
        [&] {
            if (AnyContains(OnAir(output, QStringLiteral("LowerThird")), fanPost)
                && AnyContains(OnAir(output, QStringLiteral("FullScreen")), wallPost))
                return true;
            XDoTool(x.Display(),
                { QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("key"),
                    QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("1"),
                    QStringLiteral("2") });
            gvtest::SpinFor(2000);
            return false;
        },
        120000);
    ASSERT_TRUE(played) << output.toStdString();
    // The fans' post carried a picture: the image cache fetched it from the local server.
    EXPECT_GT(server.RequestCount(QStringLiteral("/avatar.png")), 0);
    ASSERT_EQ(program.state(), QProcess::Running);

    ::kill(pid_t(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

    // The exit rewrote the lists in the program's own layout and kept every source and item.
    const QByteArray sources = home.ReadFile(QStringLiteral("Sources.xml"));
    EXPECT_TRUE(sources.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sources>\r\n"))
        << sources.toStdString();
    for (const char* expected :
        { MassGUID, BrisquelGUID, "Match fans", "Studio wall", "/mass.xml", "/wall.rss" })
        EXPECT_TRUE(sources.contains(expected)) << expected;
    const QByteArray playlists = home.ReadFile(QStringLiteral("Playlists.xml"));
    EXPECT_TRUE(playlists.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists>\r\n"))
        << playlists.toStdString();
    for (const char* expected :
        { "Kept for air", "<item id=\"keep-1\">\r\n<playcount>3</playcount>\r\n<floated>1</floated>",
            "First kept post", "<item id=\"keep-2\">", "Second kept post" })
        EXPECT_TRUE(playlists.contains(expected)) << expected;
    EXPECT_TRUE(home.Exists(QStringLiteral("data/Docking.dly")));
}
