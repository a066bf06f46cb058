#include "content/TgvConfigData.h"
#include "content/TSaveStatus.h"
#include "foundation/TFeedSecretStore.h"

#include "foundation/AppFolder.h"
#include "foundation/DocumentFile.h"
#include "foundation/TUnreadableFiles.h"
#include "foundation/TXML.h"
#include "foundation/TmkLogFile.h"
#include "monitor/TMonitorAgent.h"

#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace {
// The program ships without a registered Twitter application: whoever deploys it registers one
// and enters its key and secret in "Config.xml".
const QString DefaultTwitterConsumerKey;
const QString DefaultTwitterConsumerSecret;
const QString DefaultTwitterApiBaseURL = QStringLiteral("https://api.twitter.com");
const QString DefaultTwitterWebBaseURL = QStringLiteral("https://twitter.com");
// The support mailbox is the deployer's too; reports cannot be mailed until it is configured.
const QString DefaultMonitorSecret = QString::fromLatin1(TMonitorAgent::DefaultSharedSecret);
const QString DefaultSupportMailServer;
constexpr int DefaultSupportMailPort = 8025;
const QString DefaultSupportMailAccount;
const QString DefaultSupportMailPassword;
constexpr int DefaultFontSizeValue = 9;
constexpr int DefaultMaxImageSizeMB = 20;
constexpr int DefaultLogFileBoundMB = 256;
} // namespace

TgvConfigData::TgvConfigData()
{
    SetDefaults();
}

TgvConfigData::~TgvConfigData() = default;

void TgvConfigData::SetDefaults()
{
    FImageCacheFolder = DefaultImageCacheFolder();
    FGPIItems.clear();
    FDefaultFontSize = DefaultFontSizeValue;
    FAutoAssignColors = false;
    FMaxImageSizeMB = DefaultMaxImageSizeMB;
    FLogFileBoundMB = DefaultLogFileBoundMB;
    FTwitterConsumerKey = DefaultTwitterConsumerKey;
    FTwitterConsumerSecret = DefaultTwitterConsumerSecret;
    FTwitterApiBaseURL = DefaultTwitterApiBaseURL;
    FTwitterWebBaseURL = DefaultTwitterWebBaseURL;
    FMonitorSecret = DefaultMonitorSecret;
    FSupportMailServer = DefaultSupportMailServer;
    FSupportMailPort = DefaultSupportMailPort;
    FSupportMailAccount = DefaultSupportMailAccount;
    FSupportMailPassword = DefaultSupportMailPassword;
    FControlApi = TControlApiSettings();
}

QString TgvConfigData::DefaultImageCacheFolder()
{
    return ApplicationFolder() + QStringLiteral("Cache/Images");
}

QString TgvConfigData::ConfigFileName()
{
    return ApplicationFolder() + QStringLiteral("Config.xml");
}

void TgvConfigData::Assign(const TgvConfigData& Config)
{
    if (&Config == this)
        return;
    FImageCacheFolder = Config.FImageCacheFolder;
    FDefaultFontSize = Config.FDefaultFontSize;
    FAutoAssignColors = Config.FAutoAssignColors;
    FMaxImageSizeMB = Config.FMaxImageSizeMB;
    FLogFileBoundMB = Config.FLogFileBoundMB;
    FTwitterConsumerKey = Config.FTwitterConsumerKey;
    FTwitterConsumerSecret = Config.FTwitterConsumerSecret;
    FTwitterApiBaseURL = Config.FTwitterApiBaseURL;
    FTwitterWebBaseURL = Config.FTwitterWebBaseURL;
    FMonitorSecret = Config.FMonitorSecret;
    FSupportMailServer = Config.FSupportMailServer;
    FSupportMailPort = Config.FSupportMailPort;
    FSupportMailAccount = Config.FSupportMailAccount;
    FSupportMailPassword = Config.FSupportMailPassword;
    FControlApi = Config.FControlApi;
    FGPIItems.clear();
    for (const auto& item : Config.FGPIItems) {
        auto copy = std::make_unique<TGPIItem>();
        copy->Assign(*item);
        FGPIItems.push_back(std::move(copy));
    }
}

void TgvConfigData::AddGPIItem(TGPIItem* Item)
{
    if (Item)
        FGPIItems.emplace_back(Item);
}

void TgvConfigData::RemoveGPIItem(TGPIItem* Item)
{
    const auto it = std::find_if(FGPIItems.begin(), FGPIItems.end(),
        [Item](const std::unique_ptr<TGPIItem>& Own) { return Own.get() == Item; });
    if (it != FGPIItems.end())
        FGPIItems.erase(it);
}

