#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TgvConfigData;

// The "Control API" page of "Configure": the server on or off, its port and bind address, the
// access token (made here, shown once, kept only hashed) and the station's TLS files. Every change
// is written into the configuration being edited at once; when the dialog is accepted the running
// server takes the new settings.
class TControlApiPage : public QWidget {
    Q_OBJECT
public:
    explicit TControlApiPage(QWidget* Parent = nullptr);

    // Binds the page to Config (not owned) and fills the fields.
    void SetConfig(TgvConfigData* Config);
    // Has the running server follow the settings; the refusal is shown when it cannot.
    void Apply();

    QCheckBox* cbEnabled() const { return FEnabled; }
    QSpinBox* spinPort() const { return FPort; }
    QLineEdit* editBindAddress() const { return FBindAddress; }
    QPushButton* btnNewToken() const { return FNewToken; }
    // The token made last, shown until the dialog closes; empty otherwise.
    QLineEdit* editToken() const { return FToken; }

private:
    void Store();
    void NewToken();
    void ShowTokenState();

    TgvConfigData* FConfig = nullptr;
    QCheckBox* FEnabled;
    QSpinBox* FPort;
    QLineEdit* FBindAddress;
    QLabel* FTokenState;
    QLineEdit* FToken;
    QPushButton* FNewToken;
    QLineEdit* FCertificate;
    QLineEdit* FKey;
};
