/*
 * Checks the Twitter search form, both on its own and attached to a real source whose requests go
 * to a local service. Tests of widget behaviour build the form bare and read its public controls;
 * the others use TPanel, which connects data source, source and client before it takes the form
 * from the source. A click on the refresh button copies the controls into the source's config and
 * sends the search, so the request and the config are both compared. Rate limits reach the labels
 * through a posted event, which has to be delivered before they are read.
 */
#include "content/TLiveDataSource.h"
#include "feeds/Twitter/TTwitterSource.h"
#include "feeds/Twitter/TfrmTwitterSearch.h"
#include "tests/feeds/TwitterTestSupport.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace twittertest;

namespace {

// A panel over a real source that searches the local service.
struct TPanel {
    // Members are destroyed in reverse order, so the folder outlives the service and the data
    // source declared after it.
    gvtest::TempAppFolder Folder;
    TwitterService Service;
    TLiveDataSource Data { nullptr };
    // Data.Source holds this object from the constructor on; the raw pointer just gives access to
    // the concrete type and is not deleted here.
    TTwitterSource* Source = new TTwitterSource;
    TfrmTwitterSearch* Panel = nullptr;

    TPanel()
    {
        Data.Source = Source;
        Source->Init(&Data);
        Source->Twitter().SetConsumerKey("CK");
        Source->Twitter().SetConsumerSecret("CS");
        // The client points at the local service before the form exists, so a click on refresh
        // ends up there.
        Source->Twitter().SetApiBaseURL(Service.BaseUrl());
        Source->Twitter().SetStoredLogin("AT", "AS");
        Panel = static_cast<TfrmTwitterSearch*>(Source->GetCustomPane());
    }
    // Path and query of the newest search request, to be read once a request is known to have
    // arrived.
    QByteArray SearchTarget() { return Service.Last(SearchPath).Target; }
};

} // namespace

// The data sources and rundowns of these tests need the process host.
using TwitterSearchPanel = gvtest::THostTest;

TEST_F(TwitterSearchPanel, OffersTheLanguagesInTheirOrder)
{
    TfrmTwitterSearch panel;
    QComboBox* lang = panel.cbLang;
    // The positions checked below shift when an entry is added or removed before them, so the
    // length is pinned first.
    ASSERT_EQ(lang->count(), 187);
    EXPECT_TRUE(lang->isEditable());
    EXPECT_EQ(lang->currentText(), "English");
    EXPECT_EQ(lang->toolTip(), "Twitter will attempt to filter by language but results are not guaranteed");
    // Two entries stand ahead of the alphabetical run that starts with Abkhaz at 2, which is why
    // English is found at 1 and again at 42.
    const std::tuple<int, const char*, const char*> spots[] = { { 0, "Any Language", "" },
        { 1, "English", "en" }, { 2, "Abkhaz", "ab" }, { 3, "Afar", "aa" }, { 15, "Azerbaijani", "az" },
        { 42, "English", "en" }, { 55, "Guaraní", "gn" }, { 105, "Māori", "mi" },
        { 106, "Marathi (Marāṭhī)", "mr" }, { 150, "South Azerbaijani", "az" }, { 186, "Zulu", "zu" } };
    for (const auto& [index, name, code] : spots) {
        EXPECT_EQ(lang->itemText(index), QString::fromUtf8(name)) << index;
        EXPECT_EQ(lang->itemData(index).toString(), QString::fromUtf8(code)) << index;
    }
    QStringList codes;
    for (int i = 0; i < lang->count(); ++i)
        codes << lang->itemData(i).toString();
    // Codes are not unique: a search for "en" from the top meets index 1 before 42. The empty code
    // belongs to one entry alone.
    EXPECT_EQ(codes.count("en"), 2);
    EXPECT_EQ(codes.count("az"), 2);
    EXPECT_EQ(codes.count(""), 1);
    EXPECT_EQ(panel.windowTitle(), "Twitter Search");
    EXPECT_TRUE(panel.rbMixed->isChecked());
    EXPECT_EQ(panel.spinMaxResults->minimum(), 1);
    EXPECT_EQ(panel.spinMaxResults->maximum(), 100);
    // The form is not shown here, so isVisible would be false for any child; isHidden tells
    // whether the group itself was hidden.
    EXPECT_TRUE(panel.groupRateLimit->isHidden());
    EXPECT_EQ(panel.lblRateLimitRemaining->text(), "180");
    EXPECT_EQ(panel.lblRateLimitTotal->text(), "180");
}

TEST_F(TwitterSearchPanel, AChosenEntryGivesItsCodeAndTypedTextItsFirstTwoLetters)
{
    TfrmTwitterSearch panel;
    panel.show();
    const std::pair<QString, QString> chosen[]
        = { { "German", "de" }, { "Any Language", "" }, { "Greek (Modern)", "el" } };
    for (const auto& [name, code] : chosen) {
        panel.cbLang->setCurrentIndex(panel.cbLang->findText(name));
        EXPECT_EQ(panel.SelectedLanguage(), code) << name.toStdString();
    }
    // Text that names an entry gives that entry's code, so "German" yields "de" and not "ge".
    // "Deutsch" falls back to its first two letters in lower case, and a single letter is kept as
    // it is.
    const std::pair<QString, QString> typed[]
        = { { "Deutsch", "de" }, { "X", "x" }, { "", "" }, { "German", "de" } };
    for (const auto& [text, code] : typed) {
        panel.cbLang->lineEdit()->selectAll();
        QTest::keyClicks(panel.cbLang->lineEdit(), text);
        // Typing an empty string sends no key, so the selected text of the case before would stay
        // in the field.
        if (text.isEmpty())
            panel.cbLang->lineEdit()->clear();
        EXPECT_EQ(panel.SelectedLanguage(), code) << text.toStdString();
    }
}

