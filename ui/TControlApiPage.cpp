#include "ui/TControlApiPage.h"

#include "api/TAccessToken.h"
#include "api/TControlServer.h"
#include "content/TControlApiSettings.h"
#include "content/TgvConfigData.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TControlApiPage::TControlApiPage(QWidget* Parent)
    : QWidget(Parent)
    , FEnabled(new QCheckBox(QStringLiteral("Serve the control API and the moderation page"), this))
    , FPort(new QSpinBox(this))
    , FBindAddress(new QLineEdit(this))
    , FTokenState(new QLabel(this))
    , FToken(new QLineEdit(this))
    , FNewToken(new QPushButton(QStringLiteral("New Token"), this))
    , FOutputKeyState(new QLabel(this))
    , FOutputKey(new QLineEdit(this))
    , FNewOutputKey(new QPushButton(QStringLiteral("New Output Key"), this))
    , FCertificate(new QLineEdit(this))
    , FKey(new QLineEdit(this))
{
    FEnabled->setObjectName(QStringLiteral("cbControlApi"));
    FPort->setObjectName(QStringLiteral("spinControlPort"));
    FBindAddress->setObjectName(QStringLiteral("editBindAddress"));
    FNewToken->setObjectName(QStringLiteral("btnNewToken"));
    FToken->setObjectName(QStringLiteral("editToken"));
    FPort->setRange(1, 65535);
    FBindAddress->setToolTip(QStringLiteral(
        "127.0.0.1 serves this computer only; any other address (0.0.0.0 for all) needs an access token"));
    FNewOutputKey->setObjectName(QStringLiteral("btnNewOutputKey"));
    FOutputKey->setObjectName(QStringLiteral("editOutputKey"));
    FNewOutputKey->setToolTip(QStringLiteral(
        "A key that opens the output pages (/output) and nothing else, for the browser inputs of mixers"));
    for (QLineEdit* shown : { FToken, FOutputKey }) {
        shown->setReadOnly(true);
        shown->setVisible(false);
    }
    FCertificate->setPlaceholderText(QStringLiteral("PEM certificate file (TLS when both are set)"));
    FKey->setPlaceholderText(QStringLiteral("PEM private key file"));

    auto* group = new QGroupBox(QStringLiteral("Control API"), this);
    auto* form = new QFormLayout(group);
    form->addRow(FEnabled);
    form->addRow(QStringLiteral("Port:"), FPort);
    form->addRow(QStringLiteral("Bind address:"), FBindAddress);
    form->addRow(QStringLiteral("Access token:"), FTokenState);
    form->addRow(QString(), FToken);
    form->addRow(QString(), FNewToken);
    form->addRow(QStringLiteral("Output key:"), FOutputKeyState);
    form->addRow(QString(), FOutputKey);
    form->addRow(QString(), FNewOutputKey);
    form->addRow(QStringLiteral("TLS certificate:"), FCertificate);
    form->addRow(QStringLiteral("TLS key:"), FKey);
    (new QVBoxLayout(this))->addWidget(group);

    connect(FEnabled, &QCheckBox::toggled, this, &TControlApiPage::Store);
    connect(FPort, &QSpinBox::valueChanged, this, &TControlApiPage::Store);
    for (QLineEdit* edit : { FBindAddress, FCertificate, FKey })
        connect(edit, &QLineEdit::textEdited, this, &TControlApiPage::Store);
    connect(FNewToken, &QPushButton::clicked, this, [this] {
        NewSecret(FToken, [](const QString& Secret, TControlApiSettings& Settings) {
            TAccessToken::Store(Secret, Settings);
        });
    });
    connect(FNewOutputKey, &QPushButton::clicked, this, [this] {
        NewSecret(FOutputKey, [](const QString& Secret, TControlApiSettings& Settings) {
            TAccessToken::Store(Secret, Settings.OutputKeyHash, Settings.OutputKeySalt);
        });
    });
}

void TControlApiPage::SetConfig(TgvConfigData* Config)
{
    FConfig = nullptr; // no write-backs while the controls are filled
    const TControlApiSettings& settings = Config->ControlApi();
    FEnabled->setChecked(settings.Enabled);
    FPort->setValue(settings.Port);
    FBindAddress->setText(settings.BindAddress);
    FCertificate->setText(settings.CertificateFile);
    FKey->setText(settings.KeyFile);
    FConfig = Config;
    ShowTokenState();
}

void TControlApiPage::Store()
{
    if (!FConfig)
        return;
    TControlApiSettings settings = FConfig->ControlApi();
    settings.Enabled = FEnabled->isChecked();
    settings.Port = FPort->value();
    settings.BindAddress = FBindAddress->text().trimmed();
    settings.CertificateFile = FCertificate->text().trimmed();
    settings.KeyFile = FKey->text().trimmed();
    FConfig->SetControlApi(settings);
}

void TControlApiPage::NewSecret(
    QLineEdit* Shown, void (*Keep)(const QString& Secret, TControlApiSettings& Settings))
{
    if (!FConfig)
        return;
    const QString secret = TAccessToken::Generate();
    TControlApiSettings settings = FConfig->ControlApi();
    Keep(secret, settings);
    FConfig->SetControlApi(settings);
    // Shown this once: only its hash is kept.
    Shown->setText(secret);
    Shown->setVisible(true);
    Shown->selectAll();
    ShowTokenState();
}

void TControlApiPage::ShowTokenState()
{
    const auto state = [](bool Has, bool Shown, const QString& None) {
        return !Has ? None
            : Shown ? QStringLiteral("New: copy it now, it is not shown again (it takes effect with OK)")
                    : QStringLiteral("Set (only its hash is kept)");
    };
    const TControlApiSettings settings = FConfig ? FConfig->ControlApi() : TControlApiSettings();
    FTokenState->setText(state(
        settings.HasToken(), FToken->isVisible(), QStringLiteral("None: the API serves this computer only")));
    FOutputKeyState->setText(state(settings.HasOutputKey(), FOutputKey->isVisible(),
        settings.HasToken() ? QStringLiteral("None: output pages cannot open while a token is set")
                            : QStringLiteral("None: output pages on this computer need no key")));
}

void TControlApiPage::Apply()
{
    TControlServer* server = TControlServer::Instance();
    if (!FConfig || !server)
        return;
    const QString error = server->Apply(FConfig->ControlApi());
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Control API"), error);
}
