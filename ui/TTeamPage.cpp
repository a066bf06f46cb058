#include "ui/TTeamPage.h"

#include "team/TTeamLink.h"
#include "team/TTeamSeat.h"
#include "team/TTeamSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

TTeamPage::TTeamPage(QWidget* Parent)
    : QWidget(Parent)
    , FEnabled(
          new QCheckBox(QStringLiteral("Share this seat's moderation and as-run log with the team"), this))
    , FUri(new QLineEdit(this))
    , FHost(new QLineEdit(this))
    , FPort(new QSpinBox(this))
    , FDatabase(new QLineEdit(this))
    , FUser(new QLineEdit(this))
    , FPassword(new QLineEdit(this))
    , FTls(new QComboBox(this))
    , FSeat(new QLineEdit(this))
    , FTest(new QPushButton(QStringLiteral("Test"), this))
    , FResult(new QLabel(this))
{
    FEnabled->setObjectName(QStringLiteral("cbTeam"));
    FTest->setObjectName(QStringLiteral("btnTeamTest"));
    FResult->setObjectName(QStringLiteral("lblTeamResult"));
    FUri->setObjectName(QStringLiteral("editTeamUri"));
    FHost->setObjectName(QStringLiteral("editTeamHost"));
    FPort->setObjectName(QStringLiteral("spinTeamPort"));
    FDatabase->setObjectName(QStringLiteral("editTeamDatabase"));
    FUser->setObjectName(QStringLiteral("editTeamUser"));
    FPassword->setObjectName(QStringLiteral("editTeamPassword"));
    FSeat->setObjectName(QStringLiteral("editTeamSeat"));
    FResult->setWordWrap(true);
    FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FUri->setPlaceholderText(
        QStringLiteral("postgresql://user@host:5432/database (instead of the fields below)"));
    FPort->setRange(1, 65535);
    FPassword->setEchoMode(QLineEdit::Password);
    FTls->addItems({ QStringLiteral("prefer"), QStringLiteral("require"), QStringLiteral("verify-ca"),
        QStringLiteral("verify-full"), QStringLiteral("disable") });
    FSeat->setPlaceholderText(TTeamSettings::DefaultSeat());

    auto* group = new QGroupBox(QStringLiteral("Team Database"), this);
    auto* form = new QFormLayout(group);
    form->addRow(FEnabled);
    form->addRow(QStringLiteral("URI:"), FUri);
    form->addRow(QStringLiteral("Host:"), FHost);
    form->addRow(QStringLiteral("Port:"), FPort);
    form->addRow(QStringLiteral("Database:"), FDatabase);
    form->addRow(QStringLiteral("User:"), FUser);
    form->addRow(QStringLiteral("Password:"), FPassword);
    form->addRow(QStringLiteral("TLS:"), FTls);
    form->addRow(QStringLiteral("Seat name:"), FSeat);
    form->addRow(FTest, FResult);
    (new QVBoxLayout(this))->addWidget(group);
    connect(FTest, &QPushButton::clicked, this, &TTeamPage::Test);
    Fill(TTeamSeat::Instance() ? TTeamSeat::Instance()->Settings() : TTeamSettings::Load());
}

void TTeamPage::Fill(const TTeamSettings& Settings)
{
    FEnabled->setChecked(Settings.Enabled);
    FUri->setText(Settings.Uri);
    FHost->setText(Settings.Host);
    FPort->setValue(Settings.Port);
    FDatabase->setText(Settings.Database);
    FUser->setText(Settings.User);
    FPassword->setText(Settings.Password);
    FTls->setCurrentText(Settings.TlsMode);
    FSeat->setText(Settings.Seat);
}

TTeamSettings TTeamPage::Settings() const
{
    TTeamSettings settings;
    settings.Enabled = FEnabled->isChecked();
    settings.Uri = FUri->text().trimmed();
    settings.Host = FHost->text().trimmed();
    settings.Port = FPort->value();
    settings.Database = FDatabase->text().trimmed();
    settings.User = FUser->text().trimmed();
    settings.Password = FPassword->text();
    settings.TlsMode = FTls->currentText();
    settings.Seat = FSeat->text().trimmed();
    return settings;
}

void TTeamPage::Apply()
{
    const TTeamSettings settings = Settings();
    if (TTeamSeat* seat = TTeamSeat::Instance(); seat && settings == seat->Settings())
        return;
    settings.Save();
    if (TTeamSeat* seat = TTeamSeat::Instance())
        seat->Apply(settings);
}

void TTeamPage::Test()
{
    FTest->setEnabled(false);
    FResult->setText(QStringLiteral("Testing..."));
    auto answer = std::make_shared<QString>();
    // The server may take seconds to answer, or never: the window stays live meanwhile.
    QThread* probe
        = QThread::create([answer, settings = Settings()] { *answer = TTeamLink::Probe(settings); });
    QPointer<TTeamPage> page(this);
    connect(probe, &QThread::finished, probe, [page, answer, probe] {
        probe->deleteLater();
        if (!page)
            return;
        page->FTest->setEnabled(true);
        page->FResult->setText(answer->isEmpty()
                ? QStringLiteral("The team database works.")
                : QStringLiteral("Cannot use the team database: %1.").arg(*answer));
    });
    probe->start();
}
