#pragma once
#include <QWidget>

class QLineEdit;
class QSpinBox;
class TgvConfigData;

// The "Accounts" page of "Configure": the Twitter application's key and secret, the mailbox that
// exception reports are sent from, and the monitor's secret. Secrets are masked; every change is
// written into the configuration being edited at once (the configuration keeps its secrets in the
// secret store when it is saved).
class TAccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit TAccountsPage(QWidget* Parent = nullptr);

    // Binds the page to Config (not owned) and fills the fields.
    void SetConfig(TgvConfigData* Config);

    QLineEdit* editTwitterKey() const { return FTwitterKey; }
    QLineEdit* editTwitterSecret() const { return FTwitterSecret; }
    QLineEdit* editMailServer() const { return FMailServer; }
    QSpinBox* spinMailPort() const { return FMailPort; }
    QLineEdit* editMailAccount() const { return FMailAccount; }
    QLineEdit* editMailPassword() const { return FMailPassword; }
    QLineEdit* editMonitorSecret() const { return FMonitorSecret; }

private:
    TgvConfigData* FConfig = nullptr;
    QLineEdit* FTwitterKey;
    QLineEdit* FTwitterSecret;
    QLineEdit* FMailServer;
    QSpinBox* FMailPort;
    QLineEdit* FMailAccount;
    QLineEdit* FMailPassword;
    QLineEdit* FMonitorSecret;
};
