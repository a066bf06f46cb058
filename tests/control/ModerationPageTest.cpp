// The moderation page in a real browser against the running program: posts arrive, the keys act,
// the rundown's items follow, and the on-air cell follows a take.
#include "tests/control/ControlTestSupport.h"
#include "tests/control/HeadlessBrowser.h"
#include "tests/control/RawHttpClient.h"

using namespace controltest;
using modtest::TPost;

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
    const QList<TAsRunEntry> decided = TAsRunLog::ReadDay(QDate::currentDate());
    ASSERT_FALSE(decided.isEmpty());
    EXPECT_EQ(decided.last().TakenBy, "control API 127.0.0.1, moderation page");

    // The operator takes the approved post: the on-air cell follows.
    news->SetNextItem(news->ByID("p3"));
    ASSERT_TRUE(news->PlayAndCueNext(news->ByID("p3"), TTake()));
    EXPECT_TRUE(browser.WaitFor("[...document.querySelectorAll('.scene .onair')].some(e => "
                                "e.textContent.includes('Third, by Mallory'))"));
    EXPECT_TRUE(browser.WaitFor("document.querySelector('.post.onair') !== null"));
}

TEST_F(ModerationPage, TheTokenIsAskedForOnlyWhenTheServerNeedsOneAndAWrongOneIsSaidToBeWrong)
{
    THeadlessBrowser browser(1280, 800);
    ASSERT_TRUE(browser.Ready()) << "chromium did not start";
    const auto enter = [&browser](const QByteArray& Token) {
        browser.Evaluate(QStringLiteral("document.getElementById('token').value = '%1';"
                                        "document.getElementById('login').requestSubmit()")
                             .arg(QString::fromLatin1(Token)));
    };
    browser.Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(Port()));
    ASSERT_TRUE(browser.WaitFor("!document.getElementById('login').hidden"));
    EXPECT_TRUE(
        browser.WaitFor("document.getElementById('message').textContent.includes('Enter the access token')"));

    enter("guess");
    EXPECT_TRUE(browser.WaitFor("document.getElementById('message').textContent.includes('was wrong')"));
    EXPECT_FALSE(browser.Evaluate("document.getElementById('login').hidden").toBool());
    EXPECT_EQ(browser.Evaluate("sessionStorage.getItem('gvTallisToken')").toString(), "")
        << "a refused token is not tried again at the next load";

    enter(Token);
    ASSERT_TRUE(browser.WaitFor("document.getElementById('connection').textContent === 'live'"));
    EXPECT_TRUE(browser.Evaluate("document.getElementById('login').hidden").toBool());

    // Without a token set the server serves this computer, and the page asks for nothing.
    Control.reset();
    TControlApiSettings open;
    open.Enabled = true;
    open.Port = 0;
    Control = std::make_unique<TControlServer>(*Host, Moderation.get());
    QString error;
    ASSERT_TRUE(Control->Start(open, error)) << error.toStdString();
    browser.Navigate(QStringLiteral("http://127.0.0.1:%1/").arg(Port()));
    ASSERT_TRUE(browser.WaitFor("document.getElementById('connection').textContent === 'live'"));
    EXPECT_TRUE(browser.Evaluate("document.getElementById('login').hidden").toBool());
    EXPECT_EQ(browser.Evaluate("document.getElementById('message').textContent").toString(), "");
}

// Twelve pending posts of which the newest, p12, is approved.
class ModerationWork : public ModerationPage {
protected:
    void SetUp() override
    {
        ModerationPage::SetUp();
        News = MakeFeedSource("News", "/news.json");
        News->Config().RequireApproval = true;
        for (int i = 12; i >= 1; --i)
            Posts << TPost { QStringLiteral("p%1").arg(i), QStringLiteral("Author%1").arg(i),
                QStringLiteral("Post number %1, waiting for a decision").arg(i) };
        ASSERT_TRUE(Feed(*News, "/news.json", Posts));
        THttpClient client(Port());
        ASSERT_EQ(client.Send("POST", SourcePath(*News, "/items/p12/approve"), Token).Status, 200);
    }
    void Open(THeadlessBrowser& Browser)
    {
        ASSERT_TRUE(Browser.Ready()) << "chromium did not start";
        Browser.Navigate(
            QStringLiteral("http://127.0.0.1:%1/#token=%2").arg(Port()).arg(QString::fromLatin1(Token)));
        ASSERT_TRUE(Browser.WaitFor("document.querySelector('#sourceList input') !== null"));
        Browser.Evaluate("document.querySelector('#sourceList input').click()");
        ASSERT_TRUE(Browser.WaitFor("document.querySelectorAll('.post').length === 12"));
    }
    // Presses and releases the left button at X, Y of the viewport.
    static void Click(THeadlessBrowser& Browser, double X, double Y, const char* Type = nullptr)
    {
        for (const char* type : { "mousePressed", "mouseReleased" })
            if (!Type || qstrcmp(Type, type) == 0)
                Browser.Command("Input.dispatchMouseEvent",
                    { { "type", type }, { "x", X }, { "y", Y }, { "button", "left" }, { "clickCount", 1 } });
    }
    QString PostOrder(THeadlessBrowser& Browser)
    {
        return Browser.Evaluate("[...document.querySelectorAll('.post')].map(e => e.dataset.id).join(' ')")
            .toString();
    }

