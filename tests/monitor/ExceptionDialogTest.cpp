/*
 * Throws exceptions in the main loop and in worker threads and checks the report dialog, the error
 * log and the program log that result. The dialog is modal, so raising in the main loop blocks
 * until it closes: a test first registers a driver with WhenModal, then throws, and the driver
 * inspects and closes the dialog in the meantime. What is checked afterwards is copied into locals
 * of the test. The fixture installs the reporter around each of its tests and gives each a
 * temporary folder of its own.
 */
#include "foundation/TmkLogFile.h"
#include "foundation/TmkThread.h"
#include "monitor/ExceptionReport.h"
#include "monitor/ExceptionReporter.h"
#include "monitor/TExceptionDialog.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/WaitUntil.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdexcept>
#include <thread>

// Exported and not inlined, so the report's stack can name it.
[[gnu::noinline]] void FailOpeningPlaylist()
{
    // The message has no full stop, so the tests can see the dialog add one.
    throw std::runtime_error("Cannot open Playlists.xml");
}

namespace {

using gvtest::WhenModal;

// What TExceptionApplication::notify does with an exception that escaped an event handler.
void RaiseInMainLoop(const std::function<void()>& Thrower)
{
    // Throwing and catching here gives std::current_exception() a live exception to hand over. A
    // true result means the handler took it.
    try {
        Thrower();
    } catch (...) {
        EXPECT_TRUE(HandleMainLoopException(nullptr, std::current_exception()));
    }
}

// Given to WhenModal as the condition to wait for, so that a driver doesn't read a half-built
// report.
bool Complete(TExceptionDialog* Dialog)
{
    return Dialog->ReportComplete();
}

template <class T> T* Child(QWidget* Parent, const char* Name)
{
    T* child = Parent->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
}

QStringList RightTrimmedLines(const QString& Text)
{
    // The pair CR LF comes first in the pattern; otherwise each such break would count twice and
    // add an empty line.
    QStringList lines = Text.split(QRegularExpression("\r\n|\r|\n"));
    for (QString& line : lines)
        line.remove(QRegularExpression("\\s+$"));
    return lines;
}

class ExceptionDialogTest : public ::testing::Test {
protected:
    void SetUp() override { InstallExceptionReporter(); }
    void TearDown() override { RemoveExceptionReporter(); }

    QString ErrorLog() const { return QString::fromUtf8(FFolder.ReadFile("test_monitor_error.log")); }

    gvtest::TempAppFolder FFolder;
};

} // namespace

