#include "content/FeedFactories.h"
#include "content/TContentItem.h"
#include "content/TLiveDataSource.h"
#include "feeds/Twitter/TTwitterSource.h"
#include "feeds/Twitter/TfrmTwitterConfig.h"
#include "feeds/Twitter/TfrmTwitterSearch.h"
#include "foundation/TXMLUnicode.h"
#include "foundation/TXMLi.h"
#include "tests/feeds/TwitterTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace twittertest;

namespace {

const QByteArray Tweets = R"({"statuses":[
 {"id":1234567890123456789,"id_str":"1234567890123456789","text":"Goal by Zoë! http://t.co/abc now",
  "user":{"name":"Zoë Ann","screen_name":"zoe","location":"Oslo",
          "profile_image_url":"http://pbs.example/normal/p_normal.jpg"}},
 {"id_str":"2","text":"http://t.co/only","user":{"name":"Link","screen_name":"link"}},
 {"id_str":"3","text":"RT @zoe: Goal","retweeted_status":{"id_str":"1234567890123456789"},
  "user":{"name":"Fan","screen_name":"fan","location":null,"profile_image_url":"http://pbs.example/fan_NORMAL.png"}},
 {"id_str":"4","user":{"name":"No text"}}
]})";

// A Twitter plug-in made by its factory, hosted by a real live data source, talking to the
// local service.
struct TSource {
    // A source of its own folder, or (false) one in the folder already set up, as after a restart.
    explicit TSource(bool OwnFolder = true)
        : TSource(OwnFolder ? std::make_unique<gvtest::TempAppFolder>() : nullptr)
    {
    }
    std::unique_ptr<gvtest::TempAppFolder> Folder;
    TwitterService Service;
    TLiveDataSource Data { gsHost()->DataSourceManager() };
    TTwitterSource* Plugin = nullptr;
    int Answers = 0;

    explicit TSource(std::unique_ptr<gvtest::TempAppFolder> OwnFolder)
        : Folder(std::move(OwnFolder))
    {
        TInterfacePtr<IDataSourceFactory> factory = CreateFeedFactories().at(2);
        factory->CreateDataSource(Data.Source);
        Data.Factory = factory;
        Data.SetFourCC(factory->GetUID());
        Plugin = dynamic_cast<TTwitterSource*>(Data.Source.get());
        Data.Source->Init(&Data);
        TwitterCli& cli = Plugin->Twitter();
        cli.SetConsumerKey("CK");
        cli.SetConsumerSecret("CS");
        cli.SetApiBaseURL(Service.BaseUrl());
        cli.SetWebBaseURL(Service.BaseUrl() + "/web");
        // Count the answers behind the source's own handler.
        auto handler = cli.OnReqDone;
        cli.OnReqDone = [this, handler](TwitterCli* Sender) {
            handler(Sender);
            ++Answers;
        };
        cli.SetStoredLogin("AT", "AS");
        Plugin->Config().SetQuery("goal");
        Plugin->Config().SetMaxResults(15);
    }
    ~TSource()
    {
        if (QMessageBox* box = Plugin->ErrorBox())
            delete box;
    }
    bool Refresh()
    {
        const int before = Answers;
        Plugin->RefreshData();
        return gvtest::WaitUntil([&] { return Answers > before; });
    }
    QString Field(const QString& ID, const QString& Name)
    {
        TContentItem* item = Data.ByID(ID);
        return item ? item->GetFieldValue(Name) : QStringLiteral("<no item>");
    }
    QStringList Ids() const
    {
        QStringList ids;
        for (int i = 0; i < Data.Count(); ++i)
            ids << Data.ByIndex(i)->ID();
        ids.sort();
        return ids;
    }
    QByteArray SavedConfig()
    {
        TXMLUnicode xml;
        TXMLi wrapper(&xml);
        wrapper.CreateElement("plugin");
        Plugin->SaveToXML(&wrapper);
        wrapper.CloseElement();
        QByteArray text;
        xml.SaveToString(text);
        return text;
    }
};

