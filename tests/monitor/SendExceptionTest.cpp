/*
 * Takes an exception from the main loop handler through the report dialog and the mail form to a
 * local SMTP test server, then checks the mail, the warning and the error log on disk. The dialogs
 * are modal and block their caller, so each test registers its WhenModal handlers before the call
 * that opens the dialog, nested in the order the dialogs appear. The support mailbox is static
 * state of TExceptionDialog, set before an exception is reported and reset after each fixture
 * test.
 */
#include "foundation/AppFolder.h"
#include "monitor/ExceptionReporter.h"
#include "monitor/TExceptionDialog.h"
#include "monitor/TfrmSendException.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestSmtpServer.h"
#include "tests/support/WaitUntil.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using gvtest::TestSmtpServer;
using gvtest::WhenModal;

// One address serves as SMTP login, sender and recipient.
const QString Account = "support@graviel.test";
const QString Password = "s3cret";
const QString FailureText = "Failed sending exception details, details will be saved to disk.";

// Passed to WhenModal as the condition for acting on the dialog, so that Details() is not read
// while the report is still being put together.
bool Complete(TExceptionDialog* Dialog)
{
    return Dialog->ReportComplete();
}

// Returns void because ASSERT_NE needs it. A missing button ends only this helper, not the calling
// test.
void ClickChild(QWidget* Parent, const char* Name)
{
    auto* button = Parent->findChild<QPushButton*>(QString::fromLatin1(Name));
    ASSERT_NE(button, nullptr) << Name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Reports an exception and, in the report dialog, presses Send; Fill then drives the mail form.
// Returns the report lines the dialog held.
QStringList ReportAndSend(const std::function<void(TfrmSendException*)>& Fill)
{
    QStringList details;
    // Must be in place before the exception is handled, since HandleMainLoopException returns only
    // after the dialog has closed. The inner handler precedes the click on Send for the same
    // reason.
    WhenModal<TExceptionDialog>(
        [&](TExceptionDialog* dialog) {
            // Copied before Send is pressed, because the dialog is gone by the time the caller
            // compares the lines.
            details = dialog->Details();
            WhenModal<TfrmSendException>([&](TfrmSendException* form) { Fill(form); });
            ClickChild(dialog, "btnSend");
        },
        Complete);
    // A real throw and catch gives std::current_exception() something to hold, as in the main
    // loop.
    try {
        throw std::runtime_error("Engine connection lost");
    } catch (...) {
        EXPECT_TRUE(HandleMainLoopException(nullptr, std::current_exception()));
    }
    return details;
}

class SendExceptionTest : public ::testing::Test {
protected:
    void SetUp() override { InstallExceptionReporter(); }
    // Clears the static mailbox, so a later test can't send to a server that no longer exists.
    void TearDown() override
    {
        RemoveExceptionReporter();
        TExceptionDialog::SetSupportMailbox({});
    }

    QString ErrorLog() const { return QString::fromUtf8(FFolder.ReadFile("test_monitor_error.log")); }

    // Constructed before SetUp runs, so the application folder is already the temporary one when
    // the reporter is installed.
    gvtest::TempAppFolder FFolder;
};

} // namespace

TEST_F(SendExceptionTest, MailArrivesWithTheSubjectAndBody)
{
    TestSmtpServer server(Account, Password);
    ASSERT_NE(server.Port(), 0);
    TExceptionDialog::SetSupportMailbox({ "127.0.0.1", server.Port(), Account, Password });

    // Stays empty if the form never finishes, which a plain int could not tell from Rejected,
    // whose value is 0.
    std::optional<int> formResult;
    const QStringList details = ReportAndSend([&](TfrmSendException* form) {
        EXPECT_EQ(form->windowTitle(), "Send Exception Information");
        QTest::keyClicks(form->findChild<QLineEdit*>("editUserName"), "Ann Operator");
        QTest::keyClicks(form->findChild<QLineEdit*>("editEmail"), "ann@studio.test");
        // The line break checks that text of several lines is carried over line by line, and the
        // dash in the note that the mail keeps characters outside ASCII.
        form->findChild<QPlainTextEdit*>("editSteps")->setPlainText("Pressed Play\nthen Advance");
        form->findChild<QPlainTextEdit*>("editNote")->setPlainText(QString::fromUtf8("Live show – on air"));
        QObject::connect(form, &QDialog::finished, [&](int Result) { formResult = Result; });
        ClickChild(form, "btnSend");
    });
    EXPECT_EQ(formResult, QDialog::Accepted);
    EXPECT_EQ(TExceptionDialog::Current(), nullptr);

    const std::vector<TestSmtpServer::TMail> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const TestSmtpServer::TMail& mail = mails.front();
    EXPECT_EQ(server.AuthMechanisms(), QStringList({ "CRAM-MD5" }));
    EXPECT_EQ(mail.Helo, "ExceptionHandler");
    EXPECT_EQ(mail.AuthUser, Account);
    EXPECT_EQ(mail.From, Account);
    EXPECT_EQ(mail.Recipients, QStringList({ Account }));
    // Header() returns everything after the colon, including the space. As MailSubject() starts
    // with a space itself, the raw subject has two.
    EXPECT_EQ(mail.Header("Subject"), " " + TfrmSendException::MailSubject().toUtf8());
    EXPECT_EQ(TfrmSendException::MailSubject(), " Graviel v" + VersionText() + " exception log.");
    EXPECT_EQ(mail.Header("From"), " " + Account.toUtf8());
    EXPECT_EQ(
        mail.Header("Disposition-Notification-To"), " Graviel Buglog Recipient <" + Account.toUtf8() + ">");

    // The second line of the steps stands alone without a label, and the empty entry separates the
    // user's fields from the report lines.
    const QStringList body { "user: Ann Operator", "mail: ann@studio.test", "steps: Pressed Play",
        "then Advance", QString::fromUtf8("note: Live show – on air"), "" };
    EXPECT_EQ(QString::fromUtf8(mail.Body()), (body + details).join("\r\n") + "\r\n");
    // The report dialog closed as after OK: the report is on disk as well.
    EXPECT_TRUE(ErrorLog().contains("Exception class: std::runtime_error"));
}