TEST_F(ExceptionDialogTest, ReportShowsTheExceptionAndReachesTheErrorLogAndTheProgramLog)
{
    ASSERT_TRUE(InitLog(FFolder.FilePath("logs/"), "Test", "v1", lrNone, 0, 0, false));
    QWidget window;
    window.setObjectName("frmMain");
    auto* edit = new QLineEdit(&window);
    edit->setObjectName("editQuery");
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    // The controls section starts from the focused widget, so the exception may be raised only
    // once the edit really has the focus; activation can take a few turns of the event loop.
    ASSERT_TRUE(gvtest::WaitUntil([&] { return QApplication::focusWidget() == edit; }));

    QString report;
    QStringList details;
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            EXPECT_EQ(TExceptionDialog::Current(), dialog);
            EXPECT_EQ(dialog->windowTitle(), QGuiApplication::applicationDisplayName() + " - Exception");
            EXPECT_EQ(
                Child<QLabel>(dialog, "lblExceptionClass")->text(), "Exception class: std::runtime_error");
            EXPECT_EQ(
                Child<QPlainTextEdit>(dialog, "TextLabel")->toPlainText(), "Cannot open Playlists.xml.");
            details = dialog->Details();
            report = dialog->ReportAsText();
            QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        },
        Complete);
    RaiseInMainLoop(FailOpeningPlaylist);
    EXPECT_EQ(TExceptionDialog::Current(), nullptr);

    // The sections in order.
    ASSERT_GT(details.size(), 12);
    // Entry 0 is the class, 1 the address, 2 a separator, 3 to 6 the system section with its own
    // separator, and 7 the heading of the modules.
    EXPECT_EQ(details[0], "Exception class: std::runtime_error");
    EXPECT_TRUE(QRegularExpression("^Exception address: [0-9A-F]{16}$").match(details[1]).hasMatch());
    EXPECT_NE(details[1], "Exception address: 0000000000000000");
    EXPECT_EQ(details[2], SeparatorLine());
    EXPECT_TRUE(details[3].startsWith("System   : "));
    EXPECT_TRUE(details[4].startsWith("Processor: "));
    EXPECT_TRUE(details[5].startsWith("Display  : "));
    EXPECT_EQ(details[7], "List of loaded modules:");
    const qsizetype marker = details.indexOf(BinaryStackdumpMarker);
    ASSERT_GT(marker, 7);
    EXPECT_EQ(details.back(), ReportEndMarker);
    QStringList decoded;
    // The lines between the marker and the end marker are Base64. The last line stays plain, which
    // is why the loop stops before it.
    for (qsizetype i = marker + 1; i + 1 < details.size(); ++i)
        decoded << QString::fromUtf8(QByteArray::fromBase64(details[i].toLatin1()));
    ASSERT_FALSE(decoded.isEmpty());
    EXPECT_TRUE(decoded.front().startsWith("Stack list, generated "));
    // Entry 0 is the heading, so entry 1 is the first frame, the function that threw.
    EXPECT_TRUE(decoded[1].contains("FailOpeningPlaylist")) << decoded[1].toStdString();
    const qsizetype controls = decoded.indexOf("Active Controls hierarchy:");
    ASSERT_GT(controls, 0);
    EXPECT_EQ(
        decoded.mid(controls + 1, 2), QStringList({ "QLineEdit \"editQuery\"", "QWidget \"frmMain\"" }));
    EXPECT_EQ(report, "Cannot open Playlists.xml.\r\n\r\n" + details.join("\r\n"));

    // The error log holds the stamp block and then the report.
    const QStringList logged = RightTrimmedLines(ErrorLog());
    ASSERT_GT(logged.size(), 4);
    // The stamp block takes entries 0 to 2, and the file ends in a line break, which leaves one
    // empty string at the end of the split. A report of 20 lines thus gives 24 entries, of which 3
    // to 22 are compared.
    EXPECT_EQ(logged[0], QString(100, '='));
    EXPECT_EQ(logged[2], QString(100, '='));
    EXPECT_EQ(logged.mid(3, logged.size() - 4), RightTrimmedLines(report));
    EXPECT_EQ(logged.back(), "");

    // The program log holds the report as one message with its lines.
    ShutdownLog();
    const QString programLog = QString::fromUtf8(FFolder.ReadFile("logs/Test.log"));
    EXPECT_TRUE(programLog.contains(": Exception\r\n[OBJECT START]\r\n" + details.join("\r\n") + "\r\n"))
        << programLog.toStdString();

    // A second report is parted from the first by an empty line.
    WhenModal<TExceptionDialog>([](TExceptionDialog* dialog) { dialog->reject(); }, Complete);
    RaiseInMainLoop([] { throw std::logic_error("second"); });
    const QStringList both = RightTrimmedLines(ErrorLog());
    const qsizetype second = both.indexOf("Exception class: std::logic_error");
    ASSERT_GT(second, 4);
    // Counting back from the class line come an empty line, the message, a rule, the stamp,
    // another rule and, six back, the empty line that parts the reports.
    EXPECT_EQ(both.mid(second - 6, 2), QStringList({ "", QString(100, '=') }));
}

TEST_F(ExceptionDialogTest, MessageRulesAndItsScrollBar)
{
    QStringList manyLines;
    for (int i = 0; i < 30; ++i)
        manyLines << QString("line %1").arg(i);
    const struct {
        QString Message, Shown;
        bool ScrollBar;
    } cases[] = {
        { "Access denied", "Access denied.", false },
        { "Access denied.", "Access denied.", false },
        { manyLines.join('\n'), manyLines.join('\n') + ".", true },
    };
    for (const auto& c : cases) {
        WhenModal<TExceptionDialog>(
            [&](TExceptionDialog* dialog) {
                auto* text = Child<QPlainTextEdit>(dialog, "TextLabel");
                EXPECT_EQ(text->toPlainText(), c.Shown);
                EXPECT_EQ(text->verticalScrollBarPolicy(),
                    c.ScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff)
                    << c.Message.left(20).toStdString();
                // The text widget hands its lines back parted by a lone line feed, while the
                // report uses CR LF, so a copy of the expected text is converted.
                EXPECT_TRUE(
                    dialog->ReportAsText().startsWith(QString(c.Shown).replace("\n", "\r\n") + "\r\n\r\n"));
                dialog->accept();
            },
            Complete);
        RaiseInMainLoop([&] { throw std::runtime_error(c.Message.toStdString()); });
    }
}

