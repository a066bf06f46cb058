#include "foundation/AppFolder.h"
#include "foundation/TFeedSecretStore.h"
#include "tests/support/TempAppFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <qt6keychain/keychain.h>

#include <sys/stat.h>

namespace {

// Set in the child that runs inside a private session bus with its own keyring.
constexpr const char* KeyringChildFlag = "GVTEST_TWITTER_KEYRING_CHILD";

// No test in this program may reach the desktop's real credential store: outside the keyring
// child the session bus address points nowhere, so the store answers "unavailable".
const bool NoDesktopSessionBus = [] {
    if (qEnvironmentVariableIsEmpty(KeyringChildFlag))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/gvtallis-test-bus");
    return true;
}();

mode_t FileMode(const QString& Path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(Path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Reads Key from the credential store directly, not through the code under test.
QString KeychainEntry(const QString& Key)
{
    QKeychain::ReadPasswordJob job(TFeedSecretStore::KeychainService());
    job.setAutoDelete(false);
    job.setKey(Key);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError ? job.textData() : QString();
}

} // namespace

TEST(TwitterSecretStore, WithoutACredentialStoreTheSecretGoesToAFileOnlyTheUserCanRead)
{
    gvtest::TempAppFolder folder;
    TFeedSecretStore store;
    const QString file = folder.FilePath("TwitterSecrets.json");
    EXPECT_EQ(store.FileName(), file);
    EXPECT_EQ(store.Write("{GUID-1}", "s3cret"), TFeedSecretStore::spFile);
    EXPECT_EQ(store.Write("{GUID-2}", "other"), TFeedSecretStore::spFile);
    EXPECT_EQ(FileMode(file), mode_t(0600));
    EXPECT_EQ(TFeedSecretStore().Read("{GUID-1}"), "s3cret");
    EXPECT_EQ(TFeedSecretStore().Read("{GUID-2}"), "other");
    EXPECT_EQ(TFeedSecretStore().Read("{GUID-3}"), "");
    // Replaced atomically: no temporary file stays behind, and the mode survives a rewrite.
    EXPECT_EQ(store.Write("{GUID-1}", "changed"), TFeedSecretStore::spFile);
    EXPECT_EQ(FileMode(file), mode_t(0600));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList { "TwitterSecrets.json" });
    EXPECT_EQ(store.Read("{GUID-1}"), "changed");
    // An empty secret removes the entry and leaves the others.
    EXPECT_EQ(store.Write("{GUID-1}", ""), TFeedSecretStore::spNone);
    EXPECT_EQ(store.Read("{GUID-1}"), "");
    EXPECT_EQ(store.Read("{GUID-2}"), "other");
    // A file that cannot be written is reported, not taken for stored.
    TFeedSecretStore blocked(folder.FilePath("missing-folder/TwitterSecrets.json"));
    EXPECT_EQ(blocked.Write("{GUID-1}", "s3cret"), TFeedSecretStore::spNone);
}

// Runs inside the private session bus that the next test starts; skipped in ordinary runs.
TEST(TwitterSecretStore, DISABLED_KeyringChild)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty(KeyringChildFlag));
    gvtest::TempAppFolder folder;
    TFeedSecretStore store;
    const QString key = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    ASSERT_EQ(store.Write(key, "keyring-secret"), TFeedSecretStore::spKeychain);
    EXPECT_EQ(KeychainEntry(key), "keyring-secret");
    EXPECT_FALSE(QFile::exists(store.FileName()));
    EXPECT_EQ(TFeedSecretStore().Read(key), "keyring-secret");
    // An entry left in the file from a time without a store is taken over and removed there.
    folder.WriteFile("TwitterSecrets.json", R"({"{OLD}":"from-file"})");
    EXPECT_EQ(store.Read("{OLD}"), "from-file");
    EXPECT_EQ(store.Write("{OLD}", "from-file"), TFeedSecretStore::spKeychain);
    EXPECT_EQ(folder.ReadFile("TwitterSecrets.json").trimmed(), "{\n}");
    EXPECT_EQ(store.Write(key, ""), TFeedSecretStore::spNone);
    EXPECT_EQ(KeychainEntry(key), "");
    EXPECT_EQ(store.Read(key), "");
}

TEST(TwitterSecretStore, WithACredentialStoreTheSecretGoesThere)
{
    const QString dbus = QStandardPaths::findExecutable("dbus-run-session");
    const QString keyring = QStandardPaths::findExecutable("gnome-keyring-daemon");
    if (dbus.isEmpty() || keyring.isEmpty() || QStandardPaths::findExecutable("dbus-send").isEmpty())
        GTEST_SKIP() << "dbus-run-session, dbus-send or gnome-keyring-daemon is not installed";
    // A private home, so the keyring the daemon creates is the test's own.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QDir(home.path()).mkpath("runtime");
    QFile::setPermissions(
        home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(KeyringChildFlag, "1");
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    env.remove("DISPLAY");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon unlocks (or creates) the login keyring with the password on its standard input.
    // It runs in the foreground, so the script waits for its name on the bus, ends it and reaps it.
    const QString script = R"(
printf test-password | "$1" --foreground --unlock --components=secrets >/dev/null 2>&1 &
daemon=$!
shift
tries=0
until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ]; then kill $daemon; wait $daemon; exit 3; fi
  sleep 0.1
done
"$@"
status=$?
kill $daemon
wait $daemon
exit $status
)";
    child.start(dbus,
        { "--", "sh", "-c", script, "sh", keyring, QCoreApplication::applicationFilePath(),
            "--gtest_filter=TwitterSecretStore.DISABLED_KeyringChild", "--gtest_also_run_disabled_tests" });
    ASSERT_TRUE(child.waitForFinished(120000)) << child.readAll().toStdString();
    const QString output = QString::fromUtf8(child.readAll());
    if (child.exitCode() == 3)
        GTEST_SKIP() << "gnome-keyring-daemon could not start in a private session bus: "
                     << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
