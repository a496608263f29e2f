#include <gtest/gtest.h>

#include <memory>

#include <glib.h>
#include <glibmm/main.h>
#include <sigc++/sigc++.h>

#include "Platform/Published.hpp"
#include "support/LoopWaits.hpp"

using namespace orlen;

namespace {

// A short-lived listener of the kind views and models are: an Observable, so a
// trackable.
struct Listener : Observable {
    int heard = 0;
    int ticks = 0;
};

}  // namespace

// The house idiom: a slot connected with sigc::track_object ends with the
// object that made it, on a longer-lived signal and on a main-loop timer
// alike, and the timer's GLib source goes with it.
TEST(SignalConnections, TrackedSlotsEndWithTheirTrackable) {
    sigc::signal<void(int)> longLived;
    auto listener = std::make_unique<Listener>();
    Listener* self = listener.get();
    int heardAfter = 0, ticksAfter = 0;
    guint sourceId = 0;

    sigc::connection heard = longLived.connect(sigc::track_object(
        [self, &heardAfter](int v) {
            self->heard += v;
            ++heardAfter;
        },
        *listener));
    sigc::connection timer = Glib::signal_timeout().connect(sigc::track_object(
                                                                [self, &ticksAfter, &sourceId] {
                                                                    sourceId = g_source_get_id(g_main_current_source());
                                                                    ++self->ticks;
                                                                    ++ticksAfter;
                                                                    return true;
                                                                },
                                                                *listener),
                                                            1);
    longLived.emit(2);
    EXPECT_EQ(listener->heard, 2);
    ASSERT_TRUE(test::waitFor([&] { return self->ticks >= 2; }));
    ASSERT_NE(sourceId, 0u);
    ASSERT_NE(g_main_context_find_source_by_id(nullptr, sourceId), nullptr);

    listener.reset();
    EXPECT_FALSE(heard.connected());
    EXPECT_FALSE(timer.connected());
    // The timer's source is destroyed, not left ticking with an empty slot.
    EXPECT_EQ(g_main_context_find_source_by_id(nullptr, sourceId), nullptr);

    const int ticksAtDeath = ticksAfter;
    longLived.emit(5);
    // Another timer of the same period fires several times: the dead one would have by now.
    int other = 0;
    auto otherTimer = Glib::signal_timeout().connect([&other] { return ++other < 5; }, 1);
    ASSERT_TRUE(test::waitFor([&] { return other >= 5; }));
    EXPECT_EQ(heardAfter, 1);
    EXPECT_EQ(ticksAfter, ticksAtDeath);
    otherTimer.disconnect();
}

// A listener destroyed from inside the emission of the signal it listens to:
// the emission goes on to the other slots, and the dead one is not called again.
TEST(SignalConnections, TrackableDestroyedDuringTheEmission) {
    sigc::signal<void()> longLived;
    auto first = std::make_unique<Listener>();
    auto second = std::make_unique<Listener>();
    Listener* firstSelf = first.get();
    longLived.connect(sigc::track_object(
        [&first, firstSelf] {
            ++firstSelf->heard;
            first.reset();  // the slot's own trackable goes while the slot runs
        },
        *first));
    Listener* secondSelf = second.get();
    longLived.connect(sigc::track_object([secondSelf] { ++secondSelf->heard; }, *second));
    longLived.emit();
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second->heard, 1);
    longLived.emit();
    EXPECT_EQ(second->heard, 2);
    EXPECT_EQ(longLived.size(), 1u);
}
