#include "feeds/TfrmFeedConfig.h"

#include "feeds/TFeedSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TfrmFeedConfig::TfrmFeedConfig(const TFeedKind& Kind, QWidget* Parent)
    : QDialog(Parent)
{
    setWindowTitle(Kind.CaptionName + QStringLiteral(" Configuration"));
    setModal(true);

    groupSettings = new QGroupBox(Kind.CaptionName + QStringLiteral(" Settings"), this);
    editURL = new QLineEdit(QStringLiteral("http://"), groupSettings);
    editURL->setObjectName(QStringLiteral("editURL"));
    spinRefresh = new QSpinBox(groupSettings);
    spinRefresh->setObjectName(QStringLiteral("spinRefresh"));
    spinRefresh->setRange(Kind.MinRate, Kind.MaxRate);
    spinRefresh->setValue(Kind.MinRate);
    cbStripHttp = new QCheckBox(QStringLiteral("Strip http:// links from text field"), groupSettings);
    cbStripHttp->setObjectName(QStringLiteral("cbStripHttp"));
    cbStripNonAscii = new QCheckBox(QStringLiteral("Strip non-ASCII data from text field"), groupSettings);
    cbStripNonAscii->setObjectName(QStringLiteral("cbStripNonAscii"));

    auto* grid = new QGridLayout(groupSettings);
    grid->addWidget(new QLabel(QStringLiteral("URL:"), groupSettings), 0, 0);
    grid->addWidget(editURL, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Refresh Rate:"), groupSettings), 1, 0);
    grid->addWidget(spinRefresh, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("seconds"), groupSettings), 1, 2);
    grid->addWidget(cbStripHttp, 2, 0, 1, 3);
    grid->addWidget(cbStripNonAscii, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(groupSettings);
    layout->addLayout(buttons);
    resize(420, sizeHint().height());
}

void TfrmFeedConfig::EditSource(TFeedSource* Source)
{
    FSource = Source;
    if (!Source)
        return;
    const TFeedConfig& config = Source->Config();
    editURL->setText(config.URL());
    spinRefresh->setValue(config.RefreshRate());
    cbStripHttp->setChecked(config.StripHttp());
    cbStripNonAscii->setChecked(config.StripNonAscii());
}

void TfrmFeedConfig::btnOKClick()
{
    if (FSource) {
        TFeedConfig& config = FSource->Config();
        config.SetURL(editURL->text().trimmed());
        config.SetRefreshRate(spinRefresh->value());
        config.SetStripHttp(cbStripHttp->isChecked());
        config.SetStripNonAscii(cbStripNonAscii->isChecked());
    }
    accept();
}
