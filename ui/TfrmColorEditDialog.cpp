/*
 * Wraps Qt's colour picker in a dialog with its own OK and Cancel, and converts between float
 * channels and packed colours. Each change in the picker goes straight to the caller's callback;
 * Execute then either writes the picked colour into Channels or restores the old one and reports
 * it once more. The window geometry is read in the constructor and written in the destructor, so
 * it is kept after Cancel too.
 */
#include "ui/TfrmColorEditDialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <cmath>

namespace {

QSettings PositionStore()
{
    return QSettings(QStringLiteral("Graviel"), QStringLiteral("WindowStates"));
}
const QString PositionKey = QStringLiteral("ColEdit/geometry");

int ToByte(float Channel)
{
    // Clamping comes first, so 1.2 gives 255 and not 306; 0.5 gives 127.5, which rounds to 128.
    return int(std::lround(std::clamp(Channel, 0.0f, 1.0f) * 255.0f));
}

} // namespace

TColorChannels ChannelsFromBGR(quint32 Color)
{
    // Red sits in the lowest byte: 0x000080FF gives red 1.0, green about 0.502 and blue 0. The top
    // byte is ignored and alpha is 1.
    return { float(Color & 0xFF) / 255.0f, float((Color >> 8) & 0xFF) / 255.0f,
        float((Color >> 16) & 0xFF) / 255.0f, 1.0f };
}

quint32 BGRFromChannels(const TColorChannels& Channels)
{
    // Alpha is dropped and the top byte stays 0. Rounding brings each byte from ChannelsFromBGR
    // back unchanged.
    return quint32(ToByte(Channels[0])) | quint32(ToByte(Channels[1])) << 8
        | quint32(ToByte(Channels[2])) << 16;
}

TfrmColorEditDialog::TfrmColorEditDialog(
    QWidget* Owner, const TColorChannels& Channels, TColorChanged OnChange, const QString& Title)
    : QDialog(Owner)
    , FPicker(new QColorDialog(this))
{
    setWindowTitle(Title.isEmpty() ? QStringLiteral("Edit Color...") : Title + QStringLiteral("..."));
    // QColorDialog is a window by default; this flag lets it sit in the layout as a plain child. A
    // native dialog could not be embedded, and its own buttons would close only the picker.
    FPicker->setWindowFlags(Qt::Widget);
    FPicker->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Set before the connection is made, so opening the dialog does not call OnChange.
    FPicker->setCurrentColor(QColor::fromRgbF(Channels[0], Channels[1], Channels[2], Channels[3]));
    connect(FPicker, &QColorDialog::currentColorChanged, this, [OnChange](const QColor& Color) {
        if (OnChange)
            OnChange(Color);
    });
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FPicker);
    layout->addWidget(buttons);
    restoreGeometry(PositionStore().value(PositionKey).toByteArray());
}

TfrmColorEditDialog::~TfrmColorEditDialog()
{
    PositionStore().setValue(PositionKey, saveGeometry());
}

bool TfrmColorEditDialog::Execute(
    QWidget* Owner, TColorChannels& Channels, TColorChanged OnChange, const QString& Title)
{
    // OnChange may write to the caller's channels while the dialog is open, so Cancel needs a copy
    // made before.
    const TColorChannels remembered = Channels;
    TfrmColorEditDialog dialog(Owner, Channels, OnChange, Title);
    if (dialog.exec() == QDialog::Accepted) {
        const QColor picked = dialog.FPicker->currentColor();
        // Channels[3] is left alone: the caller's alpha survives OK.
        Channels[0] = float(picked.redF());
        Channels[1] = float(picked.greenF());
        Channels[2] = float(picked.blueF());
        return true;
    }
    Channels = remembered;
    // The callback showed the picked colour live: show the remembered one again.
    if (OnChange)
        OnChange(QColor::fromRgbF(remembered[0], remembered[1], remembered[2], remembered[3]));
    return false;
}
