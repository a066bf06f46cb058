/*
 * Checks that the application folder follows the temporary home and ends in a slash, how a version
 * becomes text, and that the millisecond tick moves on.
 */
#include "foundation/AppFolder.h"
#include "tests/support/TempAppFolder.h"

#include <QThread>
#include <gtest/gtest.h>

TEST(AppFolder, FollowsHomeVariableAndEndsInSlash)
{
    gvtest::TempAppFolder home;
    EXPECT_EQ(ApplicationFolder(), home.Path());
    EXPECT_TRUE(ApplicationFolder().endsWith('/'));
}

TEST(AppFolder, VersionTextMarksReleaseZeroAsBeta)
{
    EXPECT_EQ(FormatVersionText(3, 1, 0, 2017), "3.1 build 2017 beta");
    EXPECT_EQ(FormatVersionText(3, 1, 2, 2017), "3.1 build 2017");
}

TEST(AppFolder, TickCountAdvances)
{
    const uint32_t first = GetTickCount32();
    QThread::msleep(20);
    // The unsigned difference stays right even if the 32-bit counter wraps between the two
    // readings.
    EXPECT_GE(uint32_t(GetTickCount32() - first), 15u);
}