TGPIItem* TgvConfigData::GPIItem(int Index) const
{
    if (Index < 0 || Index >= GPICount())
        throw std::out_of_range("TgvConfigData: GPI rule index out of range");
    return FGPIItems[Index].get();
}

void TgvConfigData::LoadConfiguration()
{
    const QString fileName = ConfigFileName();
    TXML xml;
    QString problem;
    if (!LoadDocumentFile(xml, fileName, QStringLiteral("config"), problem))
        return;
    bool secretsInFile = false;
    if (xml.SetRoot() && xml.Root()->Name() == u"config") {
        const QString unread = ReadConfiguration(xml);
        if (problem.isEmpty())
            problem = unread;
        secretsInFile = ReadSecrets(xml);
    }
    if (problem.isEmpty()) {
        if (secretsInFile)
            SaveConfiguration();
        return;
    }
    // What could be read is the configuration from now on, also at the next start; the copy
    // keeps the operator's file.
    if (TUnreadableFiles::SetAside(fileName, problem))
        SaveConfiguration();
}

QString TgvConfigData::ReadConfiguration(TXML& xml)
{
    static const QStringList known { QStringLiteral("imagecachefolder"), QStringLiteral("defaultfontsize"),
        QStringLiteral("autocolor"), QStringLiteral("maximagesize"), QStringLiteral("gpi"),
        QStringLiteral("twitter"), QStringLiteral("monitor"), QStringLiteral("supportmail"),
        QStringLiteral("controlapi") };
    QString problem;
    const TXMLElement* const root = xml.Root();
    for (int i = 0; i < root->ChildCount() && problem.isEmpty(); ++i)
        if (!known.contains(root->Child(i)->Name()))
            problem = QStringLiteral("it holds an element \"%1\" the program does not know")
                          .arg(TXMLBase::ShownName(root->Child(i)->Name()));

    // A value the file was cut inside may be cut short: its default serves instead.
    const auto whole = [&xml](const QString& Name) {
        const TXMLElement* element = xml.Current()->FindChild(Name);
        return !element || !element->Unfinished();
    };
    xml.SetRoot();
    FImageCacheFolder = whole(QStringLiteral("imagecachefolder"))
        ? xml.TextByName(QStringLiteral("imagecachefolder")).AsString(DefaultImageCacheFolder())
        : DefaultImageCacheFolder();
    FDefaultFontSize = whole(QStringLiteral("defaultfontsize"))
        ? xml.TextByName(QStringLiteral("defaultfontsize")).AsInteger(DefaultFontSizeValue)
        : DefaultFontSizeValue;
    FAutoAssignColors
        = whole(QStringLiteral("autocolor")) && xml.TextByName(QStringLiteral("autocolor")).AsBool(false);
    FMaxImageSizeMB = whole(QStringLiteral("maximagesize"))
        ? xml.TextByName(QStringLiteral("maximagesize")).AsInteger(DefaultMaxImageSizeMB)
        : DefaultMaxImageSizeMB;
    if (FMaxImageSizeMB <= 0)
        FMaxImageSizeMB = DefaultMaxImageSizeMB;
    FGPIItems.clear();
    xml.PushBookMark();
    if (xml.MoveTo(QStringLiteral("gpi"))) {
        const TXMLElement* const gpi = xml.Current();
        for (int i = 0; i < gpi->ChildCount(); ++i) {
            TXMLElement* const element = gpi->Child(i);
            // A rule the file was cut inside may lack its board, pin or data source.
            if (element->Unfinished())
                continue;
            if (element->Name() != u"item") {
                if (problem.isEmpty())
                    problem = QStringLiteral("it holds an element \"%1\" that is not a GPI rule")
                                  .arg(TXMLBase::ShownName(element->Name()));
                continue;
            }
            xml.SetCurrentElement(element);
            auto item = std::make_unique<TGPIItem>();
            item->LoadFromXML(xml);
            FGPIItems.push_back(std::move(item));
        }
    }
    xml.PopBookMark();

    const auto read = [&](const QString& Group, const QString& Name, const QString& Default) {
        xml.PushBookMark();
        const QString value
            = xml.MoveTo(Group) && whole(Name) ? xml.TextByName(Name).AsString(Default) : Default;
        xml.PopBookMark();
        return value;
    };
    FTwitterConsumerKey
        = read(QStringLiteral("twitter"), QStringLiteral("consumerkey"), DefaultTwitterConsumerKey);
    FTwitterConsumerSecret
        = read(QStringLiteral("twitter"), QStringLiteral("consumersecret"), DefaultTwitterConsumerSecret);
    FTwitterApiBaseURL = read(QStringLiteral("twitter"), QStringLiteral("apibase"), DefaultTwitterApiBaseURL);
    FTwitterWebBaseURL = read(QStringLiteral("twitter"), QStringLiteral("webbase"), DefaultTwitterWebBaseURL);
    FMonitorSecret = read(QStringLiteral("monitor"), QStringLiteral("secret"), DefaultMonitorSecret);
    FSupportMailServer
        = read(QStringLiteral("supportmail"), QStringLiteral("server"), DefaultSupportMailServer);
    FSupportMailPort = read(QStringLiteral("supportmail"), QStringLiteral("port"), QString()).toInt();
    if (FSupportMailPort <= 0 || FSupportMailPort > 65535)
        FSupportMailPort = DefaultSupportMailPort;
    FSupportMailAccount
        = read(QStringLiteral("supportmail"), QStringLiteral("account"), DefaultSupportMailAccount);
    FLogFileBoundMB = read(QStringLiteral("log"), QStringLiteral("daymb"), QString()).toInt();
    if (FLogFileBoundMB <= 0)
        FLogFileBoundMB = DefaultLogFileBoundMB;
    FSupportMailPassword
        = read(QStringLiteral("supportmail"), QStringLiteral("password"), DefaultSupportMailPassword);

    const TControlApiSettings controlDefaults;
    const auto control = [&read](const QString& Name, const QString& Default) {
        return read(QStringLiteral("controlapi"), Name, Default);
    };
    FControlApi.Enabled = control(QStringLiteral("enabled"), QString()) == u"1";
    FControlApi.Port = control(QStringLiteral("port"), QString()).toInt();
    if (FControlApi.Port <= 0 || FControlApi.Port > 65535)
        FControlApi.Port = controlDefaults.Port;
    FControlApi.BindAddress = control(QStringLiteral("bind"), controlDefaults.BindAddress);
    FControlApi.TokenHash = control(QStringLiteral("tokenhash"), QString());
    FControlApi.TokenSalt = control(QStringLiteral("tokensalt"), QString());
    FControlApi.OutputKeyHash = control(QStringLiteral("outputkeyhash"), QString());
    FControlApi.OutputKeySalt = control(QStringLiteral("outputkeysalt"), QString());
    FControlApi.CertificateFile = control(QStringLiteral("certificate"), QString());
    FControlApi.KeyFile = control(QStringLiteral("key"), QString());
    return problem;
}