// Loads a "plugin" element's text into the source.
void LoadConfig(TTwitterSource& Plugin, const QString& Text)
{
    TXMLUnicode xml;
    xml.LoadFromString(Text);
    xml.SetRoot();
    TXMLi wrapper(&xml);
    Plugin.LoadFromXML(&wrapper);
}

int VisibleMessageBoxes()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(widget) && widget->isVisible())
            ++count;
    return count;
}

} // namespace

// The data sources and rundowns of these tests need the process host.
using TwitterConfigDialog = gvtest::THostTest;
using TwitterSource = gvtest::THostTest;

TEST_F(TwitterSource, TheFactoryMakesTheTwitterPlugin)
{
    TSource s;
    ASSERT_NE(s.Plugin, nullptr);
    EXPECT_EQ(s.Data.Factory->GetUID(), FourCCToUID("TWIT"));
    EXPECT_EQ(s.Data.Factory->GetName(), "Twitter");
    EXPECT_EQ(s.Data.Factory->GetDescription(), "Twitter Source");
    EXPECT_TRUE(s.Data.SupportsMaxItems());
    EXPECT_EQ(s.Plugin->GetName(), "Twitter");
    QWidget* pane = s.Plugin->GetCustomPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->windowTitle(), "Twitter Search");
    EXPECT_EQ(s.Plugin->GetCustomPane(), pane);
    // A pane destroyed by whoever embedded it is never handed out again.
    delete pane;
    QWidget* fresh = s.Plugin->GetCustomPane();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(static_cast<TfrmTwitterSearch*>(fresh)->editQuery->text(), "goal");
}

TEST_F(TwitterSource, ASearchFillsTheDataSourceWithTheMappedFields)
{
    TSource s;
    s.Service.ServeSearch(Tweets, 200, 150, 180);
    s.Plugin->Config().SetExcludeRetweets(false);
    ASSERT_TRUE(s.Refresh());
    // The link-only tweet and the one without text are skipped.
    EXPECT_EQ(s.Ids(), (QStringList { "1234567890123456789", "3" }));
    const QString id = "1234567890123456789";
    EXPECT_EQ(s.Field(id, "text"), "Goal by Zoë! now");
    EXPECT_EQ(s.Field(id, "name"), "Zoë Ann");
    EXPECT_EQ(s.Field(id, "screenname"), "@zoe");
    EXPECT_EQ(s.Field(id, "location"), "Oslo");
    EXPECT_EQ(s.Field(id, "avatar"), "http://pbs.example/bigger/p_bigger.jpg");
    EXPECT_EQ(s.Field(id, "source"), "Twitter");
    TContentItem* item = s.Data.ByID(id);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetField("attachment"), nullptr);
    EXPECT_EQ(item->GetField("attachment")->Value(), "");
    EXPECT_EQ(item->GetField("attachment")->ValueType(), ftImage);
    EXPECT_EQ(item->GetField("avatar")->ValueType(), ftImage);
    // A null location reads as empty; "NORMAL" is not "normal".
    EXPECT_EQ(s.Field("3", "location"), "");
    EXPECT_EQ(s.Field("3", "avatar"), "http://pbs.example/fan_NORMAL.png");

    // The same tweets again, now stripped of non-ASCII data: merged by ID, content replaced.
    s.Plugin->Config().SetStripNonAscii(true);
    ASSERT_TRUE(s.Refresh());
    EXPECT_EQ(s.Data.Count(), 2);
    EXPECT_EQ(s.Field(id, "text"), "Goal by Zo! now");
    EXPECT_EQ(s.Field(id, "name"), "Zo Ann");
    EXPECT_EQ(s.Field(id, "location"), "Oslo");
}

TEST_F(TwitterSource, RetweetsAreExcludedBothInTheQueryAndInTheAnswer)
{
    for (const bool exclude : { true, false }) {
        TSource s;
        s.Service.ServeSearch(Tweets);
        s.Plugin->Config().SetExcludeRetweets(exclude);
        ASSERT_TRUE(s.Refresh());
        const QByteArray target = s.Service.Last(SearchPath).Target;
        EXPECT_EQ(target.contains("q=goal%20exclude%3Aretweets&"), exclude) << target.constData();
        EXPECT_EQ(s.Data.ByID("3") != nullptr, !exclude);
        EXPECT_NE(s.Data.ByID("1234567890123456789"), nullptr);
    }
}