TEST_F(SendExceptionTest, RefusedMailWarnsAndTheReportStillReachesTheErrorLog)
{
    TestSmtpServer server(Account, Password);
    server.SetRefuseMail(true);
    TExceptionDialog::SetSupportMailbox({ "127.0.0.1", server.Port(), Account, Password });

    QString warning;
    std::optional<int> formResult;
    ReportAndSend([&](TfrmSendException* form) {
        QObject::connect(form, &QDialog::finished, [&](int Result) { formResult = Result; });
        // The warning opens inside the click on Send, so its handler has to exist before that
        // click.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            warning = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            box->accept();
        });
        ClickChild(form, "btnSend");
    });
    EXPECT_EQ(warning, FailureText);
    EXPECT_EQ(formResult, QDialog::Rejected);
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_EQ(TExceptionDialog::Current(), nullptr);
    const QString log = ErrorLog();
    // The log begins directly with the 100-character border, with no empty line before it, because
    // the temporary folder had no earlier log.
    EXPECT_TRUE(log.startsWith(QString(100, '=') + "\r\n"));
    EXPECT_TRUE(log.contains("Engine connection lost.\r\n\r\nException class: std::runtime_error\r\n"));
    EXPECT_TRUE(log.trimmed().endsWith("// -->"));
}

// Runs the form without the report dialog, so each kind of failure is checked separately: the same
// warning must appear, and the form must end as Rejected.
TEST(SendException, EveryFailureWarnsAndClosesWithCancel)
{
    TestSmtpServer server(Account, Password);
    TestSmtpServer refusing(Account, Password);
    refusing.SetRefuseMail(true);
    // Takes a port that was just in use and lets its server go out of scope, so that connecting to
    // it finds no listener.
    quint16 closedPort = 0;
    {
        TestSmtpServer gone(Account, Password);
        closedPort = gone.Port();
    }
    const struct {
        const char* Name;
        TSupportMailbox Mailbox;
    } cases[] = {
        { "wrong password", { "127.0.0.1", server.Port(), Account, "guess" } },
        { "recipient refused", { "127.0.0.1", refusing.Port(), Account, Password } },
        { "nothing listening", { "127.0.0.1", closedPort, Account, Password } },
        { "no server configured", { "", 8025, Account, Password } },
        { "server name with a path", { "127.0.0.1/evil", server.Port(), Account, Password } },
    };
    for (const auto& c : cases) {
        const QStringList details { "Exception class: X", "line" };
        TfrmSendException form(c.Mailbox);
        // The form is given a pointer, so the list is declared before the form and outlives it.
        form.SetDetails(&details);
        QString warning;
        // Both handlers are registered before exec(), which blocks until the form has closed.
        WhenModal<TfrmSendException>([](TfrmSendException* shown) { ClickChild(shown, "btnSend"); });
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            warning = box->text();
            box->accept();
        });
        EXPECT_EQ(form.exec(), QDialog::Rejected) << c.Name;
        EXPECT_EQ(warning, FailureText) << c.Name;
        // With nothing typed in, the message starts with one line each for user, mail, steps and
        // note, plus an empty one. The report begins after these five.
        EXPECT_EQ(form.Msg().mid(5), details) << c.Name;
    }
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_TRUE(refusing.Mails().empty());
}
