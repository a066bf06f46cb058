#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TTwitterSource;

// The modal configuration dialog of a Twitter source: the two text-cleaning options and the PIN
// login (generate, visit the link, type the PIN, verify), whose progress and failures show in
// lblStatus. A login completed here stays in the source's configuration whatever the dialog's
// result.
class TfrmTwitterConfig : public QDialog {
public:
    explicit TfrmTwitterConfig(QWidget* Parent = nullptr);

    // Keeps Source and shows its options and login state; nullptr leaves the controls as they are.
    void EditSource(TTwitterSource* Source);
    // Shows URL as a link to the PIN page and enables the PIN entry.
    void SetPINURL(const QString& URL);
    // Shows Msg in red.
    void SetError(const QString& Msg);
    // Shows Msg in green and hides the link.
    void SetSuccessMsg(const QString& Msg);

    // Starts the PIN login; the answer arrives through the source. Nothing without a source.
    void btnGeneratePINClick();
    // Sends the PIN as typed; nothing without a source.
    void btnVerifyClick();
    // Writes the options back to the source and closes with OK.
    void btnOKClick();

    // The colours of lblStatus.
    static QColor StatusOk();
    static QColor StatusPrompt();
    static QColor StatusError();

    QGroupBox* groupSettings;
    QCheckBox* cbStripHttp;
    QCheckBox* cbStripNonAscii;
    QGroupBox* groupAuthentication;
    QPushButton* btnGeneratePIN;
    QLabel* Label1;
    QLineEdit* editPIN;
    QPushButton* btnVerify;
    QLabel* lblURL;
    QLabel* lblStatus;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void SetStatus(const QString& Text, const QColor& Colour);

    TTwitterSource* FSource = nullptr;
};
