#pragma once
#include <QColor>
#include <QDialog>

#include <array>
#include <functional>

class QColorDialog;

// Red, green, blue and alpha, each 0 to 1.
using TColorChannels = std::array<float, 4>;

// The colour dialog: a picker that reports every change at once through a callback, so the
// caller can show the colour live; Cancel puts the colour back. Its position is remembered.
class TfrmColorEditDialog : public QDialog {
    Q_OBJECT
public:
    using TColorChanged = std::function<void(const QColor& Color)>;

    // Shows the dialog modally. On OK, Channels takes the picked red, green and blue and the
    // result is true; on Cancel, Channels is as it was given and the result is false.
    static bool Execute(
        QWidget* Owner, TColorChannels& Channels, TColorChanged OnChange, const QString& Title);

    TfrmColorEditDialog(
        QWidget* Owner, const TColorChannels& Channels, TColorChanged OnChange, const QString& Title);
    ~TfrmColorEditDialog() override;

    QColorDialog* Picker() const { return FPicker; }

private:
    QColorDialog* FPicker;
};

// Channel conversions of the 0x00BBGGRR colours the settings store.
TColorChannels ChannelsFromBGR(quint32 Color);
quint32 BGRFromChannels(const TColorChannels& Channels);
