// A chat source fed from another thread as fast as a big event's chat: the main thread takes the
// messages in batches no closer than 250 ms, each in one update bracket, keeps every message until
// the source's cap and trims the oldest beyond it.
#include "content/gsEvents.h"
#include "networks/Twitch/TTwitchSource.h"
#include "tests/networks/NetworkTestSupport.h"

#include "tests/support/TestHost.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace feedtest;
using namespace nettest;
using gvtest::WaitUntil;

namespace {

// Notes when each update bracket begins and how many items were added.
struct TBracketRecorder {
    TBaseDataSource& Source;
    QElapsedTimer Clock;
    QList<qint64> Begins;
    int Added = 0;
    int Depth = 0;
    bool AddedOutsideABracket = false;

    explicit TBracketRecorder(TBaseDataSource& S)
        : Source(S)
    {
        Clock.start();
        Source.EventLinks()->Add(TEventLink::Of<&TBracketRecorder::OnEvent>(this));
    }
    ~TBracketRecorder() { Source.EventLinks()->Remove(TEventLink::Of<&TBracketRecorder::OnEvent>(this)); }
    void OnEvent(int State, void*)
    {
        if (State == evBeginUpdate && Depth++ == 0)
            Begins << Clock.elapsed();
        else if (State == evEndUpdate)
            --Depth;
        else if (State == evItemAdded) {
            ++Added;
            AddedOutsideABracket |= Depth == 0;
        }
    }
};

std::unique_ptr<TContentItem> Message(int Number)
{
    auto item = std::make_unique<TContentItem>();
    item->SetID(QStringLiteral("m%1").arg(Number));
    item->AddField(fnText, QStringLiteral("message %1").arg(Number), ftText);
    item->AddField(fnAuthorId, QStringLiteral("viewer%1").arg(Number % 40), ftOther);
    return item;
}

} // namespace

class ChatBatch : public gvtest::THostTest { };

TEST_F(ChatBatch, ABurstFromAnotherThreadArrivesInSpacedBracketsUpToTheCap)
{
    auto source = MakeNetworkSource("TWCH");
    auto* chat = dynamic_cast<TChatSource*>(source->Source.get());
    source->Config().MaxItems = 300;
    TBracketRecorder recorder(*source);
    constexpr int Total = 3000;
    std::atomic<bool> done { false };
    std::thread producer([&] {
        // 3,000 messages a second for a second, in the small pieces a socket gives.
        for (int sent = 0; sent < Total; sent += 15) {
            std::vector<TChatEvent> events;
            for (int i = sent; i < sent + 15; ++i)
                events.push_back(TChatEvent::Message(Message(i)));
            chat->Deliver(std::move(events));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        done = true;
    });
    // What waits beyond Max Items goes before it costs a thing; every message is either added or
    // counted.
    const bool arrived = WaitUntil(
        [&] { return done && recorder.Added + chat->DroppedInFlood() == Total && chat->Waiting() == 0; },
        30000);
    producer.join();
    ASSERT_TRUE(arrived) << recorder.Added << " added, " << chat->DroppedInFlood() << " dropped";
    EXPECT_FALSE(recorder.AddedOutsideABracket);
    ASSERT_GE(recorder.Begins.size(), 2);
    for (int i = 1; i < recorder.Begins.size(); ++i)
        EXPECT_GE(recorder.Begins[i] - recorder.Begins[i - 1], TChatSource::BatchIntervalMs - 2)
            << "batch " << i;
    ASSERT_EQ(source->Count(), 300);
    // The cued item is in use and stays; the rest are the newest.
    EXPECT_EQ(source->First(), source->NextItem());
    EXPECT_EQ(source->ByIndex(1)->ID(), QStringLiteral("m%1").arg(Total - 299));
    EXPECT_EQ(source->ByIndex(299)->ID(), QStringLiteral("m%1").arg(Total - 1));
}