TEST_F(TwitterSource, TheRefreshPeriodFollowsTheSearchesRemaining)
{
    TSource s;
    s.Plugin->SetAutoRefresh(true);
    EXPECT_EQ(s.Plugin->TimerPeriodMs(), 15000);
    const std::pair<int, int> cases[]
        = { { 99, 30000 }, { 120, 15000 }, { 49, 45000 }, { 100, 15000 }, { 50, 30000 }, { -1, 45000 } };
    for (const auto& [remaining, period] : cases) {
        s.Service.ServeSearch(R"({"statuses":[]})", 200, remaining, remaining < 0 ? -1 : 180);
        ASSERT_TRUE(s.Refresh());
        EXPECT_EQ(s.Plugin->Twitter().SearchLimitRemaining(), remaining);
        EXPECT_EQ(s.Plugin->TimerPeriodMs(), period) << remaining;
    }
    // Automatic refresh off: no timer, whatever the answer says.
    s.Plugin->SetAutoRefresh(false);
    s.Service.ServeSearch(R"({"statuses":[]})", 200, 10, 180);
    ASSERT_TRUE(s.Refresh());
    EXPECT_EQ(s.Plugin->TimerPeriodMs(), 0);
}

TEST_F(TwitterSource, ANonJsonAnswerAddsNothingButTheRateLimitIsStillShown)
{
    TSource s;
    auto* pane = static_cast<TfrmTwitterSearch*>(s.Plugin->GetCustomPane());
    s.Plugin->SetAutoRefresh(true);
    for (const QByteArray& body :
        { QByteArray("<html>Over capacity</html>"), QByteArray(R"({"errors":[]})") }) {
        s.Service.ServeSearch(body, 200, 30, 180);
        ASSERT_TRUE(s.Refresh());
        EXPECT_EQ(s.Data.Count(), 0);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !pane->groupRateLimit->isHidden(); }));
        EXPECT_EQ(pane->lblRateLimitRemaining->text(), "30");
        EXPECT_EQ(pane->lblRateLimitTotal->text(), "180");
        EXPECT_EQ(s.Plugin->TimerPeriodMs(), 45000);
        EXPECT_EQ(s.Plugin->ErrorBox(), nullptr);
        pane->groupRateLimit->hide();
    }
}

TEST_F(TwitterSource, FailuresShareOneMessageBoxShowingTheNewestText)
{
    TSource s;
    const int before = VisibleMessageBoxes();
    s.Service.ServeSearch(R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})", 401);
    ASSERT_TRUE(s.Refresh());
    QMessageBox* box = s.Plugin->ErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(box->text(), R"({"errors":[{"code":89,"message":"Invalid or expired token."}]})");

    s.Service.ServeSearch("Rate limit exceeded", 429);
    ASSERT_TRUE(s.Refresh());
    EXPECT_EQ(s.Plugin->ErrorBox(), box);
    EXPECT_EQ(box->text(), "Rate limit exceeded");
    EXPECT_EQ(VisibleMessageBoxes(), before + 1);

    // Once the operator closed it, the next failure opens a box again.
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return s.Plugin->ErrorBox() == nullptr; }));
    s.Plugin->Twitter().SetConsumerKey("");
    s.Plugin->RefreshData();
    ASSERT_NE(s.Plugin->ErrorBox(), nullptr);
    EXPECT_TRUE(s.Plugin->ErrorBox()->text().contains("key and secret"));
}

