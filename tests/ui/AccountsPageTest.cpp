// "Configure > Accounts": the credentials of outside services where the operator can reach them,
// the secrets masked.
#include "content/TgvConfigData.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TAccountsPage.h"
#include "ui/TfrmConfigure.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

TEST(AccountsPage, ShowsTheCredentialsMaskedAndWritesEveryChange)
{
    gvtest::THostFolder folder;
    TgvConfigData config;
    // Stored before SetConfig(), so that the page has values to load and the first checks test
    // loading, not typing.
    config.SetTwitterConsumerKey("stored-key");
    config.SetSupportMailPort(587);
    TfrmConfigure dialog(folder.Host->DataSourceManager());
    dialog.SetConfig(&config);
    const QList<QListWidgetItem*> pages = dialog.Pages()->findItems("Accounts", Qt::MatchExactly);
    ASSERT_EQ(pages.size(), 1);
    dialog.Pages()->setCurrentItem(pages.first());
    TAccountsPage* page = dialog.AccountsPage();
    EXPECT_EQ(dialog.findChild<QStackedWidget*>()->currentWidget(), page);

    EXPECT_EQ(page->editTwitterKey()->text(), "stored-key");
    EXPECT_EQ(page->spinMailPort()->value(), 587);
    for (QLineEdit* secret : { page->editTwitterKey(), page->editTwitterSecret(), page->editMailPassword(),
             page->editMonitorSecret() })
        EXPECT_EQ(secret->echoMode(), QLineEdit::Password) << secret->objectName().toStdString();
    for (QLineEdit* plain : { page->editMailServer(), page->editMailAccount() })
        EXPECT_EQ(plain->echoMode(), QLineEdit::Normal) << plain->objectName().toStdString();

    // keyClicks() adds to the text that is there, so "stored-key" has to go first. The spaces are
    // typed on purpose: " new-key " must arrive as "new-key", while the password " pw " keeps both
    // of its spaces.
    page->editTwitterKey()->clear();
    QTest::keyClicks(page->editTwitterKey(), " new-key ");
    QTest::keyClicks(page->editTwitterSecret(), "new-secret");
    QTest::keyClicks(page->editMailServer(), "smtp.example");
    QTest::keyClicks(page->editMailPassword(), " pw ");
    page->editMonitorSecret()->clear();
    // Nine digits are typed and the ninth must be dropped: "123456789" arrives as "12345678".
    QTest::keyClicks(page->editMonitorSecret(), "123456789");
    page->spinMailPort()->setValue(2525);
    // The dialog is not accepted before these checks, so each edit has to reach the config by
    // itself, without OK.
    EXPECT_EQ(config.TwitterConsumerKey(), "new-key");
    EXPECT_EQ(config.TwitterConsumerSecret(), "new-secret");
    EXPECT_EQ(config.SupportMailServer(), "smtp.example");
    EXPECT_EQ(config.SupportMailPassword(), " pw ") << "a password is taken as typed";
    EXPECT_EQ(config.MonitorSecret(), "12345678") << "the monitor secret has 8 characters";
    EXPECT_EQ(config.SupportMailPort(), 2525);
}
