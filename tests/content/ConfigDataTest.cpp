#include "content/TSaveStatus.h"
#include "content/TgvConfigData.h"
#include "foundation/TXML.h"
#include "monitor/TMonitorAgent.h"
#include "tests/support/TempAppFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TGPIItem* NewRule(TGPIAction Action, int Board, int Pin, const QUuid& DataSource)
{
    auto* item = new TGPIItem;
    item->SetAction(Action);
    item->SetBoard(Board);
    item->SetPin(Pin);
    item->SetDataSource(DataSource);
    return item;
}

void ExpectSameRules(const TgvConfigData& A, const TgvConfigData& B)
{
    ASSERT_EQ(A.GPICount(), B.GPICount());
    for (int i = 0; i < A.GPICount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(A.GPIItem(i)->Action(), B.GPIItem(i)->Action());
        EXPECT_EQ(A.GPIItem(i)->Board(), B.GPIItem(i)->Board());
        EXPECT_EQ(A.GPIItem(i)->Pin(), B.GPIItem(i)->Pin());
        EXPECT_EQ(A.GPIItem(i)->DataSource(), B.GPIItem(i)->DataSource());
    }
}

void ExpectDefaults(const TgvConfigData& Config, const gvtest::TempAppFolder& Home)
{
    EXPECT_EQ(Config.ImageCacheFolder(), Home.FilePath("Cache/Images"));
    EXPECT_EQ(Config.DefaultFontSize(), 9);
    EXPECT_FALSE(Config.AutoAssignColors());
    EXPECT_EQ(Config.MaxImageSizeMB(), 20);
    EXPECT_EQ(Config.GPICount(), 0);
    EXPECT_EQ(Config.TwitterConsumerKey(), "");
    EXPECT_EQ(Config.TwitterConsumerSecret(), "");
    EXPECT_EQ(Config.MonitorSecret(), TMonitorAgent::DefaultSharedSecret);
    EXPECT_EQ(Config.SupportMailServer(), "");
    EXPECT_EQ(Config.SupportMailPort(), 8025);
    EXPECT_EQ(Config.SupportMailAccount(), "");
    EXPECT_EQ(Config.SupportMailPassword(), "");
}

} // namespace

TEST(ConfigData, MissingFileLeavesTheDefaults)
{
    gvtest::TempAppFolder home;
    TgvConfigData config;
    ExpectDefaults(config, home);
    config.LoadConfiguration();
    ExpectDefaults(config, home);
    EXPECT_FALSE(home.Exists("Config.xml"));
}

TEST(ConfigData, SaveAndLoadRoundTrip)
{
    gvtest::TempAppFolder home;
    const QUuid source = QUuid::createUuid();
    TgvConfigData config;
    config.SetImageCacheFolder("/srv/pictures & more");
    config.SetDefaultFontSize(14);
    config.SetAutoAssignColors(true);
    config.SetMaxImageSizeMB(5);
    config.AddGPIItem(NewRule(gaToggleAutoPlay, 1, 1, source));
    config.AddGPIItem(NewRule(gaRefresh, 2, 8, QUuid()));
    config.AddGPIItem(NewRule(gaAdvance, 3, 4, source));
    config.SetTwitterConsumerKey("key<1>");
    config.SetSupportMailPassword("p\"ss");
    ASSERT_TRUE(config.SaveConfiguration());

    TgvConfigData loaded;
    loaded.AddGPIItem(NewRule(gaAdvance, 9, 9, QUuid())); // replaced by the file's rules
    loaded.LoadConfiguration();
    EXPECT_EQ(loaded.ImageCacheFolder(), "/srv/pictures & more");
    EXPECT_EQ(loaded.DefaultFontSize(), 14);
    EXPECT_TRUE(loaded.AutoAssignColors());
    EXPECT_EQ(loaded.MaxImageSizeMB(), 5);
    ExpectSameRules(loaded, config);
    EXPECT_EQ(loaded.GPIItem(0)->DataSource(), source);
    EXPECT_EQ(loaded.TwitterConsumerKey(), "key<1>");
    EXPECT_EQ(loaded.TwitterConsumerSecret(), "");
    EXPECT_EQ(loaded.SupportMailPassword(), "p\"ss");
    EXPECT_EQ(loaded.MonitorSecret(), TMonitorAgent::DefaultSharedSecret);
    // The secrets are in the store, not in the file.
    EXPECT_FALSE(home.ReadFile("Config.xml").contains("key&lt;1&gt;"));
    EXPECT_FALSE(home.ReadFile("Config.xml").contains("p&quot;ss"));
}

