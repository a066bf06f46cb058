// The demo set-up: its Local File source reads the demo's posts with their pictures beside them, and
// its GPI rules act on that source, so autoplay and GPI work without any network.
#include "app/DemoContent.h"
#include "content/TDataSourceManager.h"
#include "content/TgvConfigData.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/TempAppFolder.h"

#include <QDir>

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;

namespace {

void CopyFolder(const QString& From, const QString& To)
{
    QDir().mkpath(To);
    for (const QFileInfo& file : QDir(From).entryInfoList(QDir::Files))
        QFile::copy(file.filePath(), To + QLatin1Char('/') + file.fileName());
}

} // namespace

// Data sources need the program's host.
class DemoSource : public gvtest::THostTest { };

TEST_F(DemoSource, TheDemoSetUpHasALocalFileSourceWithItsPostsPicturesAndGpiRules)
{
    gvtest::TempAppFolder folder;
    CopyFolder(QStringLiteral(GV_DEMO_DIR "/Content"), folder.FilePath(QStringLiteral("Demo")));
    CopyFolder(
        QStringLiteral(GV_DEMO_DIR "/Engine/Pictures"), folder.FilePath(QStringLiteral("Demo/Pictures")));
    ASSERT_TRUE(DemoContentAvailable());
    ASSERT_TRUE(InstallDemoContent(folder.FilePath(QStringLiteral("Cache/Images"))));

    KeepAwayFromTheDesktopKeyring();
    RegisterNetworkFeeds();
    TDataSourceManager manager(nullptr);
    manager.LoadDataSources();
    ASSERT_EQ(manager.Count(), 1);
    TLiveDataSource* source = manager.Item(0);
    EXPECT_EQ(source->Name(), QStringLiteral("Viewer Messages"));
    ASSERT_TRUE(gvtest::WaitUntil([&] { return source->Count() == 6; }, 20000));
    const QString pictures = QFileInfo(folder.FilePath(QStringLiteral("Demo/Pictures"))).canonicalFilePath();
    EXPECT_EQ(Describe(*source->ByIndex(0)),
        QStringLiteral(
            "msg-01 | attachment[img]=file://%1/attachment1.jpg; avatar[img]=file://%1/avatar1.png; "
            "location=Harbour City; name=Alex Morgan; screenname=@alexmorgan; source=Viewer Messages; "
            "text=What a night at the harbour! The whole city came out to watch the lights.")
            .arg(pictures));
    for (int i = 0; i < source->Count(); ++i)
        EXPECT_TRUE(QFileInfo::exists(QUrl(source->ByIndex(i)->GetFieldValue(fnAvatar)).toLocalFile()))
            << source->ByIndex(i)->ID().toStdString();

    TgvConfigData config;
    config.LoadConfiguration();
    ASSERT_EQ(config.GPICount(), 3);
    for (int i = 0; i < config.GPICount(); ++i)
        EXPECT_EQ(config.GPIItem(i)->DataSource(), source->GUID());
}
