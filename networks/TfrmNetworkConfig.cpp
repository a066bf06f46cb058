/*
 * Builds a settings row for each entry of the kind's table and moves the values between these rows
 * and a TNetworkSource. The constructor creates the controls and keeps them in FControls by
 * element name. EditSource fills them and btnOKClick writes them back, both choosing the
 * conversion by the control's widget type.
 */
#include "networks/TfrmNetworkConfig.h"

#include "networks/TNetworkSource.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

// FKind is a reference, so Kind must outlive the dialog; Configure passes the source's own member.
TfrmNetworkConfig::TfrmNetworkConfig(const TNetworkKind& Kind, QWidget* Parent)
    : TfrmFeedConfig(Kind.Feed, Parent)
    , FKind(Kind)
{
    // The cast is unchecked: the base dialog must lay groupSettings out as a grid with a widget at
    // row 0, column 0.
    auto* grid = static_cast<QGridLayout*>(groupSettings->layout());
    if (auto* label = qobject_cast<QLabel*>(grid->itemAtPosition(0, 0)->widget()))
        label->setText(Kind.AddressCaption);
    editURL->setText(Kind.DefaultAddress);
    spinRefresh->setValue(Kind.DefaultRate);
    if (Kind.AddressIsFile) {
        auto* browse = new QPushButton(QStringLiteral("Browse..."), groupSettings);
        connect(browse, &QPushButton::clicked, this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), editURL->text(),
                QStringLiteral("Posts (*.csv *.json *.xml *.rss *.atom);;All files (*)"));
            // Cancelling the file dialog returns an empty name, which must not wipe the address.
            if (!file.isEmpty())
                editURL->setText(file);
        });
        grid->addWidget(browse, 0, 3);
    }
    // Starts below the rows the base dialog has already placed.
    int row = grid->rowCount();
    for (const TNetworkSetting& setting : Kind.Settings) {
        QWidget* control = nullptr;
        if (setting.Kind == TNetworkSetting::skCheck) {
            control = new QCheckBox(setting.Caption, groupSettings);
            // A check box carries its own caption and spans all three columns; other controls get
            // a label in column 0.
            grid->addWidget(control, row++, 0, 1, 3);
        } else {
            if (setting.Kind == TNetworkSetting::skNumber) {
                auto* spin = new QSpinBox(groupSettings);
                // Needed before EditSource sets a value, because a spin box clamps to its range:
                // with the standard 0 to 99, a setting of 500 would show as 99.
                spin->setRange(setting.Min, setting.Max);
                control = spin;
            } else {
                auto* edit = new QLineEdit(groupSettings);
                if (setting.Kind == TNetworkSetting::skSecret)
                    edit->setEchoMode(QLineEdit::Password);
                control = edit;
            }
            grid->addWidget(new QLabel(setting.Caption, groupSettings), row, 0);
            grid->addWidget(control, row++, 1, 1, 2);
        }
        control->setObjectName(setting.Element);
        FControls.insert(setting.Element, control);
    }
    // Comes after the rows are added, so that the height includes them.
    resize(480, sizeHint().height());
}

void TfrmNetworkConfig::EditSource(TNetworkSource* Source)
{
    TfrmFeedConfig::EditSource(Source);
    FNetworkSource = Source;
    for (const TNetworkSetting& setting : FKind.Settings) {
        QWidget* control = FControls.value(setting.Element);
        // The casts give null for a missing control, so such a setting is passed over.
        if (auto* check = qobject_cast<QCheckBox*>(control))
            check->setChecked(Source->Setting(setting.Element).toBool());
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            spin->setValue(Source->Setting(setting.Element).toInt());
        else if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(setting.Kind == TNetworkSetting::skSecret
                    ? Source->Secret(setting.Element)
                    : Source->Setting(setting.Element).toString());
    }
}

void TfrmNetworkConfig::btnOKClick()
{
    // Without a prior EditSource there is nothing to write to, and only the base handler runs.
    if (FNetworkSource) {
        for (const TNetworkSetting& setting : FKind.Settings) {
            QWidget* control = FControls.value(setting.Element);
            if (auto* check = qobject_cast<QCheckBox*>(control))
                FNetworkSource->SetSetting(setting.Element, check->isChecked());
            else if (auto* spin = qobject_cast<QSpinBox*>(control))
                FNetworkSource->SetSetting(setting.Element, spin->value());
            else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
                if (setting.Kind == TNetworkSetting::skSecret)
                    FNetworkSource->SetSecret(setting.Element, edit->text());
                else
                    FNetworkSource->SetSetting(setting.Element, edit->text().trimmed());
            }
        }
    }
    // Runs last, so the source already holds the new values when exec returns and Configure
    // restarts the timer.
    TfrmFeedConfig::btnOKClick();
}
