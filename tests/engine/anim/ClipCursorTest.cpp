/*
 * Feeds steps of clip time to a ClipCursor and checks which event names it reports, in what order,
 * and whether it ends up finished. Each table row becomes a clip and a fresh cursor, and the names
 * from its steps are gathered in one list, so an event fired twice or missed shows as a wrong
 * list. A separate test reads the cursor's normalized time, which goes on counting past 1 for a
 * looping clip and stays at 1 for one that has stopped.
 */
#include "engine/anim/AnimationClip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace chiefdom;

namespace {

using Names = std::vector<std::string>;

struct CursorCase {
    const char* what;
    bool loop;
    float length;
    // May be given out of time order: the row with c, a and b at 0.7, 0.2 and 0.5 s expects a, b,
    // c.
    std::vector<AnimationEvent> events;
    std::vector<float> steps; // clip seconds per evaluation
    Names expected;
    bool finished;
};

class ClipCursorCases : public testing::TestWithParam<CursorCase> {};

TEST_P(ClipCursorCases, FiresEachEventOncePerPassInTimeOrder) {
    const CursorCase& c = GetParam();
    AnimationClipInfo clip;
    clip.name = "Clip";
    clip.loop = c.loop;
    clip.length = c.length;
    clip.events = c.events;
    ClipCursor cursor;
    Names passed;
    // The same list goes into every call and the cursor adds to it, so the comparison below covers
    // the whole run and not just the last step.
    for (float s : c.steps) cursor.Advance(clip, s, passed);
    EXPECT_EQ(passed, c.expected) << c.what;
    EXPECT_EQ(cursor.finished, c.finished) << c.what;
}

// For a looping clip the position runs on over the passes. One step of 1.4 s over a 0.5 s clip
// with an event at 0.25 s passes 0.25, 0.75 and 1.25 s, hence three names. Nine steps of 0.25 s
// over a 1 s clip reach 2.25 s and so meet the start event at 0, 1 and 2 s.
INSTANTIATE_TEST_SUITE_P(
    Clips, ClipCursorCases,
    testing::Values(
        CursorCase{"an event at 0 fires as the clip starts, even in a frame of no time", false, 1.0f,
                   {{0.0f, "start"}}, {0.0f}, {"start"}, false},
        CursorCase{"an event passed over several frames fires once", false, 2.0f, {{0.5f, "mid"}},
                   {0.4f, 0.2f, 0.3f}, {"mid"}, false},
        CursorCase{"an event exactly at a frame boundary fires once", false, 2.0f, {{0.5f, "mid"}},
                   {0.5f, 0.5f}, {"mid"}, false},
        CursorCase{"a long frame fires every event it passes, in time order", false, 1.0f,
                   {{0.7f, "c"}, {0.2f, "a"}, {0.5f, "b"}}, {2.0f}, {"a", "b", "c"}, true},
        CursorCase{"events at the same time keep their authored order", false, 1.0f,
                   {{0.5f, "first"}, {0.5f, "second"}}, {1.0f}, {"first", "second"}, true},
        CursorCase{"a non-looping clip fires its end event once as it stops there", false, 1.0f,
                   {{1.0f, "end"}}, {0.6f, 0.6f, 0.6f}, {"end"}, true},
        CursorCase{"a looping clip fires its events on every pass, its start event each time round", true, 1.0f,
                   {{0.0f, "s"}, {0.5f, "m"}}, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f},
                   {"s", "m", "s", "m", "s"}, false},
        CursorCase{"one frame over several passes fires each pass's events", true, 0.5f, {{0.25f, "x"}}, {1.4f},
                   {"x", "x", "x"}, false},
        CursorCase{"landing exactly on the end of a loop starts the next pass", true, 1.0f,
                   {{0.0f, "s"}, {1.0f, "e"}}, {1.0f, 0.5f}, {"s", "e", "s"}, false},
        CursorCase{"a negative step counts as no time", false, 1.0f, {{0.1f, "a"}}, {-5.0f}, {}, false},
        CursorCase{"events outside the clip count at its nearest end", false, 1.0f,
                   {{-1.0f, "early"}, {3.0f, "late"}}, {0.0f, 2.0f}, {"early", "late"}, true},
        CursorCase{"a looping clip of no length plays once", true, 0.0f, {{0.0f, "once"}}, {0.1f, 0.1f}, {"once"},
                   true}));

TEST(ClipCursor, NormalizedTimeCountsPassesAndEndsAtOne) {
    AnimationClipInfo loop;
    loop.loop = true;
    loop.length = 2.0f;
    ClipCursor c;
    Names ignored;
    c.Advance(loop, 5.0f, ignored);
    // 5 s over a length of 2 s is two whole passes and half of the third.
    EXPECT_FLOAT_EQ(c.NormalizedTime(loop), 2.5f);

    AnimationClipInfo once;
    once.length = 2.0f;
    ClipCursor d;
    d.Advance(once, 1.0f, ignored);
    EXPECT_FLOAT_EQ(d.NormalizedTime(once), 0.5f);
    // 1 s and 10 s add up to far more than the 2 s length, yet the time is held at the length, so
    // the normalized time is exactly 1 and not 5.5.
    d.Advance(once, 10.0f, ignored);
    EXPECT_TRUE(d.finished);
    EXPECT_FLOAT_EQ(d.NormalizedTime(once), 1.0f);
    EXPECT_FLOAT_EQ(d.time, 2.0f);
}

} // namespace