// The application's key and secret entered in "Configure > Accounts" reach sources made before,
// at their next request; without them the failure says where to enter them.
TEST_F(TwitterSource, RequestsFollowTheApplicationKeysOfTheConfiguration)
{
    TSource s;
    s.Service.ServeSearch(R"({"statuses":[]})");
    gsHost()->Config()->SetTwitterConsumerKey("");
    gsHost()->Config()->SetTwitterConsumerSecret("");
    s.Plugin->Twitter().SetConsumerKey("");
    s.Plugin->RefreshData();
    ASSERT_NE(s.Plugin->ErrorBox(), nullptr);
    EXPECT_TRUE(s.Plugin->ErrorBox()->text().endsWith(
        "The Twitter application key and secret are not set: enter them under File > Configure... > "
        "Accounts."))
        << s.Plugin->ErrorBox()->text().toStdString();

    gsHost()->Config()->SetTwitterConsumerKey("new-key");
    gsHost()->Config()->SetTwitterConsumerSecret("new-secret");
    ASSERT_TRUE(s.Refresh());
    const QMap<QString, QString> oauth
        = AuthorizationParams(s.Service.Last(SearchPath).Headers.value("authorization"));
    EXPECT_EQ(oauth.value("oauth_consumer_key"), "new-key");
    EXPECT_EQ(s.Plugin->Twitter().ConsumerSecret(), "new-secret");
}

TEST_F(TwitterSource, ABlankQueryNeitherSearchesNorClears)
{
    TSource s;
    s.Service.ServeSearch(Tweets);
    s.Plugin->Config().SetExcludeRetweets(false);
    ASSERT_TRUE(s.Refresh());
    ASSERT_EQ(s.Data.Count(), 2);

    s.Plugin->Config().SetQuery("   ");
    s.Plugin->Config().SetClearItems(true);
    s.Plugin->RefreshData();
    gvtest::SpinFor(100);
    EXPECT_EQ(s.Data.Count(), 2);
    EXPECT_EQ(s.Service.Server.RequestCount(SearchPath), 1);
}

TEST_F(TwitterSource, ClearingHappensEvenWhenTheSearchIsDroppedForABusyClient)
{
    TSource s;
    s.Service.ServeSearch(Tweets);
    s.Plugin->Config().SetExcludeRetweets(false);
    ASSERT_TRUE(s.Refresh());
    ASSERT_EQ(s.Data.Count(), 2);

    // A search held by the service keeps the client busy: the next refresh still clears.
    s.Service.ServeSearch(Tweets, 200, -1, -1, true);
    s.Plugin->Config().SetQuery("goal");
    s.Plugin->Config().SetClearItems(false);
    s.Plugin->RefreshData();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return s.Service.Server.RequestCount(SearchPath) == 2; }));
    s.Plugin->Config().SetClearItems(true);
    s.Plugin->RefreshData();
    EXPECT_EQ(s.Data.Count(), 0);
    s.Service.Server.ReleaseHeld();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return s.Answers == 2; }));
    gvtest::SpinFor(200);
    EXPECT_EQ(s.Service.Server.RequestCount(SearchPath), 2);
    EXPECT_EQ(s.Answers, 2);
}

