/*
 * Shows a form for optional notes and mails them, followed by the lent report lines, from the
 * support mailbox to itself. A click on Send gathers the body into FMsg, has BuildMail turn it
 * into a complete message and passes that to an SMTP client on a worker thread. Meanwhile a nested
 * event loop keeps the application running, and FSending stops the dialog from closing under the
 * worker. The outcome decides between Accepted and Rejected.
 */
#include "monitor/TfrmSendException.h"

#include "foundation/AppFolder.h"
#include "foundation/TmkLogFile.h"
#include "monitor/TSmtpClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

namespace {

// libcurl tries them in this order; it has no CRAM-SHA1, so that one cannot be offered.
const QStringList SaslMechanisms { QStringLiteral("DIGEST-MD5"), QStringLiteral("CRAM-MD5") };

QPlainTextEdit* NewMemo(const QString& Name)
{
    auto* memo = new QPlainTextEdit;
    memo->setObjectName(Name);
    // Tab moves on to the next field instead of being typed into the text, so the form can be
    // walked through by keyboard.
    memo->setTabChangesFocus(true);
    return memo;
}

} // namespace

TfrmSendException::TfrmSendException(const TSupportMailbox& Mailbox, QWidget* Parent)
    : QDialog(Parent)
    , FMailbox(Mailbox)
{
    setObjectName(QStringLiteral("frmSendException"));
    setWindowTitle(QStringLiteral("Send Exception Information"));

    editUserName = new QLineEdit;
    editUserName->setObjectName(QStringLiteral("editUserName"));
    editEmail = new QLineEdit;
    editEmail->setObjectName(QStringLiteral("editEmail"));
    editSteps = NewMemo(QStringLiteral("editSteps"));
    editNote = NewMemo(QStringLiteral("editNote"));

    auto* group = new QGroupBox(QStringLiteral("Optional User Provided Information"));
    auto* fields = new QFormLayout(group);
    fields->addRow(QStringLiteral("User Name:"), editUserName);
    fields->addRow(QStringLiteral("User Email:"), editEmail);
    fields->addRow(QStringLiteral("Steps Leading To This Exception:"), editSteps);
    fields->addRow(QStringLiteral("Note:"), editNote);

    // A single ampersand marks the shortcut letter and a double one shows as a plain ampersand:
    // the button reads "Send & Close".
    btnSend = new QPushButton(QStringLiteral("&Send && Close"));
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSend->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSend, &QPushButton::clicked, this, &TfrmSendException::btnSendClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSendException::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(480, 420);
}

QString TfrmSendException::MailSubject()
{
    return QStringLiteral(" Graviel v") + VersionText() + QStringLiteral(" exception log.");
}

QByteArray TfrmSendException::BuildMail(const QString& Address, const QStringList& BodyLines)
{
    // The address comes from settings: keep it on one header line whatever it holds.
    const QByteArray address = Address.simplified().toUtf8();
    QByteArray mail;
    mail += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    mail += "From: " + address + "\r\n";
    mail += "Sender: Graviel <" + address + ">\r\n";
    mail += "To: " + address + "\r\n";
    mail += "Subject: " + MailSubject().toUtf8() + "\r\n";
    mail += "Disposition-Notification-To: Graviel Buglog Recipient <" + address + ">\r\n";
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1()
        + "@ExceptionHandler>\r\n";
    mail += "MIME-Version: 1.0\r\n";
    mail += "Content-Type: text/plain; charset=UTF-8\r\n";
    mail += "Content-Transfer-Encoding: 8bit\r\n";
    // The empty line ends the headers; whatever follows it is body.
    mail += "\r\n";
    // Existing CR LF pairs are first reduced to LF and then all LF are widened. Without the first
    // step a pair would come out as CR CR LF.
    QString body = BodyLines.join(QLatin1String("\r\n"));
    // Notes typed by the user carry bare line feeds; SMTP wants CR LF everywhere.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    mail += body.toUtf8() + "\r\n";
    return mail;
}

void TfrmSendException::reject()
{
    // The mail thread still uses this form's data; it ends within the client's time-out.
    if (!FSending)
        QDialog::reject();
}

void TfrmSendException::btnSendClick()
{
    // The nested event loop below keeps delivering clicks, so a button left enabled could start a
    // second send during the first.
    btnSend->setEnabled(false);
    btnCancel->setEnabled(false);
    QCoreApplication::processEvents();

    // The empty last entry leaves a blank line between the user's notes and the report lines.
    FMsg = QStringList { QStringLiteral("user: ") + editUserName->text(),
        QStringLiteral("mail: ") + editEmail->text(), QStringLiteral("steps: ") + editSteps->toPlainText(),
        QStringLiteral("note: ") + editNote->toPlainText(), QString() };
    if (FDetails)
        FMsg += *FDetails;

    TSmtpClient client;
    client.SetHost(FMailbox.Server);
    client.SetPort(FMailbox.Port);
    client.SetHeloName(QStringLiteral("ExceptionHandler"));
    client.SetUserName(FMailbox.Account);
    client.SetPassword(FMailbox.Password);
    client.SetSaslMechanisms(SaslMechanisms);
    const QByteArray mail = BuildMail(FMailbox.Account, FMsg);

    // The send blocks for as long as the server takes; the main loop (playback, timers) must not.
    bool sent = false;
    FSending = true;
    QThread* sender
        = QThread::create([&] { sent = client.Send(FMailbox.Account, { FMailbox.Account }, mail); });
    QEventLoop wait;
    // The loop object lives in this thread, so the quit arrives as a queued event. A send that
    // ends before exec starts is therefore not missed.
    connect(sender, &QThread::finished, &wait, &QEventLoop::quit);
    sender->start();
    wait.exec();
    // The finished signal is emitted while the thread is still winding down. Waiting for its real
    // end makes it valid to delete the object and to read sent without a lock.
    sender->wait();
    delete sender;
    FSending = false;

    if (sent) {
        accept();
        return;
    }
    Log(QStringLiteral("Failed sending exception details: ") + client.ErrorText());
    QMessageBox::warning(this, windowTitle(),
        QStringLiteral("Failed sending exception details, details will be saved to disk."), QMessageBox::Ok);
    QDialog::reject();
}