    TLiveDataSource* News = nullptr;
    QList<TPost> Posts;
};

TEST_F(ModerationWork, PendingPostsComeFirstNewestFirstAndTheSourceCountsThem)
{
    THeadlessBrowser browser(1280, 800);
    Open(browser);
    EXPECT_EQ(PostOrder(browser), "p11 p10 p9 p8 p7 p6 p5 p4 p3 p2 p1 p12");
    EXPECT_EQ(browser.Evaluate("document.querySelector('#sourceList .count').textContent").toString(), "11");

    // A new post goes to the top and is counted; a decision takes one off the count.
    Posts.prepend({ "p13", "Author13", "A new post" });
    ASSERT_TRUE(Feed(*News, "/news.json", Posts));
    ASSERT_TRUE(browser.WaitFor("document.querySelector('.post').dataset.id === 'p13'"));
    EXPECT_TRUE(browser.WaitFor("document.querySelector('#sourceList .count').textContent === '12'"));
    browser.Press("ArrowDown", "ArrowDown", 40);
    browser.Press("r", "KeyR", 82, "r");
    EXPECT_TRUE(gvtest::WaitUntil([this] { return News->ByID("p13")->Approval() == apRejected; }));
    EXPECT_TRUE(browser.WaitFor("document.querySelector('#sourceList .count').textContent === '11'"));
    EXPECT_TRUE(browser.WaitFor("document.querySelector('.post.selected').dataset.id === 'p11'"))
        << "on to the next pending post";
    EXPECT_EQ(PostOrder(browser), "p11 p10 p9 p8 p7 p6 p5 p4 p3 p2 p1 p13 p12");

    // Pending only: the decided posts leave the list and come back with the switch off, which a
    // reload keeps.
    browser.Evaluate("document.getElementById('pendingOnly').click()");
    EXPECT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 11"));
    EXPECT_EQ(browser.Evaluate("document.querySelector('.post.approved, .post.rejected')").toString(), "");
    browser.Evaluate("location.reload()");
    ASSERT_TRUE(browser.WaitFor("document.getElementById('connection').textContent === 'live'"));
    EXPECT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 11"));
    EXPECT_TRUE(browser.Evaluate("document.getElementById('pendingOnly').checked").toBool());
    browser.Evaluate("document.getElementById('pendingOnly').click()");
    EXPECT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 13"));

    if (const QByteArray folder = qgetenv("GV_SCREENS_DIR"); !folder.isEmpty()) {
        browser.Evaluate("select(orderedKeys()[0])");
        QFile shot(QString::fromLocal8Bit(folder) + "/control-moderation-page.png");
        ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
        shot.write(browser.Screenshot());
    }
}

TEST_F(ModerationWork, APostHalfBelowTheFoldOrMovedByANewPostTakesTheClick)
{
    // A tablet's narrow window: the page scrolls as a whole.
    THeadlessBrowser browser(800, 600);
    Open(browser);
    // The last post shows only its top 20 pixels at the bottom of the window.
    browser.Evaluate("const last = document.querySelector('.post:last-child');"
                     "window.scrollTo(0, last.getBoundingClientRect().top + scrollY - innerHeight + 20)");
    ASSERT_TRUE(browser.WaitFor(
        "(() => { const r = document.querySelector('.post:last-child')"
        ".getBoundingClientRect(); return r.top > innerHeight - 30 && r.top < innerHeight; })()"));
    const double x
        = browser
              .Evaluate("document.querySelector('.post:last-child .text').getBoundingClientRect().left + 20")
              .toDouble();
    const double y = browser.Evaluate("innerHeight - 8").toDouble();
    Click(browser, x, y);
    ASSERT_TRUE(browser.WaitFor("document.querySelector('.post.selected') !== null"));
    EXPECT_EQ(browser.Evaluate("document.querySelector('.post.selected').dataset.id").toString(), "p12");
    // Layout works in fractions of a pixel and scrolling in whole ones.
    EXPECT_TRUE(browser.WaitFor(
        "document.querySelector('.post.selected').getBoundingClientRect().bottom <= innerHeight + 1"))
        << "scrolled into view";

    // A post arrives between press and release: the press still selects the post under it.
    browser.Evaluate(
        "select(null); document.querySelector('.post[data-id=\"p5\"]').scrollIntoView({ block: 'center' })");
    const double top
        = browser
              .Evaluate("(() => { const r = document.querySelector('.post[data-id=\"p5\"] .text')"
                        ".getBoundingClientRect(); return r.top + r.height / 2; })()")
              .toDouble();
    Click(browser, x, top, "mousePressed");
    Posts.prepend({ "p13", "Author13", "A new post" });
    ASSERT_TRUE(Feed(*News, "/news.json", Posts));
    ASSERT_TRUE(browser.WaitFor("document.querySelectorAll('.post').length === 13"));
    Click(browser, x, top, "mouseReleased");
    EXPECT_TRUE(browser.WaitFor("document.querySelector('.post.selected') !== null"));
    EXPECT_EQ(browser.Evaluate("document.querySelector('.post.selected')?.dataset.id").toString(), "p5");
}
