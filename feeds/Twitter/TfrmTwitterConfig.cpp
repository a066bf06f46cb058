/*
 * Builds the dialog in code and turns its buttons into calls on the source being edited.
 * EditSource comes first: it keeps the source, fills the check boxes from its configuration and
 * locks the PIN row. Generating a PIN only starts a request. The row opens when SetPINURL is
 * called with the link, and SetError or SetSuccessMsg then report how the login went in the same
 * status label. The check boxes reach the configuration only through OK, whereas the login works
 * on the source's client directly.
 */
#include "feeds/Twitter/TfrmTwitterConfig.h"

#include "feeds/Twitter/TTwitterSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTwitterConfig::TfrmTwitterConfig(QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(QStringLiteral("Twitter Configuration"));
    setModal(true);

    groupSettings = new QGroupBox(QStringLiteral("Twitter Settings"), this);
    cbStripHttp = new QCheckBox(QStringLiteral("Strip http:// links from text field"), groupSettings);
    cbStripNonAscii = new QCheckBox(QStringLiteral("Strip non-ASCII data from text field"), groupSettings);
    auto* settings = new QVBoxLayout(groupSettings);
    settings->addWidget(cbStripHttp);
    settings->addWidget(cbStripNonAscii);

    groupAuthentication = new QGroupBox(QStringLiteral("Authentication"), this);
    btnGeneratePIN = new QPushButton(QStringLiteral("Generate PIN Code"), groupAuthentication);
    Label1 = new QLabel(QStringLiteral("Enter PIN Code:"), groupAuthentication);
    editPIN = new QLineEdit(groupAuthentication);
    editPIN->setMaxLength(10);
    editPIN->setToolTip(QStringLiteral("Enter the numeric pin code provided by Twitter"));
    btnVerify = new QPushButton(QStringLiteral("Authenticate PIN"), groupAuthentication);
    lblURL = new QLabel(groupAuthentication);
    // SetPINURL fills this label with an anchor, so it must be read as rich text. With external
    // links on, a click goes straight to the desktop's browser and needs no slot here.
    lblURL->setTextFormat(Qt::RichText);
    lblURL->setOpenExternalLinks(true);
    lblURL->setTextInteractionFlags(Qt::TextBrowserInteraction);
    lblURL->setWordWrap(true);
    lblStatus = new QLabel(groupAuthentication);
    lblStatus->setWordWrap(true);
    auto* auth = new QGridLayout(groupAuthentication);
    auth->addWidget(btnGeneratePIN, 0, 0, 1, 3);
    auth->addWidget(lblURL, 1, 0, 1, 3);
    auth->addWidget(Label1, 2, 0);
    auth->addWidget(editPIN, 2, 1);
    auth->addWidget(btnVerify, 2, 2);
    auth->addWidget(lblStatus, 3, 0, 1, 3);
    auth->setColumnStretch(1, 1);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    connect(btnGeneratePIN, &QPushButton::clicked, this, [this] { btnGeneratePINClick(); });
    connect(btnVerify, &QPushButton::clicked, this, [this] { btnVerifyClick(); });
    // OK goes through btnOKClick so that the options are written before the dialog closes; Cancel
    // is wired straight to reject and leaves them as they were.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupSettings);
    layout->addWidget(groupAuthentication);
    layout->addLayout(buttons);
    resize(460, sizeHint().height());
}

QColor TfrmTwitterConfig::StatusOk()
{
    return QColor(0, 128, 0);
}

QColor TfrmTwitterConfig::StatusPrompt()
{
    return QColor(Qt::white);
}

QColor TfrmTwitterConfig::StatusError()
{
    return QColor(Qt::red);
}

// Works on a copy of the label's palette and puts it back, so only the text colour (the WindowText
// role) changes and the other roles stay.
void TfrmTwitterConfig::SetStatus(const QString& Text, const QColor& Colour)
{
    lblStatus->setText(Text);
    QPalette palette = lblStatus->palette();
    palette.setColor(QPalette::WindowText, Colour);
    lblStatus->setPalette(palette);
}

void TfrmTwitterConfig::EditSource(TTwitterSource* Source)
{
    // Stored before the null check, so passing nullptr also detaches the dialog: the PIN buttons
    // then do nothing and OK merely closes.
    FSource = Source;
    if (!Source)
        return;
    TTwitterConfig& config = Source->Config();
    cbStripHttp->setChecked(config.StripHttp());
    cbStripNonAscii->setChecked(config.StripNonAscii());
    // Both halves of the login are needed; a token without its secret still shows the prompt to
    // generate a PIN.
    if (!config.Token().isEmpty() && !config.Secret().isEmpty())
        SetStatus(QStringLiteral("This data source is already authenticated."), StatusOk());
    else
        SetStatus(QStringLiteral("Generate a PIN Code"), StatusPrompt());
    // A PIN belongs to a login that has been started, so the entry stays locked until SetPINURL
    // opens it.
    Label1->setEnabled(false);
    btnVerify->setEnabled(false);
    editPIN->setEnabled(false);
    lblURL->setVisible(false);
}

void TfrmTwitterConfig::SetPINURL(const QString& URL)
{
    // The address is used both as an attribute and as text, so it is escaped for both: a=1&b=2 is
    // written as a=1&amp;b=2 and still displays and opens as a=1&b=2. A raw quotation mark would
    // end the href early.
    const QString escaped = URL.toHtmlEscaped();
    lblURL->setText(
        QStringLiteral("<a href=\"") + escaped + QStringLiteral("\">") + escaped + QStringLiteral("</a>"));
    lblURL->setVisible(true);
    lblStatus->setText(QStringLiteral("Visit the URL to retrieve the PIN Code"));
    btnVerify->setEnabled(true);
    editPIN->setEnabled(true);
    Label1->setEnabled(true);
}

// Touches only the status label, so an open PIN row stays open and the operator can try again.
void TfrmTwitterConfig::SetError(const QString& Msg)
{
    SetStatus(Msg, StatusError());
}

void TfrmTwitterConfig::SetSuccessMsg(const QString& Msg)
{
    SetStatus(Msg, StatusOk());
    lblURL->setVisible(false);
}

void TfrmTwitterConfig::btnGeneratePINClick()
{
    // The browser is not opened by itself: the link appears in the dialog.
    if (!FSource)
        return;
    // Must come before Login, so that the login starts with the application key and secret now in
    // the host's configuration.
    FSource->FollowConfiguration();
    FSource->Twitter().Login(tlPIN, false);
}

void TfrmTwitterConfig::btnVerifyClick()
{
    if (!FSource)
        return;
    // ContinuePINLogin takes no argument, so the client has to hold the PIN before it is called.
    FSource->Twitter().SetAccessPIN(editPIN->text());
    FSource->Twitter().ContinuePINLogin();
}

void TfrmTwitterConfig::btnOKClick()
{
    if (FSource) {
        // Written before accept(), because the code waiting on the modal dialog goes on once it
        // closes and should find the new options.
        FSource->Config().SetStripHttp(cbStripHttp->isChecked());
        FSource->Config().SetStripNonAscii(cbStripNonAscii->isChecked());
    }
    accept();
}
