#pragma once
#include "feeds/TfrmFeedConfig.h"

#include <QHash>

class TNetworkSource;
struct TNetworkKind;

// The settings dialog of a network feed: the polling feeds' dialog, its address named as the kind
// names it (with "Browse..." for a file), and one line per setting of the kind below the cleaning
// options, secrets shown as password fields.
class TfrmNetworkConfig : public TfrmFeedConfig {
public:
    explicit TfrmNetworkConfig(const TNetworkKind& Kind, QWidget* Parent = nullptr);

    // Keeps Source and shows its settings.
    void EditSource(TNetworkSource* Source);
    // Writes the controls back (texts trimmed, secrets as typed) and closes with OK.
    void btnOKClick() override;

    // The control of a setting by its element name: a QLineEdit, QCheckBox or QSpinBox.
    QWidget* Control(const QString& Element) const { return FControls.value(Element); }

private:
    const TNetworkKind& FKind;
    TNetworkSource* FNetworkSource = nullptr;
    QHash<QString, QWidget*> FControls;
};
