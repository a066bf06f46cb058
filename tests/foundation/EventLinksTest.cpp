/*
 * Drives a list of callback links through recorders that append their name and the event state to
 * a shared string, so that one comparison checks both who was called and in what order. The first
 * tests change the list from inside a callback, nest updates and throw from a listener. The last
 * one uses two threads to show that removing a link blocks while its callback runs on another
 * thread.
 */
#include "foundation/TEventLinks.h"

#include <QString>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// A listener that records who was called, and can act on the list from inside its callback.
struct TRecorder {
    QString Name;
    QString* Trace;
    // Runs after the trace is written, so a recorder that throws or removes itself still shows up
    // in the trace. Empty means record only.
    std::function<void()> Action;
    void OnEvent(int State, void*)
    {
        *Trace += Name + QString::number(State);
        if (Action)
            Action();
    }
    // Builds a new link on each call. Links made from the same object and method compare equal,
    // which is how Remove finds an entry added through an earlier call. The link points at this
    // object, so the recorder must stay in place while it is listed.
    TEventLink Link() { return TEventLink::Of<&TRecorder::OnEvent>(this); }
};

} // namespace

TEST(EventLinks, NotifiesNewestFirstAndHonoursRemovalAndAdditionDuringNotify)
{
    TEventLinks links;
    QString trace;
    TRecorder a { "A", &trace, {} }, b { "B", &trace, {} }, c { "C", &trace, {} }, late { "L", &trace, {} };
    links.Add(a.Link());
    links.Add(b.Link());
    links.Add(c.Link());
    links.Notify(1, nullptr);
    EXPECT_EQ(trace, "C1B1A1");

    // C removes itself and A (not yet called); B adds a link that only later notifications see.
    c.Action = [&] {
        links.Remove(c.Link());
        links.Remove(a.Link());
    };
    b.Action = [&] { links.AddNoDupe(late.Link()); };
    trace.clear();
    links.Notify(2, nullptr);
    // C runs first and takes out A before its turn, so A is skipped. The link B adds is not called
    // in this round.
    EXPECT_EQ(trace, "C2B2");
    // Three links less C and A, plus the late one, leaves two.
    EXPECT_EQ(links.Count(), 2) << "emptied entries are compacted when the notification ends";

    b.Action = nullptr;
    trace.clear();
    links.Notify(3, nullptr);
    EXPECT_EQ(trace, "L3B3");
}

TEST(EventLinks, DuplicatesInsertAndUpdateDropping)
{
    TEventLinks links;
    QString trace;
    TRecorder a { "A", &trace, {} }, b { "B", &trace, {} };
    links.Add(a.Link());
    links.Add(a.Link());
    // The link is already listed, so this adds nothing and the list stays at two entries.
    links.AddNoDupe(a.Link());
    // Position 5 lies past the two entries and is accepted. Inserted links run after the added
    // ones, so B comes last.
    links.Insert(5, b.Link());
    links.Notify(0, nullptr);
    EXPECT_EQ(trace, "A0A0B0") << "an added duplicate is called per entry; an inserted link last";

    trace.clear();
    links.BeginUpdate();
    links.BeginUpdate();
    links.Notify(1, nullptr);
    links.EndUpdate();
    // One of the two nested updates is still open, so this event is dropped as well.
    links.Notify(2, nullptr);
    links.EndUpdate();
    links.EndUpdate(); // below zero is ignored
    EXPECT_EQ(links.UpdateCount(), 0);
    links.Notify(3, nullptr);
    EXPECT_EQ(trace, "A3A3B3") << "events during an update are lost, not queued";

    links.Remove(TEventLink {}); // unknown link: nothing happens
    EXPECT_EQ(links.Count(), 3);
}

TEST(EventLinks, ErrorInCallbackReachesRaiserAfterCleanUp)
{
    TEventLinks links;
    QString trace;
    TRecorder a { "A", &trace, {} }, thrower { "T", &trace, [] { throw std::runtime_error("boom"); } };
    links.Add(a.Link());
    links.Add(thrower.Link());
    EXPECT_THROW(links.Notify(7, nullptr), std::runtime_error);
    EXPECT_EQ(trace, "T7") << "links after the failing one are not called";
    // The active record was cleaned up: removing from another thread must not wait forever.
    std::thread other([&] { links.Remove(thrower.Link()); });
    // If the failed notification still counted as running, the Remove in that thread would block
    // and this join would hang.
    other.join();
    EXPECT_EQ(links.Count(), 1);
}

TEST(EventLinks, RemoveWaitsForTheSameLinkRunningOnAnotherThread)
{
    TEventLinks links;
    std::atomic<bool> inside { false }, release { false }, finished { false };
    struct TSlow {
        std::atomic<bool>*Inside, *Release, *Finished;
        void OnEvent(int, void*)
        {
            *Inside = true;
            while (!*Release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            *Finished = true;
        }
    } slow { &inside, &release, &finished };
    const TEventLink link = TEventLink::Of<&TSlow::OnEvent>(&slow);
    links.Add(link);

    std::thread notifier([&] { links.Notify(1, nullptr); });
    // Remove must not start before the callback is running, or it would have nothing to wait for.
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> removed { false };
    std::thread remover([&] {
        links.Remove(link);
        removed = true;
    });
    // Gives a Remove that fails to wait enough time to return and set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "Remove returned while the callback still ran elsewhere";
    // Must come before the join: the remover waits for the callback, and the callback loops until
    // this flag is set.
    release = true;
    remover.join();
    EXPECT_TRUE(finished) << "Remove returned before the callback had returned";
    notifier.join();
    EXPECT_EQ(links.Count(), 0);
}
