// "Configure > Control API": the token shown once and kept hashed, and the running server
// following the settings when the dialog is accepted.
#include "api/TAccessToken.h"
#include "api/TControlServer.h"
#include "content/TgvConfigData.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TControlApiPage.h"
#include "ui/TfrmConfigure.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

TEST(ControlApiPage, ANewTokenIsShownOnceKeptHashedAndTheServerFollowsOnOK)
{
    gvtest::THostFolder folder;
    TControlServer server(*folder.Host);
    TControlServer::SetInstance(&server);
    TgvConfigData config;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    {
        TfrmConfigure dialog(folder.Host->DataSourceManager());
        dialog.SetConfig(&config);
        auto* page = dialog.findChild<TControlApiPage*>();
        ASSERT_NE(page, nullptr);
        EXPECT_FALSE(page->cbEnabled()->isChecked()) << "off until the operator turns it on";
        page->cbEnabled()->setChecked(true);
        page->spinPort()->setValue(port);
        page->editBindAddress()->clear();
        QTest::keyClicks(page->editBindAddress(), "0.0.0.0");
        QTest::mouseClick(page->btnNewToken(), Qt::LeftButton);
        const QString token = page->editToken()->text();
        EXPECT_EQ(token.size(), 43);
        EXPECT_TRUE(TAccessToken::Matches(token.toUtf8(), config.ControlApi()));
        EXPECT_FALSE(config.ControlApi().TokenHash.contains(token));
        QTest::mouseClick(page->btnNewOutputKey(), Qt::LeftButton);
        const QString outputKey = page->editOutputKey()->text();
        EXPECT_EQ(outputKey.size(), 43);
        EXPECT_NE(outputKey, token);
        EXPECT_TRUE(TAccessToken::Matches(
            outputKey.toUtf8(), config.ControlApi().OutputKeyHash, config.ControlApi().OutputKeySalt));
        EXPECT_TRUE(TAccessToken::Matches(token.toUtf8(), config.ControlApi())) << "the token stays";
        EXPECT_TRUE(config.ControlApi().Enabled);
        EXPECT_EQ(config.ControlApi().BindAddress, "0.0.0.0");
        dialog.accept();
    }
    EXPECT_TRUE(server.IsListening()) << "beyond loopback, with the token";
    EXPECT_EQ(server.Port(), port);

    TfrmConfigure again(folder.Host->DataSourceManager());
    again.SetConfig(&config);
    EXPECT_TRUE(again.findChild<TControlApiPage*>()->editToken()->text().isEmpty())
        << "the token is shown once";
    EXPECT_TRUE(again.findChild<TControlApiPage*>()->editOutputKey()->text().isEmpty())
        << "the output key is shown once";
    config.SetControlApi(TControlApiSettings());
    again.SetConfig(&config);
    again.accept();
    EXPECT_FALSE(server.IsListening());
    TControlServer::SetInstance(nullptr);
}
