// The moderation page in a real browser against the running program: posts arrive, the keys act,
// the rundown's items follow, and the on-air cell follows a take.
#include "tests/control/ControlTestSupport.h"
#include "tests/control/HeadlessBrowser.h"

using namespace controltest;

class ModerationPage : public ControlFixture { };

TEST_F(ModerationPage, AModeratorApprovesRejectsAndBlocksWithTheKeysAndSeesTheProgram)
{
    TLiveDataSource* news = MakeFeedSource("News", "/news.json");
    news->Config().RequireApproval = true;
    news->Config().Order = poSequential;
    ASSERT_TRUE(Feed(
        *news, "/news.json", { { "p2", "Alice", "Second, by Alice" }, { "p1", "Bob", "First, by Bob" } }));

    THeadlessBrowser browser(1280, 800);
    ASSERT_TRUE(browser.Ready()) << "chromium did not start";
    browser.Navigate(
        QStringLiteral("http://127.0.0.1:%1/#token=%2").arg(Port()).arg(QString::fromLatin1(Token)));
    ASSERT_TRUE(browser.WaitFor("document.getElementById('connection').textContent === 'live'"));
    EXPECT_EQ(browser.Evaluate("location.hash").toString(), "") << "the token leaves the address bar";
    ASSERT_TRUE(browser.WaitFor("document.querySelector('#sourceList input') !== null"));
    browser.Evaluate("document.querySelector('#sourceList input').click()");
    ASSERT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 2"));

    // A post that arrives now shows up without a reload.
    ASSERT_TRUE(Feed(*news, "/news.json",
        { { "p3", "Mallory", "Third, by Mallory" }, { "p2", "Alice", "Second, by Alice" },
            { "p1", "Bob", "First, by Bob" } }));
    ASSERT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 3"));
    EXPECT_EQ(browser.Evaluate("document.querySelector('.post').dataset.id").toString(), "p3")
        << "newest first";

    // Down selects the first post; A approves it and moves on; R rejects the next; B blocks Bob.
    browser.Press("ArrowDown", "ArrowDown", 40);
    browser.Press("a", "KeyA", 65, "a");
    EXPECT_TRUE(gvtest::WaitUntil([news] { return news->ByID("p3")->Approval() == apApproved; }));
    browser.Press("r", "KeyR", 82, "r");
    EXPECT_TRUE(gvtest::WaitUntil([news] { return news->ByID("p2")->Approval() == apRejected; }));
    ASSERT_TRUE(browser.WaitFor("document.querySelector('.post.rejected') !== null"));
    browser.Press("b", "KeyB", 66, "b");
    EXPECT_TRUE(gvtest::WaitUntil([news] { return news->ByID("p1") == nullptr; }))
        << "Bob's post left the rundown";
    EXPECT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 2"));

    // A tablet has no keys: each post has its buttons.
    browser.Evaluate("document.querySelector('.post[data-id=\"p2\"] button.approve').click()");
    EXPECT_TRUE(gvtest::WaitUntil([news] { return news->ByID("p2")->Approval() == apApproved; }));

    // The operator takes the approved post: the on-air cell follows.
    news->SetNextItem(news->ByID("p3"));
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p3"), TTake()));
    EXPECT_TRUE(browser.WaitFor("[...document.querySelectorAll('.scene .onair')].some(e => "
                                "e.textContent.includes('Third, by Mallory'))"));
    EXPECT_TRUE(browser.WaitFor("document.querySelector('.post.onair') !== null"));

    if (const QByteArray folder = qgetenv("GV_SCREENS_DIR"); !folder.isEmpty()) {
        browser.Evaluate("select(orderedKeys()[1])");
        QFile shot(QString::fromLocal8Bit(folder) + "/moderation-page.png");
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        shot.write(browser.Screenshot());
    }
}
