#include "ui/UnreadableFilesNotice.h"
#include "content/TDataSourceManager.h"
#include "content/TgvConfigData.h"
#include "foundation/TUnreadableFiles.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

// The operator hears of every file that did not load, once, in a box that start-up and playback
// do not wait for.
// The data sources and rundowns of these tests need the process host.
using UnreadableFilesNotice = gvtest::THostTest;

TEST_F(UnreadableFilesNotice, TellsOfEachFileOnceWithoutBlocking)
{
    gvtest::TempAppFolder folder;
    TUnreadableFiles::TakeMessages();
    folder.WriteFile(QStringLiteral("Sources.xml"), QByteArray("\x00\x01 not a list", 14));
    folder.WriteFile(QStringLiteral("Config.xml"), "<config><gpi><item><board>1</board>");
    TDataSourceManager manager(nullptr);
    manager.LoadDataSources();
    TgvConfigData config;
    config.LoadConfiguration();
    QWidget window;
    window.show();

    QPointer<QMessageBox> box = ShowUnreadableFiles(&window);

    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    for (const char* name : { "Sources.xml", "Config.xml" }) {
        EXPECT_TRUE(box->text().contains(QStringLiteral("Cannot read \"%1\" completely: ")
                                             .arg(folder.FilePath(QString::fromLatin1(name)))))
            << box->text().toStdString();
        EXPECT_TRUE(box->text().contains(
            folder.FilePath(QString::fromLatin1(name)) + QStringLiteral(".unreadable-")));
    }
    EXPECT_EQ(ShowUnreadableFiles(&window), nullptr) << "told twice";
    box->close();
    EXPECT_TRUE(gvtest::WaitUntil([&] { return box.isNull(); })) << "the closed box stays in memory";
}
