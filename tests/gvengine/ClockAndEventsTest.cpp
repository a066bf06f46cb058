/*
 * Checks when animations, scene directors, scenes and GPI inputs raise events, and what a sink may
 * do while it is called. A test advises a recording sink on a source, starts a range or changes a
 * state, then steps the engine's clock and compares the events and positions. Except in the
 * running-clock test, time passes only in AdvanceFrames, so the frame counts are exact. A sink
 * that has recorded an event naming its source keeps that source alive, and the source keeps the
 * sink, so such tests end by calling Unadvise.
 */
#include "tests/gvengine/EngineTestSupport.h"
#include "tests/support/WaitUntil.h"

using namespace gvenginetest;

TEST(ClockAndEvents, AnimationEndRaisesStateOneAtItsLastFrame)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    gvPtr<IgvAnimController> out;
    ASSERT_TRUE(scene->GetAnimation(QStringLiteral("Out"), out));
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    // An animation raises no director events, so the subscription is refused with 0. Cookies that
    // count are above 0.
    EXPECT_EQ(out->Advise(DIID_IgvSceneDirectorEvents, sink), 0);
    const int cookie = out->Advise(DIID_IgvAnimControllerEvents, sink);
    ASSERT_GT(cookie, 0);

    const int length = out->GetLength();
    ASSERT_TRUE(out->PlayRange(0, length, false));
    // One tick short of the end: the position is length - 1 and nothing has been raised. The next
    // tick reaches length and raises the event.
    control->AdvanceFrames(length - 1);
    EXPECT_TRUE(sink->Events.empty());
    EXPECT_EQ(out->GetPosition(), length - 1);
    control->AdvanceFrames(1);
    ASSERT_EQ(sink->Events.size(), 1u);
    EXPECT_EQ(sink->Events[0].DispID, DISPID_gvStateChange);
    EXPECT_TRUE(sink->Events[0].Arguments[0].value<gvPtr<IgvAnimController>>() == out);
    EXPECT_EQ(sink->Events[0].Arguments[1].toInt(), gvAnimStateEnded);
    // A finished range stays finished: ten more ticks must not raise its end again.
    control->AdvanceFrames(10);
    EXPECT_EQ(sink->Events.size(), 1u);

    // Backwards, from the end to 5; then detached, nothing more arrives.
    ASSERT_TRUE(out->PlayRange(length, 5, false));
    // Going down from length to 5 takes length - 5 ticks, and the end is raised there just as it
    // is going forwards.
    control->AdvanceFrames(length - 5);
    EXPECT_EQ(sink->Events.size(), 2u);
    EXPECT_EQ(out->GetPosition(), 5);
    // Breaks the ring of references between the controller and the sink's recorded events. The
    // cookie is spent after that, so a second call returns false.
    EXPECT_TRUE(out->Unadvise(cookie));
    EXPECT_FALSE(out->Unadvise(cookie));
    out->PlayRange(0, 1, false);
    // Two ticks are more than the range 0 to 1 needs, so an attached sink would have received a
    // third event.
    control->AdvanceFrames(2);
    EXPECT_EQ(sink->Events.size(), 2u);

    // Both ends of a range must lie from 0 to length inclusive. One past either limit is refused.
    EXPECT_FALSE(out->PlayRange(0, length + 1, false));
    EXPECT_FALSE(out->PlayRange(-1, 3, false));
}

TEST(ClockAndEvents, LoopingAnimationNeverEnds)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> bug = NewScene(engine, "Bug");
    gvPtr<IgvAnimController> pulse;
    ASSERT_TRUE(bug->GetAnimation(QStringLiteral("Pulse"), pulse));
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    // The cookie can be dropped here: no event arrives, so the sink never comes to hold the
    // controller.
    pulse->Advise(DIID_IgvAnimControllerEvents, sink);
    ASSERT_TRUE(pulse->PlayRange(0, pulse->GetLength(), true));
    // A loop's last frame is its first: each round takes length frames.
    engine->QueryControl()->AdvanceFrames(3 * pulse->GetLength() + 7);
    EXPECT_TRUE(sink->Events.empty());
    // Three full rounds cancel out and leave 7, which holds as long as Pulse is longer than 7
    // frames.
    EXPECT_EQ(pulse->GetPosition(), 7);
    pulse->SetPosition(0); // stops it
    engine->QueryControl()->AdvanceFrames(3);
    EXPECT_EQ(pulse->GetPosition(), 0);
}