// Secrets go to the secret store and come back from it; one an earlier version wrote into
// "Config.xml" moves there at the next start; one the store cannot take stays in the file, which
// only its owner may read, rather than being lost.
TEST(ConfigData, SecretsLiveInTheSecretStore)
{
    gvtest::TempAppFolder home;
    {
        TgvConfigData config;
        config.SetTwitterConsumerKey("app-key");
        config.SetTwitterConsumerSecret("app-secret");
        config.SetMonitorSecret("Mon1tor!");
        config.SetSupportMailServer("mail.example");
        config.SetSupportMailPassword(" pass word ");
        ASSERT_TRUE(config.SaveConfiguration());
    }
    const QByteArray file = home.ReadFile("Config.xml");
    EXPECT_TRUE(file.contains("<server>mail.example</server>"));
    for (const char* secret : { "app-key", "app-secret", "Mon1tor!", "pass word" })
        EXPECT_FALSE(file.contains(secret)) << secret;
    TgvConfigData loaded;
    loaded.LoadConfiguration();
    EXPECT_EQ(loaded.TwitterConsumerKey(), "app-key");
    EXPECT_EQ(loaded.TwitterConsumerSecret(), "app-secret");
    EXPECT_EQ(loaded.MonitorSecret(), "Mon1tor!");
    EXPECT_EQ(loaded.SupportMailPassword(), " pass word ");
    EXPECT_EQ(loaded.SupportMailServer(), "mail.example");

    // Back to the shipped value: gone from the store too.
    loaded.SetTwitterConsumerSecret("");
    ASSERT_TRUE(loaded.SaveConfiguration());
    TgvConfigData cleared;
    cleared.LoadConfiguration();
    EXPECT_EQ(cleared.TwitterConsumerSecret(), "");
    EXPECT_EQ(cleared.TwitterConsumerKey(), "app-key");

    gvtest::TempAppFolder older;
    ASSERT_TRUE(older.WriteFile("Config.xml",
        "<config><defaultfontsize>11</defaultfontsize><twitter><consumerkey>old-key</consumerkey>"
        "<apibase>http://127.0.0.1:1</apibase></twitter></config>"));
    TgvConfigData migrated;
    migrated.LoadConfiguration();
    EXPECT_EQ(migrated.TwitterConsumerKey(), "old-key");
    EXPECT_FALSE(older.ReadFile("Config.xml").contains("old-key"));
    EXPECT_TRUE(older.ReadFile("Config.xml").contains("<apibase>http://127.0.0.1:1</apibase>"));
    TgvConfigData again;
    again.LoadConfiguration();
    EXPECT_EQ(again.TwitterConsumerKey(), "old-key");
    EXPECT_EQ(again.DefaultFontSize(), 11);

    gvtest::TempAppFolder blocked;
    // A folder where the store's file would go: the store has nowhere to write.
    ASSERT_TRUE(QDir().mkpath(blocked.FilePath("TwitterSecrets.json")));
    TgvConfigData kept;
    kept.SetSupportMailPassword("still-here");
    ASSERT_TRUE(kept.SaveConfiguration());
    EXPECT_TRUE(blocked.ReadFile("Config.xml").contains("<password>still-here</password>"));
    EXPECT_EQ(
        QFileInfo(blocked.FilePath("Config.xml")).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    TgvConfigData reread;
    reread.LoadConfiguration();
    EXPECT_EQ(reread.SupportMailPassword(), "still-here");
}

TEST(ConfigData, FileHasTheElementTreeInOrder)
{
    gvtest::TempAppFolder home;
    TgvConfigData config;
    config.SetImageCacheFolder("C");
    config.AddGPIItem(NewRule(gaAutoPlayOn, 1, 2, QUuid("{6B29FC40-CA47-1067-B31D-00DD010662DA}")));
    ASSERT_TRUE(config.SaveConfiguration());
    // Shipped credentials are not copied into the file.
    EXPECT_EQ(home.ReadFile("Config.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<config><imagecachefolder>C</imagecachefolder><defaultfontsize>9</defaultfontsize>"
        "<autocolor>0</autocolor><gpi><item><action>1</action><board>1</board><pin>2</pin>"
        "<datasource>{6B29FC40-CA47-1067-B31D-00DD010662DA}</datasource></item></gpi>"
        "<maximagesize>20</maximagesize></config>");
}

TEST(ConfigData, LoadingFallsBackPerValue)
{
    struct TCase {
        const char* Body;
        const char* Folder; // relative to the application folder
        int FontSize;
        bool AutoColor;
        int Rules;
    };
    const TCase cases[] = {
        { "<config><imagecachefolder></imagecachefolder></config>", "Cache/Images", 9, false, 0 },
        { "<config><imagecachefolder>   </imagecachefolder><autocolor>true</autocolor></config>",
            "Cache/Images", 9, false, 0 },
        { "<config><defaultfontsize>x</defaultfontsize><autocolor>1</autocolor><gpi/></config>",
            "Cache/Images", 9, true, 0 },
        { "<config><defaultfontsize>12</defaultfontsize><gpi><item/><item><action>42</action></item></gpi>"
          "</config>",
            "Cache/Images", 12, false, 2 },
        { "<config><defaultfontsize>12</defaultfontsize><autoc", "Cache/Images", 12, false, 0 },
        { "not xml at all", "Cache/Images", 9, false, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Body);
        gvtest::TempAppFolder home;
        ASSERT_TRUE(home.WriteFile("Config.xml", c.Body));
        TgvConfigData config;
        config.LoadConfiguration();
        EXPECT_EQ(config.ImageCacheFolder(), home.FilePath(c.Folder));
        EXPECT_EQ(config.DefaultFontSize(), c.FontSize);
        EXPECT_EQ(config.AutoAssignColors(), c.AutoColor);
        EXPECT_EQ(config.GPICount(), c.Rules);
        EXPECT_EQ(config.MonitorSecret(), TMonitorAgent::DefaultSharedSecret);
    }

    // A picture limit that is no positive number falls back to 20 MB.
    for (const char* limit : { "0", "-3", "x", "" }) {
        gvtest::TempAppFolder home;
        ASSERT_TRUE(home.WriteFile(
            "Config.xml", QByteArray("<config><maximagesize>") + limit + "</maximagesize></config>"));
        TgvConfigData config;
        config.LoadConfiguration();
        EXPECT_EQ(config.MaxImageSizeMB(), 20) << limit;
    }

    gvtest::TempAppFolder home;
    ASSERT_TRUE(home.WriteFile("Config.xml",
        "<config><gpi><item><action>42</action><board>x</board>"
        "<datasource>not a guid</datasource></item></gpi></config>"));
    TgvConfigData config;
    config.LoadConfiguration();
    ASSERT_EQ(config.GPICount(), 1);
    EXPECT_EQ(config.GPIItem(0)->Action(), 42);
    EXPECT_EQ(GPIActionName(config.GPIItem(0)->Action()), "");
    EXPECT_EQ(config.GPIItem(0)->Board(), 0);
    EXPECT_TRUE(config.GPIItem(0)->DataSource().isNull());
}

TEST(ConfigData, AssignCopiesEverythingAndOwnsItsRules)
{
    gvtest::TempAppFolder home;
    TgvConfigData source;
    source.SetImageCacheFolder("x");
    source.SetDefaultFontSize(20);
    source.SetMonitorSecret("abcdefgh");
    source.SetSupportMailPort(25);
    source.SetMaxImageSizeMB(7);
    source.AddGPIItem(NewRule(gaAdvance, 1, 2, QUuid::createUuid()));

    TgvConfigData copy;
    copy.AddGPIItem(NewRule(gaRefresh, 5, 5, QUuid()));
    copy.Assign(source);
    EXPECT_EQ(copy.ImageCacheFolder(), "x");
    EXPECT_EQ(copy.DefaultFontSize(), 20);
    EXPECT_EQ(copy.MaxImageSizeMB(), 7);
    EXPECT_EQ(copy.MonitorSecret(), "abcdefgh");
    EXPECT_EQ(copy.SupportMailPort(), 25);
    ExpectSameRules(copy, source);
    EXPECT_NE(copy.GPIItem(0), source.GPIItem(0));

    copy.RemoveGPIItem(copy.GPIItem(0));
    copy.RemoveGPIItem(source.GPIItem(0)); // not its rule: left alone
    EXPECT_EQ(copy.GPICount(), 0);
    EXPECT_EQ(source.GPICount(), 1);
    EXPECT_THROW(copy.GPIItem(0), std::out_of_range);
}

TEST(ConfigData, ActionNames)
{
    const char* names[] = { "Animate On", "AutoPlay On", "AutoPlay Off", "AutoPlay Toggle", "Animate Off",
        "Advance", "Refresh Data Source", "Open Poll", "Close Poll", "Reset Poll" };
    for (int action = gaAnimateOn; action < gaMAX; ++action)
        EXPECT_EQ(GPIActionName(action), names[action]);
    EXPECT_EQ(GPIActionName(gaMAX), "");
    EXPECT_EQ(GPIActionName(-1), "");
}

// A configuration that cannot be written is a problem the operator sees until a save succeeds;
// the previous file stays.
TEST(ConfigData, SaveResultGoesToTheSaveStatus)
{
    gvtest::TempAppFolder home;
    TgvConfigData config;
    TSaveStatus status;
    const QString fileName = TgvConfigData::ConfigFileName();
    ASSERT_TRUE(config.SaveConfiguration(&status));
    EXPECT_FALSE(status.Failing(fileName));

    // A folder in the file's place: no save can replace it.
    ASSERT_TRUE(QFile::remove(fileName));
    ASSERT_TRUE(QDir().mkpath(fileName));
    EXPECT_FALSE(config.SaveConfiguration(&status));
    ASSERT_TRUE(status.Failing(fileName));
    EXPECT_FALSE(status.Problems().value(0).Reason.isEmpty());

    ASSERT_TRUE(QDir(fileName).removeRecursively());
    EXPECT_TRUE(config.SaveConfiguration(&status));
    EXPECT_FALSE(status.Failing(fileName));
}
