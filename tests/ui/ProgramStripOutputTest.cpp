// The program strip counts the output pages that watch each scene, as they come and go.
#include "api/TControlServer.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TProgramStrip.h"

#include <QWebSocket>

class ProgramStripOutput : public gvtest::RundownHostFixture { };

TEST_F(ProgramStripOutput, EachCellCountsThePagesOfItsSceneAndOfTheWholeOutput)
{
    TControlServer server(*Host);
    TControlServer::SetInstance(&server);
    TControlApiSettings settings;
    settings.Enabled = true;
    settings.Port = 0;
    QString error;
    ASSERT_TRUE(server.Start(settings, error)) << error.toStdString();
    TProgramStrip strip;
    const auto pages = [&strip](int Scene) {
        QCoreApplication::processEvents();
        return strip.Cells().value(Scene).OutputPages;
    };
    EXPECT_EQ(pages(LowerThird), 0);

    const auto open = [&server](QWebSocket& Page, const QString& Query) {
        Page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/output/live%2").arg(server.Port()).arg(Query)));
        return gvtest::WaitUntil([&Page] { return Page.state() == QAbstractSocket::ConnectedState; });
    };
    QWebSocket lower, whole;
    ASSERT_TRUE(open(lower, "?scene=LowerThird"));
    EXPECT_TRUE(gvtest::WaitUntil([&] { return pages(LowerThird) == 1; }));
    ASSERT_TRUE(open(whole, ""));
    EXPECT_TRUE(gvtest::WaitUntil([&] { return pages(LowerThird) == 2 && pages(Crawl) == 1; }))
        << "a page of the whole output watches every scene";
    lower.close();
    EXPECT_TRUE(gvtest::WaitUntil([&] { return pages(LowerThird) == 1; }))
        << "a page that leaves is counted out";
    TControlServer::SetInstance(nullptr);
}
