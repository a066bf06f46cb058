// A process killed at any moment of its saving leaves each list file whole: the one before or the
// one after, never a part. The child is this test program itself, saving in a loop, so nearly any
// moment of it is inside a write.
#include "content/TContentItem.h"
#include "content/TDataSourceFactories.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

const char* const ChildVariable = "GV_KILL_DURING_SAVE_CHILD";

// Makes both lists hold version Version: its number in every name, and sizes that change with it.
void MakeVersion(TPlaylistManager& Playlists, TDataSourceManager& Sources, int Version)
{
    while (Playlists.Count())
        Playlists.Delete(Playlists.Item(0));
    auto* playlist = new TPlaylist(&Playlists);
    playlist->SetName(QStringLiteral("Version %1").arg(Version));
    Playlists.Add(playlist);
    const int items = 500 + Version * 37 % 1500;
    for (int i = 0; i < items; ++i) {
        auto* item = new TContentItem;
        item->SetID(QStringLiteral("%1-%2").arg(Version).arg(i));
        item->AddField(QStringLiteral("text"),
            QStringLiteral("Post %1 of version %2, with <marks> & more").arg(i).arg(Version), ftText);
        item->AddField(QStringLiteral("name"), QStringLiteral("Viewer %1").arg(i), ftText);
        item->SetPlayCount(i % 4);
        playlist->Add(item);
    }
    while (Sources.Count())
        Sources.Delete(Sources.Item(0));
    for (int i = 0; i < 1 + Version % 4; ++i) {
        TLiveDataSource* source = Sources.Factories()->ByUID(FourCCToUID("MASS"))->CreateDataSource();
        source->SetName(QStringLiteral("Version %1 source %2").arg(Version).arg(i));
        source->SetGUID(QUuid(uint(Version), ushort(i), 0, 0, 0, 0, 0, 0, 0, 0, 0));
        Sources.AddDataSource(source);
    }
}

// The version a file names, or -1.
int VersionOf(const QByteArray& File)
{
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("Version (\\d+)")).match(QString::fromUtf8(File));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

// The child: saves new versions for ever, in the background and now and then at once, as the
// program does. Runs only when the parent asks for it.
TEST(KillDuringSave, ChildSavesInALoop)
{
    if (qEnvironmentVariableIsEmpty(ChildVariable))
        GTEST_SKIP() << "runs as the child of KillDuringSave.EveryFileIsWholeAfterEachKill";
    // The host lives in the folder the parent gave, as the program's does.
    const gvtest::TTestHost host;
    TPlaylistManager playlists(nullptr);
    TDataSourceManager sources(nullptr);
    playlists.Saver().SetCoalesceMs(0);
    sources.Saver().SetCoalesceMs(0);
    for (int version = 1;; ++version) {
        MakeVersion(playlists, sources, version);
        if (version % 3 == 0) {
            playlists.SavePlaylists();
            sources.SaveDataSources();
        } else {
            gvtest::WaitUntil(
                [&] { return !playlists.Saver().Pending() && !sources.Saver().Pending(); }, 60000);
        }
        if (version == 1) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}

TEST(KillDuringSave, EveryFileIsWholeAfterEachKill)
{
    // The expected versions are built from data sources, which need the host.
    const gvtest::TempAppFolder hostHome;
    const gvtest::TTestHost host;
    gvtest::TempAppFolder childHome;
    constexpr int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("GVTALLIS_HOME"), childHome.Path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=KillDuringSave.ChildSavesInALoop") });
        ASSERT_TRUE(child.waitForStarted(30000));
        QByteArray output;
        ASSERT_TRUE(gvtest::WaitUntil(
            [&] {
                output += child.readAllStandardOutput();
                return output.contains("ready\n");
            },
            60000));
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        ::kill(pid_t(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(30000));

        // Each file is exactly one version as the program writes it: complete, never a mix.
        for (const char* name : { "Playlists.xml", "Sources.xml" }) {
            SCOPED_TRACE(name);
            const QByteArray file = childHome.ReadFile(QLatin1String(name));
            const int version = VersionOf(file);
            ASSERT_GT(version, 0) << file.left(200).toStdString();
            gvtest::TempAppFolder expectedHome;
            TPlaylistManager playlists(nullptr);
            TDataSourceManager sources(nullptr);
            MakeVersion(playlists, sources, version);
            ASSERT_TRUE(playlists.SavePlaylists());
            ASSERT_TRUE(sources.SaveDataSources());
            const QByteArray expected = expectedHome.ReadFile(QLatin1String(name));
            ASSERT_TRUE(file == expected)
                << "version " << version << " differs from byte "
                << std::mismatch(file.begin(), file.end(), expected.begin(), expected.end()).first
                    - file.begin()
                << " of " << file.size();
        }
    }
}
