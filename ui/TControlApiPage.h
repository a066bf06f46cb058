#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TgvConfigData;
struct TControlApiSettings;

// The "Control API" page of "Configure": the server on or off, its port and bind address, the
// access token and the output pages' key (each made here, shown once, kept only hashed) and the station's TLS
// files. Every change is written into the configuration being edited at once; when the dialog is accepted the
// running server takes the new settings.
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
    QPushButton* btnNewOutputKey() const { return FNewOutputKey; }
    // The output key made last, shown until the dialog closes; empty otherwise.
    QLineEdit* editOutputKey() const { return FOutputKey; }

private:
    void Store();
    // Makes a new secret, keeps it through Keep and shows it once in Shown.
    void NewSecret(QLineEdit* Shown, void (*Keep)(const QString& Secret, TControlApiSettings& Settings));
    void ShowTokenState();

    TgvConfigData* FConfig = nullptr;
    QCheckBox* FEnabled;
    QSpinBox* FPort;
    QLineEdit* FBindAddress;
    QLabel* FTokenState;
    QLineEdit* FToken;
    QPushButton* FNewToken;
    QLabel* FOutputKeyState;
    QLineEdit* FOutputKey;
    QPushButton* FNewOutputKey;
    QLineEdit* FCertificate;
    QLineEdit* FKey;
};
