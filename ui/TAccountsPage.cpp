#include "ui/TAccountsPage.h"

#include "content/TgvConfigData.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLineEdit* NewEdit(const QString& Name, bool Secret, QWidget* Parent)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    if (Secret) {
        // Masked, and kept out of the clipboard and of input-method history.
        edit->setEchoMode(QLineEdit::Password);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    return edit;
}

QLabel* NewNote(const QString& Text, QWidget* Parent)
{
    auto* note = new QLabel(Text, Parent);
    note->setWordWrap(true);
    return note;
}

} // namespace

TAccountsPage::TAccountsPage(QWidget* Parent)
    : QWidget(Parent)
    , FTwitterKey(NewEdit(QStringLiteral("editTwitterKey"), true, this))
    , FTwitterSecret(NewEdit(QStringLiteral("editTwitterSecret"), true, this))
    , FMailServer(NewEdit(QStringLiteral("editMailServer"), false, this))
    , FMailPort(new QSpinBox(this))
    , FMailAccount(NewEdit(QStringLiteral("editMailAccount"), false, this))
    , FMailPassword(NewEdit(QStringLiteral("editMailPassword"), true, this))
    , FMonitorSecret(NewEdit(QStringLiteral("editMonitorSecret"), true, this))
{
    setObjectName(QStringLiteral("pageAccounts"));
    FMailPort->setObjectName(QStringLiteral("spinMailPort"));
    FMailPort->setRange(1, 65535);

    auto* twitter = new QGroupBox(QStringLiteral("Twitter Application"), this);
    auto* twitterForm = new QFormLayout(twitter);
    twitterForm->addRow(QStringLiteral("Application key:"), FTwitterKey);
    twitterForm->addRow(QStringLiteral("Application secret:"), FTwitterSecret);
    twitterForm->addRow(NewNote(QStringLiteral("Every Twitter data source signs in with this application; "
                                               "each source's account is logged in in its own settings."),
        twitter));

    auto* mail = new QGroupBox(QStringLiteral("Exception Reports by Mail"), this);
    auto* mailForm = new QFormLayout(mail);
    mailForm->addRow(QStringLiteral("Mail server:"), FMailServer);
    mailForm->addRow(QStringLiteral("Port:"), FMailPort);
    mailForm->addRow(QStringLiteral("Account:"), FMailAccount);
    mailForm->addRow(QStringLiteral("Password:"), FMailPassword);

    auto* monitor = new QGroupBox(QStringLiteral("Monitor"), this);
    auto* monitorForm = new QFormLayout(monitor);
    FMonitorSecret->setMaxLength(8);
    monitorForm->addRow(QStringLiteral("Monitor secret:"), FMonitorSecret);
    monitorForm->addRow(NewNote(QStringLiteral("Used from the next start."), monitor));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(twitter);
    layout->addWidget(mail);
    layout->addWidget(monitor);
    layout->addStretch();

    // Keys and names lose the blanks a paste brings along; a password is taken as typed.
    using TStore = void (*)(TgvConfigData&, const QString&);
    const auto bind = [this](QLineEdit* Edit, bool Trim, TStore Store) {
        connect(Edit, &QLineEdit::textEdited, this, [this, Trim, Store](const QString& Text) {
            if (FConfig)
                Store(*FConfig, Trim ? Text.trimmed() : Text);
        });
    };
    bind(FTwitterKey, true,
        [](TgvConfigData& Config, const QString& Text) { Config.SetTwitterConsumerKey(Text); });
    bind(FTwitterSecret, true,
        [](TgvConfigData& Config, const QString& Text) { Config.SetTwitterConsumerSecret(Text); });
    bind(FMailServer, true,
        [](TgvConfigData& Config, const QString& Text) { Config.SetSupportMailServer(Text); });
    bind(FMailAccount, true,
        [](TgvConfigData& Config, const QString& Text) { Config.SetSupportMailAccount(Text); });
    bind(FMailPassword, false,
        [](TgvConfigData& Config, const QString& Text) { Config.SetSupportMailPassword(Text); });
    bind(FMonitorSecret, true,
        [](TgvConfigData& Config, const QString& Text) { Config.SetMonitorSecret(Text); });
    connect(FMailPort, &QSpinBox::valueChanged, this, [this](int Value) {
        if (FConfig)
            FConfig->SetSupportMailPort(Value);
    });
}

void TAccountsPage::SetConfig(TgvConfigData* Config)
{
    FConfig = nullptr; // no write-backs while the fields are filled
    FTwitterKey->setText(Config->TwitterConsumerKey());
    FTwitterSecret->setText(Config->TwitterConsumerSecret());
    FMailServer->setText(Config->SupportMailServer());
    FMailPort->setValue(Config->SupportMailPort());
    FMailAccount->setText(Config->SupportMailAccount());
    FMailPassword->setText(Config->SupportMailPassword());
    FMonitorSecret->setText(Config->MonitorSecret());
    FConfig = Config;
}
