// The rundown shows each item's fit in its scene, the preview outlines what runs out of its box,
// and the setup panel holds the source's fit policies.
#include "content/TItemFit.h"
#include "content/gsEvents.h"
#include "engine/TFitService.h"
#include "engine/TfrmPreview.h"
#include "tests/support/DemoPosts.h"
#include "tests/ui/RundownTestSupport.h"
#include "ui/TfrmEditText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace gvtest;

class RundownFit : public RundownHostFixture {
protected:
    void SetUp() override
    {
        RundownHostFixture::SetUp();
        Service = std::make_unique<TFitService>(
            *Host->ItemGates(), Host->EngineLink(), Host->DataSourceManager(), Host->PlaylistManager());
        Posts = MakePlaylist("Show", LowerThird, {});
        Posts->Add(MakeItem("short", QStringLiteral("What a night at the harbour!")));
        Posts->Add(MakeItem("long", kLongPost));
        Posts->Add(MakeItem("emoji", kEmojiPost));
        Posts->Config().PlaybackEnabled = true;
        Rundown = std::make_unique<TfrmRundown>();
        Rundown->SetDataSource(Posts);
        Rundown->resize(1500, 900);
        Rundown->show();
        ASSERT_TRUE(WaitUntil([this] { return Rundown->List()->isVisible(); }));
    }
    void TearDown() override
    {
        Rundown.reset();
        Service.reset();
        RundownHostFixture::TearDown();
    }

    QModelIndex FitCell(const char* ID) const
    {
        return Rundown->Model()->IndexOf(Posts->ByID(QLatin1String(ID)), TRundownModel::colFit);
    }
    bool Checked() const
    {
        return WaitUntil([this] {
            for (int i = 0; i < Posts->Count(); ++i)
                if (!Service->IsCurrent(*Posts, *Posts->ByIndex(i)))
                    return false;
            return true;
        });
    }

    std::unique_ptr<TFitService> Service;
    TPlaylist* Posts = nullptr;
    std::unique_ptr<TfrmRundown> Rundown;
};

TEST_F(RundownFit, TheFitColumnMarksWhatDoesNotFitAndNamesTheProblemInItsHint)
{
    EXPECT_EQ(TRundownModel::ColumnCaption(TRundownModel::colFit), QStringLiteral("Fit"));
    ASSERT_TRUE(Checked());
    EXPECT_EQ(FitCell("short").data().toString(), QString());
    EXPECT_EQ(FitCell("short").data(Qt::ToolTipRole).toString(), QString());
    EXPECT_EQ(FitCell("long").data().toString(), QStringLiteral("\u26A0"));
    EXPECT_TRUE(FitCell("long")
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QRegularExpression("^text needs [5-9] lines, the box holds 4$")))
        << qPrintable(FitCell("long").data(Qt::ToolTipRole).toString());
    EXPECT_EQ(FitCell("emoji").data().toString(), QStringLiteral("\u26A0"));
    EXPECT_EQ(FitCell("emoji").data(Qt::ToolTipRole).toString(), QStringLiteral("no glyph for U+1F9D1"));

    // The mark is drawn in the cell, in red.
    const QRect cell = Rundown->List()->visualRect(FitCell("long"));
    const QImage shot = Rundown->List()->viewport()->grab(cell).toImage();
    bool red = false;
    for (int y = 0; y < shot.height() && !red; ++y)
        for (int x = 0; x < shot.width() && !red; ++x)
            red = qRed(shot.pixel(x, y)) > 150 && qGreen(shot.pixel(x, y)) < 90;
    EXPECT_TRUE(red);
}

TEST_F(RundownFit, ItemsAnEngineCannotMeasureReadUnknown)
{
    TItemFit unknown;
    TContentItem item;
    EXPECT_EQ(TRundownModel::FitText(item), QString());
    item.SetFit(std::make_shared<const TItemFit>(unknown));
    EXPECT_EQ(TRundownModel::FitText(item), QStringLiteral("unknown"));
    EXPECT_EQ(TRundownModel::FitHint(item), QString());
}

TEST_F(RundownFit, ThePreviewOutlinesTheOverflowingBoxInRed)
{
    ASSERT_TRUE(Checked());
    TfrmPreview* preview = Rundown->PreviewForm();
    SelectRows(*Rundown, { Rundown->Model()->RowOf(Posts->ByID("long")) });
    ASSERT_TRUE(
        WaitUntil([preview] { return !preview->Picture().isNull() && !preview->Outlines().isEmpty(); }));
    EXPECT_EQ(preview->Outlines(), QList<QRectF>({ QRectF(392, 844, 870, 138) }));

    const QImage shot = preview->PaintBox()->grab().toImage();
    const double scale = shot.width() / 1920.0;
    const QPoint leftEdge(int(392 * scale), int((844 + 69) * scale));
    const QColor edge = shot.pixelColor(leftEdge);
    EXPECT_GT(edge.red(), 200) << edge.name().toStdString();
    EXPECT_LT(edge.green(), 60) << edge.name().toStdString();

    // A post that fits has no outline.
    SelectRows(*Rundown, { Rundown->Model()->RowOf(Posts->ByID("short")) });
    ASSERT_TRUE(
        WaitUntil([preview] { return preview->Outlines().isEmpty() && !preview->Picture().isNull(); }));
}

