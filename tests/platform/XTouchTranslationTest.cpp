// A touch screen's fingers in a window: records of the X input extension (typed as the server
// sends them: kind, the server's touch id, fractional window position) become the tablet's
// screen events with small contact ids of their own, so two fingers move two sticks at once.
#include "platform/XTouch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Rows are filled by position in the tables below, so the field order is part of every test: first
// the record to feed in, then the event it should give.
struct SXTouchStep
{
    int type;
    unsigned long touch;
    double x, y;
    // The expected event: code 0 for none.
    int code;
    // Compared only when code is nonzero; in rows that expect nothing, the zeros here are just
    // filler.
    int id;
    int ex, ey;
};

// Feeds the steps in order to one translator, taken by reference so that its held fingers carry
// over from step to step and stay readable by the caller afterwards. A mismatch is noted and the
// run goes on, so one wrong step can make later ones fail too. An empty result means that every
// step matched.
std::string XTouchRun(XTouchTranslator& t, const std::vector<SXTouchStep>& steps)
{
    std::string failed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SXTouchStep& s = steps[i];
        SXTouchRecord r;
        r.Type = s.type;
        r.Touch = s.touch;
        r.X = s.x;
        r.Y = s.y;
        SPlatformEvent e;
        const bool got = t.Translate(r, e);
        // For code 0 only the return value counts, and the event is not looked at. Otherwise the
        // domain, code, contact id and both coordinates must all match.
        const bool ok = s.code == 0 ? !got
                                    : got && e.Domain == EED_SCREEN && e.Code == s.code && e.TouchId == s.id &&
                                          e.X == s.ex && e.Y == s.ey;
        if (!ok)
            failed += "step " + std::to_string(i) + (got ? " gave code " + std::to_string(e.Code) + " id " +
                                                               std::to_string(e.TouchId) + " at " + std::to_string(e.X) +
                                                               "," + std::to_string(e.Y)
                                                         : " gave nothing") +
                      "; ";
    }
    return failed;
}

const int B = EXT_TOUCH_BEGIN, U = EXT_TOUCH_UPDATE, E = EXT_TOUCH_END;

} // namespace

TEST(XTouchTranslation, FingersBecomeContactsOfTheirOwn)
{
    struct SCase
    {
        const char* what;
        std::vector<SXTouchStep> steps;
    };
    // Expected positions are the fractional ones rounded down, not cut toward zero: 900.25 becomes
    // 900, but -0.5 becomes -1 and -20.25 becomes -21. Cutting would put -0.5 at 0, inside the
    // window.
    const SCase Cases[] = {
        {"two fingers held at once: the walk stick and the look area",
         {{B, 4711, 100.0, 500.0, ESE_TOUCH, 1, 100, 500},
          {B, 4712, 900.25, 300.75, ESE_TOUCH, 2, 900, 300},
          {U, 4711, 120.5, 480.0, ESE_MOVE, 1, 120, 480},
          {U, 4712, 850.0, 310.0, ESE_MOVE, 2, 850, 310},
          {E, 4711, 121.0, 481.0, ESE_RELEASE, 1, 121, 481},
          {U, 4712, 800.0, 320.0, ESE_MOVE, 2, 800, 320},
          {E, 4712, 800.0, 320.0, ESE_RELEASE, 2, 800, 320}}},
        {"a lifted finger's contact goes to the next finger, the lowest free first",
         {{B, 7, 10, 10, ESE_TOUCH, 1, 10, 10},
          {B, 8, 20, 20, ESE_TOUCH, 2, 20, 20},
          {B, 9, 30, 30, ESE_TOUCH, 3, 30, 30},
          {E, 8, 20, 20, ESE_RELEASE, 2, 20, 20},
          {B, 10, 40, 40, ESE_TOUCH, 2, 40, 40},
          {U, 9, 31, 31, ESE_MOVE, 3, 31, 31}}},
        {"updates and ends of touches never begun here give nothing",
         {{U, 55, 1, 1, 0, 0, 0, 0}, {E, 55, 1, 1, 0, 0, 0, 0}}},
        {"a finger that wandered off the window's left and top edges",
         {{B, 3, 0.5, 0.5, ESE_TOUCH, 1, 0, 0}, {U, 3, -0.5, -20.25, ESE_MOVE, 1, -1, -21}}},
        {"other kinds of the extension give nothing",
         {{21, 3, 1, 1, 0, 0, 0, 0}, {2, 3, 1, 1, 0, 0, 0, 0}, {0, 3, 1, 1, 0, 0, 0, 0}}},
        {"a begin of a touch already down presses the same contact again",
         {{B, 3, 5, 5, ESE_TOUCH, 1, 5, 5}, {B, 3, 6, 6, ESE_TOUCH, 1, 6, 6}, {E, 3, 6, 6, ESE_RELEASE, 1, 6, 6},
          {U, 3, 7, 7, 0, 0, 0, 0}}},
        {"server ids beyond 32 bits' middle are ids like any other",
         {{B, 0xFFFFFFFFul, 1, 2, ESE_TOUCH, 1, 1, 2}, {E, 0xFFFFFFFFul, 1, 2, ESE_RELEASE, 1, 1, 2}}},
    };
    for (const SCase& c : Cases) {
        // A fresh translator for each case, since some cases end with fingers still down and the
        // next one expects its contacts to start at 1.
        XTouchTranslator t;
        EXPECT_EQ("", XTouchRun(t, c.steps)) << c.what;
    }
}

