#pragma once
#include "monitor/TSupportMailbox.h"

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Mails an exception report, with the user's optional notes, to the support mailbox. Send
// closes with Accepted when the mail went out; a failure shows a warning and closes with Rejected.
class TfrmSendException : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSendException(const TSupportMailbox& Mailbox, QWidget* Parent = nullptr);

    // Lends the report lines; the form does not own them and reads them only during Send.
    void SetDetails(const QStringList* Details) { FDetails = Details; }
    // The body lines of the last Send; empty before one.
    QStringList Msg() const { return FMsg; }

    // " Graviel v<version> exception log."
    static QString MailSubject();
    // The whole mail, headers and body, with CR LF line ends.
    static QByteArray BuildMail(const QString& Address, const QStringList& BodyLines);

public slots:
    void reject() override;

private:
    void btnSendClick();

    TSupportMailbox FMailbox;
    const QStringList* FDetails = nullptr;
    QStringList FMsg;
    bool FSending = false;
    QLineEdit* editUserName;
    QLineEdit* editEmail;
    QPlainTextEdit* editSteps;
    QPlainTextEdit* editNote;
    QPushButton* btnSend;
    QPushButton* btnCancel;
};
