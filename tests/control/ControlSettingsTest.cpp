// The control API's settings in "Config.xml": kept only when set, and the token only as a hash.
#include "api/TAccessToken.h"
#include "content/TgvConfigData.h"
#include "tests/support/TempAppFolder.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(ControlSettings, TheTokenIsKeptHashedAndTheSettingsComeBack)
{
    gvtest::TempAppFolder home;
    TgvConfigData untouched;
    ASSERT_TRUE(untouched.SaveConfiguration());
    EXPECT_FALSE(home.ReadFile("Config.xml").contains("controlapi"))
        << "an earlier program reads the file as it was";

    TControlApiSettings settings;
    settings.Enabled = true;
    settings.Port = 9123;
    settings.BindAddress = QStringLiteral("0.0.0.0");
    settings.CertificateFile = QStringLiteral("/etc/ssl/station.pem");
    settings.KeyFile = QStringLiteral("/etc/ssl/station.key");
    const QString token = TAccessToken::Generate();
    TAccessToken::Store(token, settings);
    const QString outputKey = TAccessToken::Generate();
    TAccessToken::Store(outputKey, settings.OutputKeyHash, settings.OutputKeySalt);
    TgvConfigData config;
    config.SetControlApi(settings);
    ASSERT_TRUE(config.SaveConfiguration());
    EXPECT_FALSE(home.ReadFile("Config.xml").contains(token.toUtf8()));
    EXPECT_FALSE(home.ReadFile("Config.xml").contains(outputKey.toUtf8()));

    TgvConfigData loaded;
    loaded.LoadConfiguration();
    EXPECT_TRUE(loaded.ControlApi() == settings);
    EXPECT_TRUE(TAccessToken::Matches(token.toUtf8(), loaded.ControlApi()));
    EXPECT_FALSE(TAccessToken::Matches(token.toUtf8() + "x", loaded.ControlApi()));
    EXPECT_FALSE(TAccessToken::Matches(QByteArray(), loaded.ControlApi()));
    EXPECT_TRUE(TAccessToken::Matches(
        outputKey.toUtf8(), loaded.ControlApi().OutputKeyHash, loaded.ControlApi().OutputKeySalt));
    EXPECT_FALSE(TAccessToken::Matches(outputKey.toUtf8(), loaded.ControlApi()))
        << "the output key is not the token";

    // The same token hashed again gets another salt: equal tokens do not show in the file.
    TControlApiSettings again;
    TAccessToken::Store(token, again);
    EXPECT_NE(again.TokenHash, settings.TokenHash);
    EXPECT_TRUE(TAccessToken::Matches(token.toUtf8(), again));
}