TEST_F(ExceptionDialogTest, DetailsToggleTwiceRestoresHeightAndCaption)
{
    WhenModal<TExceptionDialog>(
        [](TExceptionDialog* dialog) {
            auto* details = Child<QPushButton>(dialog, "btnDetails");
            auto* memo = Child<QPlainTextEdit>(dialog, "DetailsMemo");
            const int collapsed = dialog->height();
            EXPECT_EQ(details->text(), "&Details >>");
            EXPECT_FALSE(dialog->DetailsVisible());
            EXPECT_FALSE(memo->isEnabled());
            // Equal limits fix the height while the details are hidden; opening them must lift the
            // maximum, or the dialog couldn't grow to 310.
            EXPECT_EQ(dialog->minimumHeight(), collapsed);
            EXPECT_EQ(dialog->maximumHeight(), collapsed);

            QTest::mouseClick(details, Qt::LeftButton);
            EXPECT_TRUE(dialog->DetailsVisible());
            EXPECT_EQ(details->text(), "<< &Details");
            EXPECT_TRUE(gvtest::WaitUntil([&] { return dialog->height() == 310; }));
            EXPECT_TRUE(memo->isEnabled());
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. At a height of
            // 310 the memo's last row is 306, which leaves 3 rows below it.
            EXPECT_EQ(memo->geometry().bottom() + 1, dialog->height() - 3);
            EXPECT_EQ(dialog->minimumHeight(), collapsed + 100);

            // A height the user chose for the full report comes back with the next showing.
            dialog->resize(dialog->width(), 400);
            EXPECT_TRUE(gvtest::WaitUntil([&] { return dialog->height() == 400; }));
            QTest::mouseClick(details, Qt::LeftButton);
            EXPECT_EQ(details->text(), "&Details >>");
            EXPECT_TRUE(gvtest::WaitUntil([&] { return dialog->height() == collapsed; }));
            QTest::mouseClick(details, Qt::LeftButton);
            // Back to 400 and not to the first height of 310: the height set before hiding was
            // kept.
            EXPECT_TRUE(gvtest::WaitUntil([&] { return dialog->height() == 400; }));
            QTest::mouseClick(details, Qt::LeftButton);
            EXPECT_TRUE(gvtest::WaitUntil([&] { return dialog->height() == collapsed; }));
            EXPECT_EQ(details->text(), "&Details >>");
            dialog->accept();
        },
        Complete);
    RaiseInMainLoop([] { throw std::runtime_error("toggle"); });
}

TEST_F(ExceptionDialogTest, CtrlCCopiesTheWholeReportFromAnyControl)
{
    WhenModal<TExceptionDialog>(
        [](TExceptionDialog* dialog) {
            for (const char* name : { "DetailsMemo", "TextLabel", "btnOK" }) {
                // Clearing first keeps the text copied through the previous control from passing
                // for this one's. The two text fields have a copy command of their own, which
                // takes just the selection, so the dialog has to override it.
                QGuiApplication::clipboard()->clear();
                QTest::keyClick(Child<QWidget>(dialog, name), Qt::Key_C, Qt::ControlModifier);
                EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog->ReportAsText()) << name;
            }
            dialog->accept();
        },
        Complete);
    RaiseInMainLoop([] { throw std::runtime_error("copy me"); });
}

TEST_F(ExceptionDialogTest, SecondExceptionWhileReportIsUpShowsAPlainBox)
{
    QString plainText;
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            const QStringList before = dialog->Details();
            // The box is modal on top of the modal dialog, so its driver is registered before the
            // second throw, which doesn't return until the box is accepted.
            WhenModal<QMessageBox>([&](QMessageBox* box) {
                plainText = box->text();
                box->accept();
            });
            RaiseInMainLoop([] { throw std::runtime_error("Second failure"); });
            EXPECT_EQ(plainText, "Second failure.");
            EXPECT_EQ(TExceptionDialog::Current(), dialog);
            EXPECT_EQ(dialog->Details(), before);
            EXPECT_EQ(Child<QPlainTextEdit>(dialog, "TextLabel")->toPlainText(), "First failure.");
            dialog->accept();
        },
        Complete);
    RaiseInMainLoop([] { throw std::runtime_error("First failure"); });
    // Checked again outside the driver: had the driver not run, the text would be empty and the
    // checks inside it would have been skipped unnoticed.
    EXPECT_EQ(plainText, "Second failure.");
    EXPECT_FALSE(ErrorLog().contains("Second failure"));

    // The flag is cleared: the next exception gets a report again.
    bool reported = false;
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            reported = true;
            dialog->accept();
        },
        Complete);
    RaiseInMainLoop([] { throw std::runtime_error("Third failure"); });
    EXPECT_TRUE(reported);
}

