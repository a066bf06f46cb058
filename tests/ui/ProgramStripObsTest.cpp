// The program strip shows the tally of the OBS link it was handed, and follows the link's changes.
#include "obslink/TObsLink.h"
#include "tests/support/WaitUntil.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TProgramStrip.h"

#include <QTcpServer>

class ProgramStripObs : public gvtest::RundownHostFixture { };

TEST_F(ProgramStripObs, CellsShowTheHandedLinksTallyAndFollowIt)
{
    // A port nobody listens on: the link is on but never connects.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();

    TObsLink link(Home.Path());
    TProgramStrip strip(nullptr, &link);
    const auto tally = [&strip] {
        QCoreApplication::processEvents();
        return strip.Cells().value(LowerThird).ObsTally;
    };
    EXPECT_EQ(tally(), QString()) << "a link that is off shows nothing";

    TObsLinkSettings settings;
    settings.Enabled = true;
    settings.Host = QStringLiteral("127.0.0.1");
    settings.Port = port;
    link.Apply(settings);
    EXPECT_TRUE(gvtest::WaitUntil([&] { return tally() == "OBS not connected"; })) << tally().toStdString();

    settings.Enabled = false;
    link.Apply(settings);
    EXPECT_TRUE(gvtest::WaitUntil([&] { return tally().isEmpty(); }));
}