TEST(ClockAndEvents, DirectorStopRaisesStateTwoAtTheStopFrame)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvScene> scene = NewScene(engine, "FullScreen");
    gvPtr<IgvSceneDirector> director = scene->GetSceneDirector();
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    const int cookie = director->Advise(DIID_IgvSceneDirectorEvents, sink);
    ASSERT_GT(cookie, 0);
    // What the program checks when the event comes: stopped, at the out range's end.
    std::vector<std::pair<int, double>> seen;
    // Runs inside Invoke, so it reads the director at the moment of the event rather than after
    // AdvanceFrames has returned.
    sink->OnEvent = [&](const TRecordingSink::TEvent& Event) {
        auto d = Event.Arguments[0].value<gvPtr<IgvSceneDirector>>();
        seen.emplace_back(d->GetPlayState(), d->GetPosition());
    };

    ASSERT_TRUE(director->PlayRange(0, 50, false));
    EXPECT_EQ(director->GetPlayState(), gvPlayStatePlaying);
    control->AdvanceFrames(49);
    EXPECT_TRUE(sink->Events.empty());
    control->AdvanceFrames(1);
    ASSERT_EQ(sink->Events.size(), 1u);
    EXPECT_EQ(sink->Events[0].Arguments[1].toInt(), gvDirectorStateStopped);
    EXPECT_EQ(seen.back(), std::pair(gvPlayStateStopped, 50.0));

    // The reversed out range plays backwards in both-ways mode...
    director->SetPlayMode(gvPlayModeBothWays);
    ASSERT_TRUE(director->PlayRange(50, 0, false));
    // The range runs from 50 down to 0, so 25 ticks stand at 25 and the next 25 end it.
    control->AdvanceFrames(25);
    EXPECT_EQ(director->GetPosition(), 25);
    control->AdvanceFrames(25);
    ASSERT_EQ(sink->Events.size(), 2u);
    EXPECT_EQ(seen.back(), std::pair(gvPlayStateStopped, 0.0));

    // ...and lands on its end at the next tick in forward mode.
    director->SetPlayMode(gvPlayModeForward);
    // The run before ended at 0, so the director is put back to the start of the next range.
    director->SetPosition(50);
    ASSERT_TRUE(director->PlayRange(50, 10, false));
    // Forward mode does not count down the 40 frames from 50 to 10. A single tick goes straight to
    // 10, stops and raises the event.
    control->AdvanceFrames(1);
    ASSERT_EQ(sink->Events.size(), 3u);
    EXPECT_EQ(seen.back(), std::pair(gvPlayStateStopped, 10.0));
    director->SetPlayMode(7); // ignored
    EXPECT_EQ(director->GetPlayMode(), gvPlayModeForward);
    // The recorded events hold the director, which holds the sink until it is detached.
    EXPECT_TRUE(director->Unadvise(cookie));
}

TEST(ClockAndEvents, SinkMayReleaseTheSceneAndDetachOthersWhileBeingCalled)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    gvPtr<IgvAnimController> in;
    ASSERT_TRUE(scene->GetAnimation(QStringLiteral("In"), in));
    gvPtr<TRecordingSink> first(new TRecordingSink);
    gvPtr<TRecordingSink> second(new TRecordingSink);
    const int firstCookie = in->Advise(DIID_IgvAnimControllerEvents, first);
    const int secondCookie = in->Advise(DIID_IgvAnimControllerEvents, second);
    // As a content scene does on "Out": take the scene off air and let go of everything.
    scene->SetOnline(0, 20, true, 0);
    // The captures are references, so the resets clear the test's own pointers in the middle of
    // the call. The cookies have to be given back first, while in still points to the controller.
    first->OnEvent = [&](const TRecordingSink::TEvent&) {
        in->Unadvise(secondCookie);
        in->Unadvise(firstCookie);
        scene->SetOffline(0);
        scene.reset();
        in.reset();
    };
    in->PlayRange(0, 2, false);
    // The range ends at the second tick. The third shows that the clock goes on after the scene
    // was released inside the callback.
    engine->QueryControl()->AdvanceFrames(3);
    EXPECT_EQ(first->Events.size(), 1u);
    // The first sink detached the second before its turn, so even the event already under way must
    // not reach it.
    EXPECT_TRUE(second->Events.empty());
    EXPECT_FALSE(scene);
}

