#include "ui/TObsPage.h"

#include "foundation/AppFolder.h"
#include "obslink/TObsLink.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QVBoxLayout>

TObsPage::TObsPage(TObsLink* Link, QWidget* Parent)
    : QWidget(Parent)
    , FEnabled(new QCheckBox(QStringLiteral("Ask OBS Studio whether its program shows gvTallis"), this))
    , FHost(new QLineEdit(this))
    , FPort(new QSpinBox(this))
    , FPassword(new QLineEdit(this))
    , FState(new QLabel(this))
    , FLink(Link)
{
    FEnabled->setObjectName(QStringLiteral("cbObsLink"));
    FHost->setObjectName(QStringLiteral("editObsHost"));
    FPort->setObjectName(QStringLiteral("spinObsPort"));
    FPassword->setObjectName(QStringLiteral("editObsPassword"));
    FState->setObjectName(QStringLiteral("lblObsState"));
    FPort->setRange(1, 65535);
    FPassword->setEchoMode(QLineEdit::Password);
    FPassword->setToolTip(QStringLiteral("OBS: Tools > WebSocket Server Settings; kept in the secret store"));
    FState->setWordWrap(true);

    const TObsLinkSettings settings = TObsLinkSettings::Load(ApplicationFolder());
    FEnabled->setChecked(settings.Enabled);
    FHost->setText(settings.Host);
    FPort->setValue(settings.Port);
    FPassword->setText(settings.Password);

    auto* group = new QGroupBox(QStringLiteral("OBS Studio (obs-websocket 5)"), this);
    auto* form = new QFormLayout(group);
    form->addRow(FEnabled);
    form->addRow(QStringLiteral("Host:"), FHost);
    form->addRow(QStringLiteral("Port:"), FPort);
    form->addRow(QStringLiteral("Password:"), FPassword);
    form->addRow(QStringLiteral("State:"), FState);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
    if (FLink)
        connect(FLink, &TObsLink::TallyChanged, this, &TObsPage::ShowState);
    ShowState();
}

TObsLinkSettings TObsPage::Settings() const
{
    TObsLinkSettings settings;
    settings.Enabled = FEnabled->isChecked();
    settings.Host = FHost->text().trimmed();
    settings.Port = FPort->value();
    settings.Password = FPassword->text();
    return settings;
}

void TObsPage::Apply()
{
    const TObsLinkSettings settings = Settings();
    if (!settings.Save(ApplicationFolder()))
        QMessageBox::warning(this, QStringLiteral("OBS"),
            QStringLiteral("The OBS settings could not be saved in %1.").arg(ApplicationFolder()));
    if (FLink)
        FLink->Apply(settings);
}

void TObsPage::ShowState()
{
    if (!FLink || !FLink->Enabled()) {
        FState->setText(QStringLiteral("Off"));
        return;
    }
    const TObsTally& tally = FLink->Tally();
    if (!tally.Connected) {
        FState->setText(tally.Problem.isEmpty() ? QStringLiteral("Connecting to OBS ...")
                                                : QStringLiteral("Not connected: ") + tally.Problem);
        return;
    }
    FState->setText(QStringLiteral("Connected; OBS's program scene is \"%1\"").arg(tally.ProgramScene));
}