TEST_F(ExceptionDialogTest, WorkerThreadHandsItsExceptionToTheMainThread)
{
    QStringList details;
    bool shownOnMainThread = false;
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            shownOnMainThread = QThread::currentThread() == qApp->thread();
            details = dialog->Details();
            dialog->accept();
        },
        Complete);
    std::thread worker([] {
        // The report's thread line shows this name. Linux allows a thread name of at most 15
        // characters.
        pthread_setname_np(pthread_self(), "ImageCache");
        try {
            FailOpeningPlaylist();
        } catch (...) {
            ReportThreadException(std::current_exception());
        }
    });
    // The main thread blocks here and can't show a dialog, so ReportThreadException must return
    // without waiting for one; otherwise both threads would wait for each other. The dialog comes
    // up during the WaitUntil below.
    worker.join();
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !details.isEmpty(); }, 30000));
    EXPECT_TRUE(shownOnMainThread);
    EXPECT_EQ(details[0], "Exception class: std::runtime_error");
    EXPECT_TRUE(QRegularExpression("^Thread: ID=\\d+, Name=\"ImageCache\"$").match(details[1]).hasMatch())
        << details[1].toStdString();
    // The stack is the worker's, taken before the hand-over.
    const qsizetype marker = details.indexOf(BinaryStackdumpMarker);
    ASSERT_GT(marker, 0);
    EXPECT_TRUE(QString::fromUtf8(QByteArray::fromBase64(details[marker + 2].toLatin1()))
                    .contains("FailOpeningPlaylist"));
}

// A worker thread whose Execute fails, as the image cache's folder preparation may.
class TFailingWorker : public TmkThread {
public:
    TFailingWorker()
        : TmkThread("ImageCache")
    {
    }

protected:
    // The exception leaves Execute uncaught, so TmkThread has to catch it: one that leaves a
    // thread's top function ends the whole program through std::terminate.
    void Execute() override { FailOpeningPlaylist(); }
};

TEST_F(ExceptionDialogTest, ExceptionEscapingAWorkerThreadIsReportedAndTheProgramGoesOn)
{
    ASSERT_TRUE(InitLog(FFolder.FilePath("logs/"), "Test", "v1", lrNone, 0, 0, false));
    QStringList details;
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            details = dialog->Details();
            dialog->accept();
        },
        Complete);
    TFailingWorker worker;
    worker.Start();
    worker.WaitFor();
    // The thread has ended by now, but its report may still be waiting for the main loop to run,
    // which WaitUntil lets it do.
    ASSERT_TRUE(gvtest::WaitUntil([&] { return !details.isEmpty(); }, 30000));
    EXPECT_EQ(details[0], "Exception class: std::runtime_error");
    EXPECT_TRUE(QRegularExpression("^Thread: ID=\\d+, Name=\"ImageCache\"$").match(details[1]).hasMatch())
        << details[1].toStdString();
    ShutdownLog();
    EXPECT_TRUE(FFolder.ReadFile("logs/Test.log")
                    .contains("Thread \"ImageCache\" ended by an exception: Cannot open Playlists.xml"));
}

// A plain TEST, since the fixture would install the reporter. It relies on earlier tests having
// removed theirs.
TEST(ExceptionReporter, WithoutInstallationNothingIsReported)
{
    gvtest::TempAppFolder folder;
    ASSERT_FALSE(ExceptionReporterInstalled());
    try {
        throw std::runtime_error("ignored");
    } catch (...) {
        EXPECT_FALSE(HandleMainLoopException(nullptr, std::current_exception()));
        ReportThreadException(std::current_exception());
    }
    // Gives a report that was queued for the main loop time to appear; without the wait the checks
    // below could pass too early.
    gvtest::SpinFor(200);
    EXPECT_EQ(TExceptionDialog::Current(), nullptr);
    EXPECT_FALSE(folder.Exists("test_monitor_error.log"));

    InstallExceptionReporter();
    // Installing twice and removing once leaves the reporter off, so installations aren't counted.
    // Throw tracking goes on and off with it.
    InstallExceptionReporter();
    EXPECT_TRUE(ExceptionReporterInstalled() && ThrowTracking());
    RemoveExceptionReporter();
    EXPECT_FALSE(ExceptionReporterInstalled() || ThrowTracking());
}
