#pragma once
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TFeedSource;
struct TFeedKind;

// The modal settings dialog of a polling feed, captioned after the feed's table row
// ("<name> Configuration", group "<name> Settings") with its refresh range.
class TfrmFeedConfig : public QDialog {
public:
    explicit TfrmFeedConfig(const TFeedKind& Kind, QWidget* Parent = nullptr);

    // Keeps Source and shows its configuration; a rate outside the range shows clamped.
    void EditSource(TFeedSource* Source);
    // Writes the controls back to the source's configuration (URL trimmed) and closes with OK;
    // without a source it only closes.
    virtual void btnOKClick();

    QGroupBox* groupSettings;
    QLineEdit* editURL;
    QSpinBox* spinRefresh;
    QCheckBox* cbStripHttp;
    QCheckBox* cbStripNonAscii;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    TFeedSource* FSource = nullptr;
};
