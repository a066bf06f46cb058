#pragma once
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
struct TTeamSettings;

// The "Team" page of "Configure": this seat's share in a show run by a team (the PostgreSQL server,
// the login, TLS, or a "postgresql://" address; the seat's name; on or off), and a test that says
// in words what keeps the server from working. When the dialog is accepted the settings are stored
// (the password in the credential store) and the seat follows them at once.
class TTeamPage : public QWidget {
    Q_OBJECT
public:
    explicit TTeamPage(QWidget* Parent = nullptr);

    void Apply();

    TTeamSettings Settings() const;
    QCheckBox* cbEnabled() const { return FEnabled; }
    QPushButton* btnTest() const { return FTest; }
    QLabel* lblResult() const { return FResult; }

private:
    void Fill(const TTeamSettings& Settings);
    void Test();

    QCheckBox* FEnabled;
    QLineEdit* FUri;
    QLineEdit* FHost;
    QSpinBox* FPort;
    QLineEdit* FDatabase;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QComboBox* FTls;
    QLineEdit* FSeat;
    QPushButton* FTest;
    QLabel* FResult;
};