TEST_F(TwitterSearchPanel, ShowsTheSourcesSettingsAndSearchesWithItsControls)
{
    TPanel p;
    TTwitterConfig& config = p.Source->Config();
    config.SetQuery("news");
    config.SetClearItems(true);
    config.SetExcludeRetweets(true);
    config.SetMaxResults(33);
    config.SetResultMode(tsmRecent);
    config.SetLanguage("fr");
    p.Panel->SetSource(p.Source);
    EXPECT_EQ(p.Panel->editQuery->text(), "news");
    EXPECT_TRUE(p.Panel->cbClearItems->isChecked());
    EXPECT_TRUE(p.Panel->cbExcludeRetweets->isChecked());
    EXPECT_EQ(p.Panel->spinMaxResults->value(), 33);
    EXPECT_TRUE(p.Panel->rbRecent->isChecked());
    EXPECT_EQ(p.Panel->cbLang->currentText(), "French");
    // An unknown code leaves the selection as it was.
    config.SetLanguage("zz");
    p.Panel->SetSource(p.Source);
    EXPECT_EQ(p.Panel->cbLang->currentText(), "French");

    p.Panel->show();
    p.Panel->editQuery->setText("café #news");
    p.Panel->rbPopular->setChecked(true);
    p.Panel->cbLang->lineEdit()->selectAll();
    QTest::keyClicks(p.Panel->cbLang->lineEdit(), "Deutsch");
    p.Panel->spinMaxResults->setValue(12);
    p.Panel->cbExcludeRetweets->setChecked(false);
    p.Panel->cbClearItems->setChecked(false);
    p.Panel->btnRefresh->click();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return p.Service.Server.RequestCount(SearchPath) == 1; }));
    // Parameters stand in alphabetical order and the query is percent-encoded as UTF-8: é becomes
    // %C3%A9, the space %20 and # %23. Retweets are allowed by now, so q carries no exclusion
    // term.
    EXPECT_EQ(p.SearchTarget(),
        "/1.1/search/tweets.json?count=12&lang=de&q=caf%C3%A9%20%23news&result_type=popular");
    EXPECT_EQ(config.Query(), "café #news");
    EXPECT_EQ(config.ResultMode(), tsmPopular);
    // The derived code is kept, not the typed word.
    EXPECT_EQ(config.Language(), "de");
    EXPECT_EQ(config.MaxResults(), 12);
    EXPECT_FALSE(config.ExcludeRetweets());
    EXPECT_FALSE(config.ClearItems());
}

TEST_F(TwitterSearchPanel, ABlankQueryIsRefusedWithAMessage)
{
    TPanel p;
    p.Panel->editQuery->setText("   ");
    QString shown;
    // Registered before the click, because the modal box holds up the click until it is closed;
    // pressing Ok here lets it return.
    gvtest::WhenModal<QMessageBox>([&](QMessageBox* box) {
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    p.Panel->btnRefresh->click();
    EXPECT_EQ(shown, "Please enter a valid search query.");
    // Events run for a moment, so that a request sent late would still be counted.
    gvtest::SpinFor(100);
    EXPECT_EQ(p.Service.Server.RequestCount(), 0);
    EXPECT_EQ(p.Source->Config().Query(), "");
}

TEST_F(TwitterSearchPanel, TheRateLimitIsShownThroughItsOwnEventInItsColours)
{
    TfrmTwitterSearch panel;
    struct TCase {
        int Total;
        int Remaining;
        bool Group;
        QColor Colour;
    };
    // Below 25 remaining is red, 25 to 49 yellow and 50 or more black, tested on both sides of
    // each edge. A total of 0 hides the group; -1 hides just the total label as long as the
    // remaining count is known.
    const TCase cases[] = { { 180, 24, true, Qt::red }, { 180, 25, true, Qt::yellow },
        { 180, 49, true, Qt::yellow }, { 180, 50, true, Qt::black }, { 180, 0, true, Qt::red },
        { 0, 0, false, Qt::red }, { -1, 5, true, Qt::red } };
    for (const TCase& t : cases) {
        panel.SetRateLimit(t.Total, t.Remaining);
        // Delivers this one event type to this one receiver, so no event loop has to run.
        QCoreApplication::sendPostedEvents(&panel, TfrmTwitterSearch::RateLimitMessage);
        EXPECT_EQ(!panel.groupRateLimit->isHidden(), t.Group) << t.Total << "/" << t.Remaining;
        EXPECT_EQ(panel.lblRateLimitRemaining->text(), QString::number(t.Remaining));
        EXPECT_EQ(panel.lblRateLimitRemaining->palette().color(QPalette::WindowText), t.Colour)
            << t.Remaining;
        // For a total of 0 the label's own state stays "not hidden", although the group around it
        // is.
        EXPECT_EQ(panel.lblRateLimitTotal->isHidden(), t.Total < 0);
    }
    // Neither counter known: the whole group goes, and so do both counters.
    panel.SetRateLimit(-1, -1);
    EXPECT_FALSE(panel.groupRateLimit->isHidden()); // shown only once the event is handled
    QCoreApplication::sendPostedEvents(&panel, TfrmTwitterSearch::RateLimitMessage);
    EXPECT_TRUE(panel.groupRateLimit->isHidden());
    EXPECT_TRUE(panel.lblRateLimitRemaining->isHidden());
    EXPECT_TRUE(panel.lblRateLimitTotal->isHidden());
}
