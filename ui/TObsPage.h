#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class TObsLink;
struct TObsLinkSettings;

// The "OBS" page of "Configure": whether gvTallis asks OBS Studio for its tally, and where
// obs-websocket 5 listens (host, port, password). The page shows the link's state in words (a
// wrong password says so). When the dialog is accepted the settings are saved (the password in
// the secret store) and the running link follows them.
class TObsPage : public QWidget {
    Q_OBJECT
public:
    // Filled from the application folder's settings; Link (not owned; none: no link runs)
    // follows what is applied and its state is shown.
    explicit TObsPage(TObsLink* Link, QWidget* Parent = nullptr);

    // Saves the fields and has the running link follow them; a failed save is shown.
    void Apply();
    // The settings the fields say.
    TObsLinkSettings Settings() const;

    QCheckBox* cbEnabled() const { return FEnabled; }
    QLineEdit* editHost() const { return FHost; }
    QSpinBox* spinPort() const { return FPort; }
    QLineEdit* editPassword() const { return FPassword; }
    QLabel* lblState() const { return FState; }

private:
    void ShowState();

    QCheckBox* FEnabled;
    QLineEdit* FHost;
    QSpinBox* FPort;
    QLineEdit* FPassword;
    QLabel* FState;
    TObsLink* FLink;
};
