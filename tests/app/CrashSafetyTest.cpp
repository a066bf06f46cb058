// The whole program killed with SIGKILL at random moments while an operator curates a playlist
// through its widgets: after every kill each list file loads completely and holds the state
// before or after the last change, never an older one. The operator is a driver preloaded into
// the program (tests/driver), which clicks the real rows and triggers the rundown's own actions.
#include "content/TContentItem.h"
#include "content/TDataSourceManager.h"
#include "content/TLiveDataSource.h"
#include "content/TPlaylist.h"
#include "content/TPlaylistManager.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr int PaceMs = 700;

struct TPost {
    QString ID;
    bool Floated;
    friend bool operator==(const TPost&, const TPost&) = default;
};
using TState = QList<TPost>;

QByteArray PlaylistsFile(int Posts)
{
    QByteArray items;
    for (int i = 0; i < Posts; ++i)
        items
            += QStringLiteral("<item id=\"p%1\"><fields><field name=\"screenname\" value=\"p%1\" type=\"0\"/>"
                              "<field name=\"text\" value=\"Post number %1\" type=\"0\"/></fields></item>")
                   .arg(i)
                   .toUtf8();
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlists><playlist><name>Crash "
           "test</name><content>"
        + items + "</content></playlist></playlists>\r\n";
}

// The playlist as the file holds it; false when the file does not load as one playlist.
bool LoadState(TState& State)
{
    TPlaylistManager manager(nullptr);
    manager.LoadPlaylists();
    if (manager.Count() != 1 || manager.Item(0)->Name() != "Crash test")
        return false;
    State.clear();
    for (int i = 0; i < manager.Item(0)->Count(); ++i) {
        const TContentItem* item = manager.Item(0)->ByIndex(i);
        State.append({ item->ID(), item->Floated() });
    }
    return true;
}

// Applies "CHANGE <n> <delete|float> <id>".
void Apply(TState& State, const QList<QByteArray>& Change)
{
    const QString id = QString::fromUtf8(Change.value(3));
    for (qsizetype i = 0; i < State.size(); ++i) {
        if (State[i].ID != id)
            continue;
        if (Change.value(2) == "delete")
            State.removeAt(i);
        else
            State[i].Floated = !State[i].Floated;
        return;
    }
    ADD_FAILURE() << "the driver changed an item the file does not hold: " << id.toStdString();
}

QString Describe(const TState& State)
{
    QStringList posts;
    for (const TPost& post : State)
        posts << post.ID + (post.Floated ? QStringLiteral("*") : QString());
    return posts.join(u' ');
}

} // namespace

TEST(CrashSafety, KilledWhileCuratingEveryListFileHoldsTheLastOrThePreviousState)
{
    // The test reads the lists into data sources, which need a host of its own, away from the
    // program's folder.
    const gvtest::TempAppFolder hostHome;
    const gvtest::TTestHost host;
    gvtest::TempAppFolder home;
    home.WriteFile(QStringLiteral("Engine/Engine.ini"),
        QByteArrayLiteral("Project=" GV_DEMO_DIR "/Engine/Project.xml\n"));
    home.WriteFile(QStringLiteral("Sources.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sources><source><fcc>1397965133</fcc>"
        "<GUID>{1D0C5E61-7A2B-4C3D-9E8F-0000000000AA}</GUID><name>Quiet wall</name>"
        "<config><autorefresh>0</autorefresh></config></source></sources>\r\n");
    home.WriteFile(QStringLiteral("Playlists.xml"), PlaylistsFile(80));
    TState state;
    ASSERT_TRUE(LoadState(state));

    constexpr int rounds = 30;
    int changes = 0, keptLast = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        QProcess program;
        QByteArray output;
        QObject::connect(
            &program, &QProcess::readyReadStandardOutput, [&] { output += program.readAllStandardOutput(); });
        ASSERT_TRUE(apptest::StartProgram(program, home,
            { { QStringLiteral("LD_PRELOAD"), QStringLiteral(GV_CURATION_DRIVER) },
                { QStringLiteral("GV_CURATION_PACE_MS"), QString::number(PaceMs) },
                // The driver comes before a sanitizer's runtime in the preload list.
                { QStringLiteral("ASAN_OPTIONS"),
                    qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0") },
                { QStringLiteral("XDG_CONFIG_HOME"), home.FilePath(QStringLiteral("config")) } }));
        ASSERT_TRUE(gvtest::WaitUntil([&] { return output.contains("READY\n"); }, 60000))
            << output.toStdString();
        // One to three changes, then a kill at any moment until the next one.
        const int wanted = QRandomGenerator::global()->bounded(1, 4);
        ASSERT_TRUE(gvtest::WaitUntil([&] { return output.count("CHANGE ") >= wanted; }, 60000));
        gvtest::SpinFor(QRandomGenerator::global()->bounded(PaceMs));
        ::kill(pid_t(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(30000));
        output += program.readAllStandardOutput();

        TState before = state, after = state;
        for (const QByteArray& line : output.split('\n')) {
            if (!line.startsWith("CHANGE "))
                continue;
            before = after;
            Apply(after, line.split(' '));
            ++changes;
        }
        TState file;
        ASSERT_TRUE(LoadState(file))
            << home.ReadFile(QStringLiteral("Playlists.xml")).left(300).toStdString();
        ASSERT_TRUE(file == after || file == before)
            << "file:   " << Describe(file).toStdString() << "\nafter:  " << Describe(after).toStdString()
            << "\nbefore: " << Describe(before).toStdString();
        keptLast += file == after;
        state = file;

        TDataSourceManager sources(nullptr);
        sources.LoadDataSources();
        ASSERT_EQ(sources.Count(), 1);
        EXPECT_EQ(sources.Item(0)->Name(), "Quiet wall");
    }
    std::printf(
        "%d changes in %d rounds; the file held the last change after %d kills\n", changes, rounds, keptLast);
    EXPECT_GT(keptLast, 0);
}