TEST_F(RundownFit, TheSetupPanelStoresBothPoliciesAndTheItemsAreCheckedAgain)
{
    ASSERT_TRUE(Checked());
    auto* fitPolicy = Rundown->findChild<QComboBox*>("cbFitPolicy");
    auto* glyphPolicy = Rundown->findChild<QComboBox*>("cbGlyphPolicy");
    ASSERT_TRUE(fitPolicy && glyphPolicy);
    // A new source's defaults: nothing that does not fit airs by itself, nor a missing glyph.
    EXPECT_EQ(fitPolicy->currentText(), fitPolicy->itemText(fpSkipAutomatic));
    EXPECT_EQ(glyphPolicy->currentText(), glyphPolicy->itemText(gpRemoveAtTake));
    EXPECT_TRUE(Posts->ByID("emoji")->Fit()->RemoveMissingGlyphs);
    EXPECT_FALSE(Posts->IsCandidate(Posts->ByID("long")));
    fitPolicy->setCurrentIndex(fpAirAnyway);
    glyphPolicy->setCurrentIndex(gpKeep);
    EXPECT_EQ(fitPolicy->currentText(), QStringLiteral("air anyway"));
    EXPECT_EQ(glyphPolicy->currentText(), QStringLiteral("keep"));
    EXPECT_EQ(Posts->Config().FitPolicy, fpAirAnyway);
    EXPECT_EQ(Posts->Config().GlyphPolicy, gpKeep);
    ASSERT_TRUE(Checked());
    EXPECT_FALSE(Posts->ByID("emoji")->Fit()->RemoveMissingGlyphs);
    // The overflowing post is a candidate for autoplay again.
    EXPECT_TRUE(Posts->IsCandidate(Posts->ByID("long")));
}

TEST_F(RundownFit, DoubleClickingAPlaylistsWarningOpensEditTextInsteadOfPlaying)
{
    ASSERT_TRUE(Checked());
    bool opened = false;
    WhenModal<QDialog>([&opened](QDialog* Dialog) {
        opened = Dialog->windowTitle() == QStringLiteral("Edit Text");
        Dialog->reject();
    });
    const QModelIndex cell = FitCell("long");
    Rundown->List()->setCurrentIndex(cell);
    emit Rundown->List()->doubleClicked(cell);
    EXPECT_TRUE(opened);
    EXPECT_EQ(Posts->ByID("long")->PlayCount(), 0);
}

TEST_F(RundownFit, EditTextShowsTheFitAsTheOperatorTypesAndTheEditIsCheckedAgain)
{
    // The dialog keeps 200 characters: the roll's card is too small for them.
    Posts->SetStyle(Roll);
    ASSERT_TRUE(Checked());
    // The selection follows the cue: cue the post to edit.
    Posts->SetNextItem(Posts->ByID("long"));
    SpinFor(100);
    SelectRows(*Rundown, { Rundown->Model()->RowOf(Posts->ByID("long")) });
    QStringList shown;
    WhenModal<TfrmEditText>(
        [&shown](TfrmEditText* Dialog) {
            shown << Dialog->FitLabel()->text();
            Dialog->Memo()->setPlainText(QStringLiteral("Shorter now."));
            ASSERT_TRUE(WaitUntil([Dialog] { return Dialog->FitLabel()->text() == QStringLiteral("Fits"); }));
            shown << Dialog->FitLabel()->text();
            Dialog->OKButton()->click();
        },
        [](TfrmEditText* Dialog) {
            return Dialog->FitLabel()->text().startsWith(QStringLiteral("\u26A0 text needs"));
        });
    Rundown->findChild<QAction*>("actionEditText")->trigger();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(Posts->ByID("long")->GetFieldValue(fnText), QStringLiteral("Shorter now."));
    ASSERT_TRUE(Checked());
    EXPECT_EQ(FitCell("long").data().toString(), QString());
}

// Play on an item whose Fit mark is red asks once, naming the problem; No keeps it off air.
TEST_F(RundownFit, PlayOnAnItemThatDoesNotFitAsksOnceNamingTheProblem)
{
    ASSERT_TRUE(Checked());
    const struct {
        const char* ID;
        const char* Question;
    } cases[] = {
        { "long",
            "^This item does not fit LowerThird: the text needs [5-9] lines, the box holds 4\\. Play "
            "anyway\\?$" },
        { "emoji", "^This item does not fit LowerThird: no glyph for U\\+1F9D1\\. Play anyway\\?$" },
    };
    for (const auto& test : cases) {
        TContentItem* item = Posts->ByID(QLatin1String(test.ID));
        SelectRows(*Rundown, { Rundown->Model()->RowOf(item) });
        auto answer = Answer(QMessageBox::No);
        Rundown->findChild<QAction*>("actionPlay")->trigger();
        EXPECT_TRUE(answer->Text.contains(QRegularExpression(QLatin1String(test.Question))))
            << answer->Text.toStdString();
        EXPECT_EQ(item->PlayCount(), 0) << test.ID;

        SelectRows(*Rundown, { Rundown->Model()->RowOf(item) });
        answer = Answer(QMessageBox::Yes);
        Rundown->findChild<QAction*>("actionPlay")->trigger();
        EXPECT_TRUE(answer->Asked);
        EXPECT_EQ(item->Status(), csOnAir) << test.ID;
    }
    // What fits plays without a question.
    SelectRows(*Rundown, { Rundown->Model()->RowOf(Posts->ByID("short")) });
    Rundown->findChild<QAction*>("actionPlay")->trigger();
    EXPECT_EQ(Posts->ByID("short")->Status(), csOnAir);
}
