// The settings of the network feeds: the factories "Add Data Source" lists, the settings dialog, and
// credentials that go to the secret store, never into "Sources.xml".
#include "foundation/TXMLi.h"
#include "networks/TfrmNetworkConfig.h"
#include "tests/networks/NetworkTestSupport.h"
#include "tests/support/TempAppFolder.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

using namespace feedtest;
using namespace nettest;

// Data sources need the program's host.
class NetworkSettings : public gvtest::THostTest { };

TEST_F(NetworkSettings, TheNetworkFeedsFollowTheBuiltInOnesInTheFactoryList)
{
    KeepAwayFromTheDesktopKeyring();
    RegisterNetworkFeeds();
    RegisterNetworkFeeds();
    TDataSourceFactories factories(gsHost()->DataSourceManager());
    QStringList names;
    for (int i = 0; i < factories.Count(); ++i)
        names << factories.Item(i)->Factory()->GetName();
    EXPECT_EQ(names,
        (QStringList { "Brisquel", "Mass Relevance", "Twitter", "Arktan", "Never.No", "Wayin", "Web Feed",
            "Mastodon", "Bluesky", "X", "Local File", "YouTube", "Twitch" }));
    for (const char* code : { "WEBF", "MSTD", "BSKY", "XAPI", "LOCF", "YTLC", "TWCH" }) {
        char fourCC[5] = { code[0], code[1], code[2], code[3], 0 };
        std::unique_ptr<TLiveDataSource> source(factories.ByUID(FourCCToUID(fourCC))->CreateDataSource());
        EXPECT_EQ(source->FourCC(), FourCCToUID(fourCC));
        EXPECT_TRUE(source->SupportsMaxItems());
        EXPECT_TRUE(NetworkOf(*source)) << code;
    }
}

TEST_F(NetworkSettings, TheDialogEditsEverySettingAndTheTokenGoesToTheSecretStoreOnly)
{
    gvtest::TempAppFolder folder;
    auto source = MakeNetworkSource("MSTD");
    TNetworkSource* plugin = NetworkOf(*source);
    plugin->SecretStore().SetKeychainTimeoutMs(200);
    {
        TfrmNetworkConfig dialog(plugin->NetworkKind());
        dialog.EditSource(plugin);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Mastodon Configuration"));
        EXPECT_EQ(dialog.editURL->text(), QStringLiteral("https://mastodon.social"));
        EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog.Control(QStringLiteral("excludeboosts")))->isChecked());
        dialog.editURL->setText(QStringLiteral("  https://social.example/  "));
        qobject_cast<QLineEdit*>(dialog.Control(QStringLiteral("tag")))->setText(QStringLiteral(" finals "));
        qobject_cast<QLineEdit*>(dialog.Control(QStringLiteral("token")))
            ->setText(QStringLiteral("s3cret-token"));
        qobject_cast<QSpinBox*>(dialog.Control(QStringLiteral("limit")))->setValue(25);
        qobject_cast<QCheckBox*>(dialog.Control(QStringLiteral("includecw")))->setChecked(true);
        dialog.btnOKClick();
    }
    EXPECT_EQ(plugin->BaseAddress(), QStringLiteral("https://social.example"));
    EXPECT_EQ(plugin->Setting(QStringLiteral("tag")).toString(), QStringLiteral("finals"));

    TXMLi xml;
    xml.CreateElement(QStringLiteral("plugin"));
    plugin->SaveToXML(&xml);
    xml.CloseElement();
    QByteArray saved;
    xml.XML()->SaveToString(saved);
    const QString stored = QString::fromUtf8(saved);
    EXPECT_FALSE(stored.contains(QLatin1String("s3cret-token")));
    EXPECT_TRUE(stored.contains(QLatin1String("<tag>finals</tag>")));
    EXPECT_TRUE(folder.ReadFile(QStringLiteral("TwitterSecrets.json")).contains("s3cret-token"));

    // Another source of the same data source (the program started again) finds every setting.
    auto again = MakeNetworkSource("MSTD");
    again->SetGUID(source->GUID());
    TNetworkSource* reloaded = NetworkOf(*again);
    reloaded->SecretStore().SetKeychainTimeoutMs(200);
    xml.XML()->SetRoot();
    reloaded->LoadFromXML(&xml);
    EXPECT_EQ(reloaded->Secret(QStringLiteral("token")), QStringLiteral("s3cret-token"));
    EXPECT_EQ(reloaded->Setting(QStringLiteral("limit")).toInt(), 25);
    EXPECT_TRUE(reloaded->Setting(QStringLiteral("includecw")).toBool());
    EXPECT_EQ(reloaded->BaseAddress(), QStringLiteral("https://social.example"));
}
