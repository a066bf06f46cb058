#pragma once
#include "content/TControlApiSettings.h"
#include "content/TGPIItem.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class TXML;

// The program-wide settings held in "Config.xml": the image cache folder, the defaults of new
// data sources, the GPI rules, and the credentials of outside services (defaults are the values
// the program ships with). The secrets among them (the Twitter application's key and secret, the
// monitor secret, the mail password) are kept in the secret store, not in "Config.xml"; one the
// store cannot take stays in the file, which only its owner may read. Main thread only.
class TSaveStatus;

class TgvConfigData {
public:
    TgvConfigData();
    ~TgvConfigData();
    TgvConfigData(const TgvConfigData&) = delete;
    TgvConfigData& operator=(const TgvConfigData&) = delete;

    // Copies every setting and replaces the rules with copies of Config's rules.
    void Assign(const TgvConfigData& Config);
    // Appends a rule and takes ownership; nullptr is ignored.
    void AddGPIItem(TGPIItem* Item);
    // Removes and frees a rule of this list; a rule not in the list is left alone.
    void RemoveGPIItem(TGPIItem* Item);
    // Reads "Config.xml" of the application folder and the secrets the file does not hold from
    // the secret store; a missing file changes nothing, values the file does not supply keep
    // their defaults. A file that does not load completely is moved aside and reported
    // (TUnreadableFiles), and what could be read is saved in its place; a file that holds
    // secrets (written by an earlier version) is saved again at once, with them in the store.
    void LoadConfiguration();
    // Replaces "Config.xml" atomically and writes the secrets to the secret store; false (and the
    // previous file whole) when the file cannot be written. The result goes to Status when given
    // (which logs a failure and shows it to the operator), else a failure is logged here.
    bool SaveConfiguration(TSaveStatus* Status = nullptr) const;

    // The default folder of downloaded pictures: "Cache/Images" under the application folder.
    static QString DefaultImageCacheFolder();
    // The path of "Config.xml" in the application folder.
    static QString ConfigFileName();

    QString ImageCacheFolder() const { return FImageCacheFolder; }
    void SetImageCacheFolder(const QString& Value) { FImageCacheFolder = Value; }
    int DefaultFontSize() const { return FDefaultFontSize; }
    void SetDefaultFontSize(int Value) { FDefaultFontSize = Value; }
    bool AutoAssignColors() const { return FAutoAssignColors; }
    void SetAutoAssignColors(bool Value) { FAutoAssignColors = Value; }
    // The largest picture the image cache downloads, in megabytes ("maximagesize"); 20 unless set,
    // and a stored value of 0 or less reads as 20.
    int MaxImageSizeMB() const { return FMaxImageSizeMB; }
    void SetMaxImageSizeMB(int Value) { FMaxImageSizeMB = Value; }
    // The most a day's diagnostic log file takes, in MB.
    int LogFileBoundMB() const { return FLogFileBoundMB; }
    void SetLogFileBoundMB(int Value) { FLogFileBoundMB = Value; }
    int GPICount() const { return int(FGPIItems.size()); }
    // The rule at Index; throws std::out_of_range outside 0 .. GPICount() - 1.
    TGPIItem* GPIItem(int Index) const;

    // The Twitter application's OAuth client credentials.
    QString TwitterConsumerKey() const { return FTwitterConsumerKey; }
    void SetTwitterConsumerKey(const QString& Value) { FTwitterConsumerKey = Value; }
    QString TwitterConsumerSecret() const { return FTwitterConsumerSecret; }
    void SetTwitterConsumerSecret(const QString& Value) { FTwitterConsumerSecret = Value; }
    // Where the Twitter API and its authorize pages are (the service's own hosts by default).
    QString TwitterApiBaseURL() const { return FTwitterApiBaseURL; }
    QString TwitterWebBaseURL() const { return FTwitterWebBaseURL; }
    // The 8-character secret of the monitor service's login token.
    QString MonitorSecret() const { return FMonitorSecret; }
    void SetMonitorSecret(const QString& Value) { FMonitorSecret = Value; }
    // The support mailbox that exception reports are sent to.
    QString SupportMailServer() const { return FSupportMailServer; }
    void SetSupportMailServer(const QString& Value) { FSupportMailServer = Value; }
    int SupportMailPort() const { return FSupportMailPort; }
    void SetSupportMailPort(int Value) { FSupportMailPort = Value; }
    QString SupportMailAccount() const { return FSupportMailAccount; }
    void SetSupportMailAccount(const QString& Value) { FSupportMailAccount = Value; }
    QString SupportMailPassword() const { return FSupportMailPassword; }
    void SetSupportMailPassword(const QString& Value) { FSupportMailPassword = Value; }
    // The control server: off, on 127.0.0.1, unless set.
    const TControlApiSettings& ControlApi() const { return FControlApi; }
    void SetControlApi(const TControlApiSettings& Value) { FControlApi = Value; }

private:
    // A setting kept in the secret store: its element in "Config.xml" of earlier versions.
    struct TSecretSetting {
        QString Group;
        QString Name;
        QString TgvConfigData::*Value;
        QString Default;
    };
    static const QList<TSecretSetting>& SecretSettings();
    // The store's key of a secret: the configuration file's path and the setting's element, so
    // that two application folders on one machine keep their own.
    static QString SecretKey(const TSecretSetting& Setting);
    // Fills the secrets the document (root "config") does not hold from the store; true when it
    // held any itself.
    bool ReadSecrets(TXML& xml);

    void SetDefaults();
    // Reads the settings from the document whose root is "config"; why not all of it could be
    // read, or empty.
    QString ReadConfiguration(TXML& xml);

    QString FImageCacheFolder;
    std::vector<std::unique_ptr<TGPIItem>> FGPIItems;
    int FDefaultFontSize;
    bool FAutoAssignColors;
    int FMaxImageSizeMB;
    int FLogFileBoundMB;
    QString FTwitterConsumerKey;
    QString FTwitterConsumerSecret;
    QString FTwitterApiBaseURL;
    QString FTwitterWebBaseURL;
    QString FMonitorSecret;
    QString FSupportMailServer;
    int FSupportMailPort;
    QString FSupportMailAccount;
    QString FSupportMailPassword;
    TControlApiSettings FControlApi;
};
