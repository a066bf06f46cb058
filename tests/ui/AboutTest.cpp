/*
 * Drives the real about box and the main window's Help menu, and compares what they show with the
 * build's version macros, the folder of a temporary home and the licence text. Each test makes its
 * application folder first, so the forms built after it find their paths there. A recorder takes
 * the place of the desktop while a button is clicked, and the answer to a dialog is set up before
 * the menu entry that opens it is triggered.
 */
#include "foundation/AppFolder.h"
#include "foundation/gvVersion.h"
#include "tests/support/ModalDriver.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/TfrmAbout.h"
#include "ui/TfrmMain.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Takes the URLs the desktop would open, while it lives.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit TUrlRecorder(const QString& Scheme)
        : FScheme(Scheme)
    {
        // Qt calls the slot by this name, so Open has to stay a slot that takes one QUrl.
        QDesktopServices::setUrlHandler(Scheme, this, "Open");
    }
    // The handler table is process-wide: taking the scheme out again gives file URLs back to the
    // desktop for later tests.
    ~TUrlRecorder() override { QDesktopServices::unsetUrlHandler(FScheme); }
    QList<QUrl> Urls;

public slots:
    void Open(const QUrl& Url) { Urls << Url; }

private:
    QString FScheme;
};

// The search covers the whole tree below Parent, nested labels included, and matches any part of
// the text, case-sensitively.
bool AnyLabelContains(const QWidget& Parent, const QString& Text)
{
    for (const QLabel* label : Parent.findChildren<QLabel*>())
        if (label->text().contains(Text))
            return true;
    return false;
}

} // namespace

TEST(About, ShowsVersionQtFolderAndTheShippedLicences)
{
    gvtest::TempAppFolder home;
    TfrmAbout about;
    EXPECT_EQ(about.VersionLabel()->text(), QStringLiteral("v") + VersionText());
    EXPECT_TRUE(AnyLabelContains(about, QStringLiteral(GV_VERSION_TEXT))); // the build: all four numbers
    EXPECT_TRUE(AnyLabelContains(about, QString::fromLatin1(qVersion())));
    EXPECT_EQ(about.FolderLabel()->text(), home.Path());
    // The package's copyright file, whole.
    const QString licences = about.Licences()->toPlainText();
    EXPECT_TRUE(licences.startsWith(QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/")));
    for (const char* licence : { "LGPL-3.0-only", "BSD-3-Clause", "curl", "Zlib", "License: proprietary" })
        EXPECT_TRUE(licences.contains(QLatin1String(licence))) << licence;
}

TEST(About, OpenFolderHandsTheApplicationFolderToTheDesktop)
{
    gvtest::TempAppFolder home;
    TUrlRecorder desktop(QStringLiteral("file"));
    TfrmAbout about;
    about.show();
    QTest::mouseClick(about.OpenFolderButton(), Qt::LeftButton);
    // Comparing the whole list also shows that one click opens exactly one URL.
    EXPECT_EQ(desktop.Urls, QList<QUrl> { QUrl::fromLocalFile(home.Path()) });
}

TEST(About, HelpMenuOpensAbout)
{
    gvtest::THostFolder folder;
    TfrmMain main;
    QAction* entry = nullptr;
    for (QAction* menu : main.menuBar()->actions())
        if (menu->text() == QStringLiteral("&Help"))
            for (QAction* action : menu->menu()->actions())
                if (action->text() == QStringLiteral("&About..."))
                    entry = action;
    ASSERT_NE(entry, nullptr);
    bool shown = false;
    // The handler closes the dialog with reject(), so trigger() below can return; if no dialog
    // comes up, shown stays false.
    gvtest::WhenModal<TfrmAbout>([&](TfrmAbout* About) {
        shown = About->parent() == &main;
        About->reject();
    });
    entry->trigger();
    EXPECT_TRUE(shown);
}

#include "AboutTest.moc"