const QList<TgvConfigData::TSecretSetting>& TgvConfigData::SecretSettings()
{
    static const QList<TSecretSetting> settings {
        { QStringLiteral("twitter"), QStringLiteral("consumerkey"), &TgvConfigData::FTwitterConsumerKey,
            DefaultTwitterConsumerKey },
        { QStringLiteral("twitter"), QStringLiteral("consumersecret"), &TgvConfigData::FTwitterConsumerSecret,
            DefaultTwitterConsumerSecret },
        { QStringLiteral("monitor"), QStringLiteral("secret"), &TgvConfigData::FMonitorSecret,
            DefaultMonitorSecret },
        { QStringLiteral("supportmail"), QStringLiteral("password"), &TgvConfigData::FSupportMailPassword,
            DefaultSupportMailPassword },
    };
    return settings;
}

QString TgvConfigData::SecretKey(const TSecretSetting& Setting)
{
    return ConfigFileName() + QLatin1Char('#') + Setting.Group + QLatin1Char('/') + Setting.Name;
}

bool TgvConfigData::ReadSecrets(TXML& xml)
{
    bool heldInFile = false;
    TFeedSecretStore store;
    for (const TSecretSetting& setting : SecretSettings()) {
        xml.SetRoot();
        if (xml.MoveTo(setting.Group) && xml.ElementExists(setting.Name)) {
            heldInFile = true;
            continue;
        }
        const QString stored = store.Read(SecretKey(setting));
        if (!stored.isEmpty())
            this->*setting.Value = stored;
    }
    return heldInFile;
}