TEST(XTouchTranslation, FingersBeyondTheLimitAreDroppedWithTheirMovesAndEnds)
{
    XTouchTranslator t;
    std::vector<SXTouchStep> steps;
    // Takes every contact: touch 100 + i gets contact i + 1 at x = i, so touch 104 holds contact
    // 5.
    for (int i = 0; i < XTouchTranslator::MaxFingers; ++i)
        steps.push_back({B, 100ul + i, double(i), 0, ESE_TOUCH, i + 1, i, 0});
    // One finger too many: its begin gives no event, and neither do its move and end.
    steps.push_back({B, 999, 50, 50, 0, 0, 0, 0});
    steps.push_back({U, 999, 51, 51, 0, 0, 0, 0});
    steps.push_back({E, 999, 51, 51, 0, 0, 0, 0});
    // A place freed: a new finger takes it; the dropped one stays dropped.
    steps.push_back({E, 104, 4, 0, ESE_RELEASE, 5, 4, 0});
    // Contact 5 is free by now, yet a move alone must not claim it; only the begin of touch 1000
    // does.
    steps.push_back({U, 999, 52, 52, 0, 0, 0, 0});
    steps.push_back({B, 1000, 60, 60, ESE_TOUCH, 5, 60, 60});
    EXPECT_EQ("", XTouchRun(t, steps));
    // One finger left and one came, so the count is back at the limit, and the dropped touch 999
    // is not in it.
    EXPECT_EQ(XTouchTranslator::MaxFingers, t.ActiveFingers());
}

TEST(XTouchTranslation, ResetForgetsEveryFinger)
{
    XTouchTranslator t;
    EXPECT_EQ("", XTouchRun(t, {{B, 1, 1, 1, ESE_TOUCH, 1, 1, 1}, {B, 2, 2, 2, ESE_TOUCH, 2, 2, 2}}));
    EXPECT_EQ(2, t.ActiveFingers());
    t.Reset();
    EXPECT_EQ(0, t.ActiveFingers());
    // Touch 1 is unknown after the reset, so its move gives nothing. Touch 2 held contact 2 before
    // and now gets 1, which shows that the numbering starts over.
    EXPECT_EQ("", XTouchRun(t, {{U, 1, 1, 1, 0, 0, 0, 0}, {B, 2, 3, 3, ESE_TOUCH, 1, 3, 3}}));
}

TEST(XTouchTranslation, WithoutADisplayNoWindowHasTouches)
{
    // Starts at a value other than -1, so the check below proves that the failing call wrote it.
    int opcode = 5;
    EXPECT_FALSE(XTouchSelect(nullptr, 0, opcode));
    EXPECT_EQ(-1, opcode);
}
