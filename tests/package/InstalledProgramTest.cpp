// The Debian package unpacked into a scratch root: the installed program runs as a user would run
// it, from a folder it cannot write, without GVTALLIS_HOME, keeping its files in the user's data
// folder.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

bool Run(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    process.start(Program, Arguments);
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// The package CTest built for this run, or an empty string.
QString PackageFile()
{
    const QStringList debs = QDir(QStringLiteral(GV_PACKAGE_DIR)).entryList({ QStringLiteral("*.deb") });
    return debs.size() == 1 ? QStringLiteral(GV_PACKAGE_DIR "/") + debs[0] : QString();
}

// A scratch root holding the unpacked package, read-only as /usr is; writable again afterwards so
// that it can be removed.
class TScratchRoot {
public:
    bool Unpack(const QString& Deb)
    {
        return FDir.isValid() && Run(QStringLiteral("dpkg"), { QStringLiteral("-x"), Deb, FDir.path() })
            && Run(QStringLiteral("chmod"), { QStringLiteral("-R"), QStringLiteral("a-w"), FDir.path() });
    }
    ~TScratchRoot()
    {
        Run(QStringLiteral("chmod"), { QStringLiteral("-R"), QStringLiteral("u+w"), FDir.path() });
    }
    QString Path(const QString& Relative) const { return FDir.filePath(Relative); }

private:
    QTemporaryDir FDir;
};

QByteArray ReadFile(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The day's log in Folder's "logs", or an empty array.
QByteArray DailyLog(const QString& Folder)
{
    const QStringList logs = QDir(Folder + QStringLiteral("/logs")).entryList({ QStringLiteral("*.log") });
    return logs.size() == 1 ? ReadFile(Folder + QStringLiteral("/logs/") + logs[0]) : QByteArray();
}

// Waits (generously) until the day's log in Folder holds Line; false when the program ended first.
bool WaitForLogLine(QProcess& Program, const QString& Folder, const QByteArray& Line)
{
    for (int i = 0; i < 1200 && Program.state() == QProcess::Running; ++i) {
        if (DailyLog(Folder).contains(Line))
            return true;
        Program.waitForFinished(50);
    }
    return false;
}

// SIGTERM, then the program must end on its own through the normal shutdown.
void StopCleanly(QProcess& Program)
{
    ::kill(pid_t(Program.processId()), SIGTERM);
    ASSERT_TRUE(Program.waitForFinished(60000)) << "the program went on after SIGTERM";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0);
}

} // namespace

TEST(InstalledProgram, RunsFromAReadOnlyFolderWithItsFilesInTheUserDataFolder)
{
    const QString deb = PackageFile();
    ASSERT_FALSE(deb.isEmpty()) << "no package in " GV_PACKAGE_DIR;
    TScratchRoot root;
    ASSERT_TRUE(root.Unpack(deb));
    const QString executable = root.Path(QStringLiteral("usr/bin/gvTallis"));
    ASSERT_TRUE(QFileInfo(executable).isExecutable());

    QTemporaryDir user;
    QTemporaryDir readOnly;
    ASSERT_TRUE(user.isValid() && readOnly.isValid());
    ASSERT_TRUE(QFile::setPermissions(readOnly.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString dataFolder = user.filePath(QStringLiteral("data/Graviel Tallis"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GVTALLIS_HOME"));
    environment.insert(QStringLiteral("HOME"), user.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), user.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    {
        SCOPED_TRACE("first start: the demo set-up is offered");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(readOnly.path());
        program.start(executable, {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(WaitForLogLine(program, dataFolder, "First start: offering the demo playlist"))
            << DailyLog(dataFolder).toStdString();
        StopCleanly(program);
        EXPECT_TRUE(DailyLog(dataFolder).startsWith("*** Graviel Tallis v"));
        // The new folder plays the installed demo project.
        EXPECT_TRUE(
            ReadFile(dataFolder + QStringLiteral("/Engine/Engine.ini"))
                .contains(root.Path(QStringLiteral("usr/share/gvtallis/Engine/Project.xml")).toUtf8()));
    }
    {
        SCOPED_TRACE("a later start runs until SIGTERM and saves its lists in the user data folder");
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(readOnly.path());
        ASSERT_TRUE(QFile(dataFolder + QStringLiteral("/Sources.xml")).open(QIODevice::WriteOnly));
        program.start(executable, {});
        ASSERT_TRUE(program.waitForStarted(30000));
        ASSERT_TRUE(WaitForLogLine(program, dataFolder, "Main window shown"))
            << DailyLog(dataFolder).toStdString();
        StopCleanly(program);
        EXPECT_TRUE(ReadFile(dataFolder + QStringLiteral("/Playlists.xml")).contains("<playlists"));
        EXPECT_FALSE(program.readAllStandardError().contains("Engine started without a project"));
    }
    EXPECT_EQ(QDir(readOnly.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(root.Path(QStringLiteral("usr/bin"))).entryList(QDir::Files), QStringList { "gvTallis" });
}