bool TgvConfigData::SaveConfiguration(TSaveStatus* Status) const
{
    // The secrets go to the store; one it cannot take stays in the file rather than being lost.
    TFeedSecretStore store;
    QList<QString TgvConfigData::*> unstored;
    for (const TSecretSetting& setting : SecretSettings()) {
        const QString value = this->*setting.Value;
        const QString secret = value == setting.Default ? QString() : value;
        if (store.Write(SecretKey(setting), secret) == TFeedSecretStore::spNone && !secret.isEmpty()) {
            Log(QStringLiteral("The %1 %2 could not be kept in the secret store: it stays in %3")
                    .arg(setting.Group, setting.Name, ConfigFileName()));
            unstored << setting.Value;
        }
    }
    // What "Config.xml" holds of a secret: the secret itself only when the store could not take it.
    const auto inFile = [this, &unstored](QString TgvConfigData::*Value, const QString& Default) {
        return unstored.contains(Value) ? this->*Value : Default;
    };

    TXML xml;
    xml.CreateElement(QStringLiteral("config"));
    xml.WriteElement(QStringLiteral("imagecachefolder"), FImageCacheFolder);
    xml.WriteElement(QStringLiteral("defaultfontsize"), qint32(FDefaultFontSize));
    xml.WriteElement(QStringLiteral("autocolor"), FAutoAssignColors);
    xml.CreateElement(QStringLiteral("gpi"));
    for (const auto& item : FGPIItems) {
        xml.CreateElement(QStringLiteral("item"));
        item->SaveToXML(xml);
        xml.CloseElement();
    }
    xml.CloseElement();
    xml.WriteElement(QStringLiteral("maximagesize"), qint32(FMaxImageSizeMB));

    // Credentials are written only when they differ from the shipped values, so the file holds no
    // secret the operator did not enter; a file that holds one is readable by its owner alone.
    struct TSetting {
        QString Name, Value, Default;
    };
    const auto writeGroup = [&xml](const QString& Group, const QList<TSetting>& Settings) {
        bool open = false;
        for (const TSetting& setting : Settings) {
            if (setting.Value == setting.Default)
                continue;
            if (!open)
                xml.CreateElement(Group);
            open = true;
            xml.WriteElement(setting.Name, setting.Value);
        }
        if (open)
            xml.CloseElement();
        return open;
    };
    bool credentials = writeGroup(QStringLiteral("twitter"),
        { { QStringLiteral("consumerkey"),
              inFile(&TgvConfigData::FTwitterConsumerKey, DefaultTwitterConsumerKey),
              DefaultTwitterConsumerKey },
            { QStringLiteral("consumersecret"),
                inFile(&TgvConfigData::FTwitterConsumerSecret, DefaultTwitterConsumerSecret),
                DefaultTwitterConsumerSecret },
            { QStringLiteral("apibase"), FTwitterApiBaseURL, DefaultTwitterApiBaseURL },
            { QStringLiteral("webbase"), FTwitterWebBaseURL, DefaultTwitterWebBaseURL } });
    credentials |= writeGroup(QStringLiteral("monitor"),
        { { QStringLiteral("secret"), inFile(&TgvConfigData::FMonitorSecret, DefaultMonitorSecret),
            DefaultMonitorSecret } });
    credentials |= writeGroup(QStringLiteral("supportmail"),
        { { QStringLiteral("server"), FSupportMailServer, DefaultSupportMailServer },
            { QStringLiteral("port"), QString::number(FSupportMailPort),
                QString::number(DefaultSupportMailPort) },
            { QStringLiteral("account"), FSupportMailAccount, DefaultSupportMailAccount },
            { QStringLiteral("password"),
                inFile(&TgvConfigData::FSupportMailPassword, DefaultSupportMailPassword),
                DefaultSupportMailPassword } });
    writeGroup(QStringLiteral("log"),
        { { QStringLiteral("daymb"), QString::number(FLogFileBoundMB),
            QString::number(DefaultLogFileBoundMB) } });
    // Only a program whose control server was set up writes the element.
    const TControlApiSettings controlDefaults;
    writeGroup(QStringLiteral("controlapi"),
        { { QStringLiteral("enabled"), FControlApi.Enabled ? QStringLiteral("1") : QStringLiteral("0"),
              QStringLiteral("0") },
            { QStringLiteral("port"), QString::number(FControlApi.Port),
                QString::number(controlDefaults.Port) },
            { QStringLiteral("bind"), FControlApi.BindAddress, controlDefaults.BindAddress },
            { QStringLiteral("tokenhash"), FControlApi.TokenHash, QString() },
            { QStringLiteral("tokensalt"), FControlApi.TokenSalt, QString() },
            { QStringLiteral("outputkeyhash"), FControlApi.OutputKeyHash, QString() },
            { QStringLiteral("outputkeysalt"), FControlApi.OutputKeySalt, QString() },
            { QStringLiteral("certificate"), FControlApi.CertificateFile, QString() },
            { QStringLiteral("key"), FControlApi.KeyFile, QString() } });
    xml.CloseElement();

    const QString fileName = ConfigFileName();
    xml.SetOwnerOnly(credentials);
    const bool saved = xml.SaveToFile(fileName);
    if (Status) {
        if (saved)
            Status->Saved(fileName);
        else
            Status->Failed(fileName, xml.LastError());
    } else if (!saved) {
        // The previous file stays; the log tells support why the settings did not stick.
        Log(QStringLiteral("Cannot save %1: %2").arg(fileName, xml.LastError()));
    }
    return saved;
}
