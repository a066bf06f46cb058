#include "app/DemoContent.h"

#include "content/CacheFileName.h"
#include "foundation/AppFolder.h"
#include "foundation/TXMLUnicode.h"
#include "foundation/TmkLogFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString DemoFolder()
{
    const QString own = ApplicationFolder() + QStringLiteral("Demo/");
    const QString installed = InstalledDataFolder();
    if (installed.isEmpty() || QFileInfo::exists(own + QStringLiteral("Playlists.xml")))
        return own;
    return installed + QStringLiteral("Demo/");
}

void SeedApplicationFolder()
{
    const QString folder = ApplicationFolder();
    if (!QDir().mkpath(folder))
        Log(QStringLiteral("Cannot create the application folder ") + folder);
    const QString installed = InstalledDataFolder();
    if (installed.isEmpty() || QFileInfo::exists(folder + QStringLiteral("Engine/Engine.ini"))
        || QFileInfo::exists(folder + QStringLiteral("Engine/Project.xml")))
        return;
    QSettings ini(folder + QStringLiteral("Engine/Engine.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Project"), installed + QStringLiteral("Engine/Project.xml"));
    ini.sync();
    if (ini.status() == QSettings::NoError)
        Log(QStringLiteral("New application folder ") + folder
            + QStringLiteral(": the demo engine project set up"));
    else
        Log(QStringLiteral("Cannot write ") + ini.fileName()
            + QStringLiteral(": the engine starts without a project"));
}

bool DemoContentAvailable()
{
    const QString folder = ApplicationFolder();
    return !QFileInfo::exists(folder + QStringLiteral("Sources.xml"))
        && !QFileInfo::exists(folder + QStringLiteral("Playlists.xml"))
        && QFileInfo::exists(DemoFolder() + QStringLiteral("Playlists.xml"));
}

namespace {

// The demo picture a URL's last segment names, copied to where the cache would have put it.
void PlacePicture(const QString& Url, const QString& Target)
{
    const QString source = DemoFolder() + QStringLiteral("Pictures/") + Url.section(QLatin1Char('/'), -1);
    if (!Url.isEmpty() && QFileInfo::exists(source) && !QFileInfo::exists(Target))
        QFile::copy(source, Target);
}

} // namespace

bool InstallDemoContent(const QString& ImageFolder)
{
    const QString playlist = DemoFolder() + QStringLiteral("Playlists.xml");
    if (!QFile::copy(playlist, ApplicationFolder() + QStringLiteral("Playlists.xml")))
        return false;
    // The demo's data source reads the demo's posts file, and its GPI rules act on that source.
    for (const QString& name : { QStringLiteral("Sources.xml"), QStringLiteral("Config.xml") }) {
        const QString target = ApplicationFolder() + name;
        if (QFileInfo::exists(DemoFolder() + name) && !QFileInfo::exists(target)
            && !QFile::copy(DemoFolder() + name, target))
            Log(QStringLiteral("The demo's %1 could not be copied to %2").arg(name, target));
    }
    const QString folder = CacheFolderPath(ImageFolder);
    QDir().mkpath(folder);
    TXMLUnicode xml;
    xml.LoadFromFile(playlist);
    if (!xml.SetRoot() || !xml.MoveTo(QStringLiteral("content"), true))
        return true;
    while (xml.Next(QStringLiteral("item"))) {
        xml.PushBookMark();
        const QString id = xml.GetAttrib(QStringLiteral("id")).AsString(QString());
        QString avatar, attachment;
        if (xml.MoveTo(QStringLiteral("fields"), false)) {
            while (xml.Next(QStringLiteral("field"))) {
                const QString name = xml.GetAttrib(QStringLiteral("name")).AsString(QString());
                const QString value = xml.GetAttrib(QStringLiteral("value")).AsString(QString());
                if (name == QLatin1String("avatar"))
                    avatar = value;
                else if (name == QLatin1String("attachment"))
                    attachment = value;
            }
        }
        PlacePicture(avatar, CacheFileName(folder, id, citAvatar, QStringLiteral(".jpg")));
        const QString extension = QLatin1Char('.') + attachment.section(QLatin1Char('.'), -1);
        PlacePicture(attachment, CacheFileName(folder, id, citAttachment, extension));
        xml.PopBookMark();
    }
    return true;
}