TEST(ClockAndEvents, GpiInputsReachEngineSinks)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    // A null sink is refused with 0, like an event interface the source does not offer.
    EXPECT_EQ(engine->Advise(DIID_IgvEngineEvents, nullptr), 0);
    const int cookie = engine->Advise(DIID_IgvEngineEvents, sink);
    ASSERT_GT(cookie, 0);
    engine->QueryControl()->RaiseGPI(1, 7, true);
    engine->QueryControl()->RaiseGPI(0, 0, false);
    ASSERT_EQ(sink->Events.size(), 2u);
    EXPECT_EQ(sink->Events[0].DispID, DISPID_gvGPI);
    // The input numbers arrive as they were passed to RaiseGPI, and they count from 0: the second
    // event carries 0 and 0.
    EXPECT_EQ(sink->Events[0].Arguments, QVariantList({ 1, 7, true }));
    EXPECT_EQ(sink->Events[1].Arguments, QVariantList({ 0, 0, false }));
    EXPECT_TRUE(engine->Unadvise(cookie));
    engine->QueryControl()->RaiseGPI(0, 1, true);
    EXPECT_EQ(sink->Events.size(), 2u);
}

TEST(ClockAndEvents, RunningClockTicksOnTheEventLoop)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<IgvEngineControl> control = engine->QueryControl();
    gvPtr<IgvAnimController> in;
    // The scene pointer is a temporary. From here the test holds only the controller, and its
    // range must still play to the end.
    ASSERT_TRUE(NewScene(engine, "LowerThird")->GetAnimation(QStringLiteral("In"), in));
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    const int cookie = in->Advise(DIID_IgvAnimControllerEvents, sink);
    in->PlayRange(0, in->GetLength(), false);
    EXPECT_FALSE(control->ClockRunning());
    // Started only after the sink is attached and the range is playing, so the end cannot pass
    // unheard.
    control->SetClockRunning(true);
    EXPECT_TRUE(gvtest::WaitUntil([&] { return !sink->Events.empty(); }));
    // The clock may tick on before the wait notices the event, so the count can be above length
    // but not below it.
    EXPECT_GE(control->GetFrameCount(), in->GetLength());
    control->SetClockRunning(false);
    in->Unadvise(cookie);
}

// The engine tells when a scene instance enters and leaves the output: not when it only moves,
// and after its fade when it fades out.
TEST(ClockAndEvents, ScenesEnteringAndLeavingTheOutputReachEngineSinks)
{
    gvPtr<IgvEngine> engine = CreateEngine();
    gvPtr<TRecordingSink> sink(new TRecordingSink);
    ASSERT_GT(engine->Advise(DIID_IgvEngineEvents, sink), 0);
    gvPtr<IgvScene> scene = NewScene(engine, "LowerThird");
    const QVariant self = QVariant::fromValue(scene);
    scene->SetOnline(0, 1, true, 0);
    // Changes only the second argument, from 1 to 2. The scene is on the output already, so no
    // second event comes.
    scene->SetOnline(0, 2, true, 0);
    ASSERT_EQ(sink->Events.size(), 1u);
    EXPECT_EQ(sink->Events[0].DispID, DISPID_gvSceneOnAir);
    EXPECT_EQ(sink->Events[0].Arguments[0].value<gvPtr<IgvScene>>(), scene);
    EXPECT_EQ(sink->Events[0].Arguments[1], QVariant(true));

    scene->SetOffline(5);
    // Of a fade of 5 frames, 4 have passed and the scene still counts as on air. Two more take it
    // past the end, and the event follows.
    engine->QueryControl()->AdvanceFrames(4);
    EXPECT_EQ(sink->Events.size(), 1u) << "still fading";
    engine->QueryControl()->AdvanceFrames(2);
    ASSERT_EQ(sink->Events.size(), 2u);
    EXPECT_EQ(sink->Events[1].Arguments, QVariantList({ self, false }));
    // The scene has already left, so taking it off again raises nothing.
    scene->SetOffline(0);
    EXPECT_EQ(sink->Events.size(), 2u);
}