TEST_F(TwitterSource, TheConfigElementKeepsTheTokenButNotItsSecret)
{
    TSource s;
    TTwitterConfig& config = s.Plugin->Config();
    config.SetToken("AT-1");
    config.SetSecret("very-secret");
    config.SetQuery("café & co");
    config.SetClearItems(true);
    config.SetResultMode(tsmPopular);
    config.SetLanguage("");
    config.SetMaxResults(40);
    const QByteArray saved = s.SavedConfig();
    EXPECT_FALSE(saved.contains("very-secret")) << saved.constData();
    EXPECT_FALSE(saved.contains("<key>")) << saved.constData();
    const QStringList order { "<token>AT-1</token>", "<striphttp>1</striphttp>",
        "<stripnonascii>0</stripnonascii>", "<q>café &amp; co</q>", "<clear>1</clear>",
        "<exretweets>0</exretweets>", "<mode>2</mode>", "<maxresults>40</maxresults>", "<lang" };
    qsizetype at = saved.indexOf("<config>");
    for (const QString& element : order) {
        const qsizetype next = saved.indexOf(element.toUtf8(), at);
        EXPECT_GT(next, at) << element.toStdString() << "\n" << saved.constData();
        at = next;
    }
    // No credential store answers in tests: the secret is in the file beside Sources.xml.
    const QString file = s.Folder->FilePath("TwitterSecrets.json");
    EXPECT_TRUE(s.Folder->ReadFile("TwitterSecrets.json").contains("very-secret"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A second source under the same GUID reads it all back and signs its searches with the pair.
    TSource t(false);
    t.Data.SetGUID(s.Data.GUID());
    LoadConfig(*t.Plugin, QString::fromUtf8(saved));
    EXPECT_EQ(t.Plugin->Config().Token(), "AT-1");
    EXPECT_EQ(t.Plugin->Config().Secret(), "very-secret");
    EXPECT_EQ(t.Plugin->Config().Query(), "café & co");
    EXPECT_EQ(t.Plugin->Config().ResultMode(), tsmPopular);
    EXPECT_EQ(t.Plugin->Config().Language(), "");
    EXPECT_EQ(t.Plugin->Config().MaxResults(), 40);
    ASSERT_TRUE(t.Refresh());
    const auto p = AuthorizationParams(t.Service.Last(SearchPath).Headers.value("authorization"));
    EXPECT_EQ(p["oauth_token"], "AT-1");
    EXPECT_EQ(p["oauth_signature"], OAuthSignature(t.Plugin->Twitter().SignBase(), "CS", "very-secret"));
}

TEST_F(TwitterSource, AStoredConfigTakesItsDefaultsAndALegacySecretMovesOut)
{
    TSource s;
    LoadConfig(
        *s.Plugin, "<plugin><config><token>T</token><key>legacy-secret</key><q>x</q></config></plugin>");
    const TTwitterConfig& config = s.Plugin->Config();
    EXPECT_EQ(config.Secret(), "legacy-secret");
    EXPECT_EQ(config.MaxResults(), 15);
    EXPECT_EQ(config.Language(), "en");
    EXPECT_TRUE(config.ExcludeRetweets());
    EXPECT_TRUE(config.StripHttp());
    EXPECT_TRUE(config.StripNonAscii());
    EXPECT_FALSE(config.ClearItems());
    EXPECT_EQ(config.ResultMode(), tsmMixed);
    EXPECT_EQ(s.Plugin->Twitter().AccessToken(), "T");
    EXPECT_EQ(s.Plugin->Twitter().OAuthTokenSecret(), "legacy-secret");

    const QByteArray saved = s.SavedConfig();
    EXPECT_FALSE(saved.contains("legacy-secret")) << saved.constData();
    EXPECT_EQ(s.Plugin->SecretStore().Read(s.Plugin->SecretKey()), "legacy-secret");

    // No "config" element at all, and an out-of-range mode.
    TSource t;
    LoadConfig(*t.Plugin, "<plugin/>");
    EXPECT_EQ(t.Plugin->Config().MaxResults(), 15);
    EXPECT_EQ(t.Plugin->Config().Language(), "en");
    EXPECT_TRUE(t.Plugin->Config().Token().isEmpty());
    LoadConfig(*t.Plugin, "<plugin><config><mode>7</mode></config></plugin>");
    EXPECT_EQ(t.Plugin->Config().ResultMode(), tsmMixed);
}

TEST_F(TwitterConfigDialog, PinLoginThroughTheDialogStaysAfterCancel)
{
    TSource s;
    s.Plugin->Twitter().SetStoredLogin("", "");
    bool acted = false;
    gvtest::WhenModal<QDialog>([&](QDialog* dialog) {
        auto* form = dynamic_cast<TfrmTwitterConfig*>(dialog);
        ASSERT_NE(form, nullptr);
        acted = true;
        EXPECT_EQ(form->windowTitle(), "Twitter Configuration");
        EXPECT_EQ(form->lblStatus->text(), "Generate a PIN Code");
        EXPECT_EQ(form->lblStatus->palette().color(QPalette::WindowText), QColor(Qt::white));
        EXPECT_FALSE(form->btnVerify->isEnabled());
        EXPECT_FALSE(form->editPIN->isEnabled());
        EXPECT_TRUE(form->lblURL->isHidden());
        form->btnGeneratePIN->click();
        ASSERT_TRUE(gvtest::WaitUntil([&] { return !form->lblURL->isHidden(); }));
        EXPECT_TRUE(
            form->lblURL->text().contains(s.Service.BaseUrl() + "/web/oauth/authorize?oauth_token=RT123"));
        EXPECT_EQ(form->lblStatus->text(), "Visit the URL to retrieve the PIN Code");
        EXPECT_TRUE(form->btnVerify->isEnabled());
        EXPECT_EQ(form->editPIN->maxLength(), 10);
        form->editPIN->setText("9876543");
        form->btnVerify->click();
        ASSERT_TRUE(gvtest::WaitUntil([&] { return form->lblStatus->text() == "Authenticated"; }));
        EXPECT_EQ(form->lblStatus->palette().color(QPalette::WindowText), TfrmTwitterConfig::StatusOk());
        EXPECT_TRUE(form->lblURL->isHidden());
        form->btnCancel->click();
    });
    EXPECT_FALSE(s.Plugin->Configure());
    EXPECT_TRUE(acted);
    EXPECT_EQ(s.Plugin->ConfigDialog(), nullptr);
    EXPECT_EQ(s.Plugin->Config().Token(), "AT-789");
    EXPECT_EQ(s.Plugin->Config().Secret(), "AS012");
    EXPECT_TRUE(
        AuthorizationParams(s.Service.Last(AccessTokenPath).Headers.value("authorization"))["oauth_verifier"]
        == "9876543");
    ASSERT_TRUE(s.Refresh());
    const auto p = AuthorizationParams(s.Service.Last(SearchPath).Headers.value("authorization"));
    EXPECT_EQ(p["oauth_token"], "AT-789");
    EXPECT_EQ(p["oauth_signature"], OAuthSignature(s.Plugin->Twitter().SignBase(), "CS", "AS012"));

    // Reopened: already authenticated, in green; OK writes the options back.
    gvtest::WhenModal<QDialog>([&](QDialog* dialog) {
        auto* form = dynamic_cast<TfrmTwitterConfig*>(dialog);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->lblStatus->text(), "This data source is already authenticated.");
        EXPECT_EQ(form->lblStatus->palette().color(QPalette::WindowText), TfrmTwitterConfig::StatusOk());
        form->cbStripHttp->setChecked(false);
        form->cbStripNonAscii->setChecked(true);
        form->btnOK->click();
    });
    EXPECT_TRUE(s.Plugin->Configure());
    EXPECT_FALSE(s.Plugin->Config().StripHttp());
    EXPECT_TRUE(s.Plugin->Config().StripNonAscii());
}

TEST_F(TwitterConfigDialog, AFailedLoginStepIsShownInRedInTheDialog)
{
    TSource s;
    s.Service.ServeRequestToken("Desktop applications only support the oauth_callback value 'oob'", 401);
    const int boxes = VisibleMessageBoxes();
    gvtest::WhenModal<QDialog>([&](QDialog* dialog) {
        auto* form = dynamic_cast<TfrmTwitterConfig*>(dialog);
        ASSERT_NE(form, nullptr);
        form->btnGeneratePIN->click();
        ASSERT_TRUE(gvtest::WaitUntil([&] { return form->lblStatus->text().startsWith("Desktop"); }));
        EXPECT_EQ(form->lblStatus->palette().color(QPalette::WindowText), QColor(Qt::red));
        EXPECT_TRUE(form->lblURL->isHidden());
        EXPECT_EQ(VisibleMessageBoxes(), boxes);
        form->btnCancel->click();
    });
    EXPECT_FALSE(s.Plugin->Configure());
    EXPECT_EQ(s.Plugin->ErrorBox(), nullptr);
    EXPECT_TRUE(s.Plugin->Config().Token().isEmpty());
}
