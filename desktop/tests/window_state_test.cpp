// The one window's moves: each made only from the state it starts from, the others leaving everything as it was.
#include "shell/window_state.h"

#include <gtest/gtest.h>

#include "window_state_peer.h"

namespace ambrel {
namespace {

// Tries the moves of WindowState from chosen starting states and checks what each returns and
// leaves behind. The enum lets a table name a move: make() calls the method for it and name()
// labels a failure. The table test sets each start through WindowStatePeer, while the other two
// tests use only the state's own methods, to follow the count of messenger showings and the
// step-aside flag.
enum class Move { show_island, hide_island, bring_island_back, show_messenger, hide_messenger };

const char* name(Move move) {
    switch (move) {
        case Move::show_island: return "show_island";
        case Move::hide_island: return "hide_island";
        case Move::bring_island_back: return "bring_island_back";
        case Move::show_messenger: return "show_messenger";
        case Move::hide_messenger: return "hide_messenger";
    }
    return "";
}

bool make(WindowState& state, Move move) {
    switch (move) {
        case Move::show_island: return state.show_island();
        case Move::hide_island: return state.hide_island();
        case Move::bring_island_back: return state.bring_island_back();
        // This move returns the number of the showing, or nothing when refused; only whether there
        // is a number matters here.
        case Move::show_messenger: return state.show_messenger().has_value();
        case Move::hide_messenger: return state.hide_messenger();
    }
    return false;
}

TEST(WindowState, EachMoveStartsOnlyFromItsState) {
    constexpr std::uint8_t H = kWhereHidden, M = kWhereMessenger, I = kWhereIsland, U = kWhereUnwritten;
    // With the step-aside flag set, show_island is refused from hidden, yet bring_island_back from
    // the same state is made. A refused hide from the unwritten state is expected to read as
    // hidden.
    const struct {
        Move move;
        std::uint8_t from;
        bool stepped_aside;
        bool made;
        std::uint8_t to;
    } cases[] = {
        {Move::show_island, U, false, true, I},        {Move::show_island, H, false, true, I},
        {Move::show_island, H, true, false, H},        {Move::show_island, I, false, false, I},
        {Move::show_island, M, false, false, M},       {Move::hide_island, I, false, true, H},
        {Move::hide_island, I, true, true, H},         {Move::hide_island, U, false, false, H},
        {Move::hide_island, M, false, false, M},       {Move::bring_island_back, U, false, true, I},
        {Move::bring_island_back, H, true, true, I},   {Move::bring_island_back, I, false, false, I},
        {Move::bring_island_back, M, false, false, M}, {Move::show_messenger, U, false, true, M},
        {Move::show_messenger, I, true, true, M},      {Move::show_messenger, M, false, false, M},
        {Move::hide_messenger, M, false, true, H},     {Move::hide_messenger, I, false, false, I},
        {Move::hide_messenger, U, false, false, H},
    };
    for (const auto& c : cases) {
        // A new state for each row, so no flag or position carries over from the row before.
        WindowState state;
        WindowStatePeer::put(state, c.from);
        state.step_aside(c.stepped_aside);
        EXPECT_EQ(make(state, c.move), c.made) << name(c.move) << " from " << int(c.from);
        EXPECT_EQ(state.where(), c.to) << name(c.move) << " from " << int(c.from);
        // No move may touch the flag, whether it was made or refused.
        EXPECT_EQ(state.stepped_aside(), c.stepped_aside) << name(c.move);
    }
}

TEST(WindowState, EachShowingOfTheMessengerWindowClearsTheFrontFlagAndCountsItself) {
    WindowState state;
    Messenger& messenger = state.messenger();
    // Raised by hand so that the clearing can be seen; it is raised again below to show that a
    // refused call leaves it alone.
    messenger.front = true;
    EXPECT_EQ(state.show_messenger(), 1u);
    EXPECT_FALSE(messenger.front.load());
    messenger.front = true;
    EXPECT_EQ(state.show_messenger(), std::nullopt);  // already shown: the same showing goes on
    EXPECT_TRUE(messenger.front.load());
    ASSERT_TRUE(state.hide_messenger());
    ASSERT_TRUE(state.show_island());
    // Two, not three: the refused call in between used up no number. This showing starts from the
    // island, the first from the unwritten state.
    EXPECT_EQ(state.show_messenger(), 2u);
    EXPECT_EQ(messenger.generation.load(), 2u);
}

TEST(WindowState, TheStepAsideFlagTellsOnlyAChange) {
    WindowState state;
    // A new state is not stepped aside, so setting false changes nothing and returns false; the
    // result tells whether the flag changed, not what it now is.
    EXPECT_FALSE(state.step_aside(false));
    EXPECT_TRUE(state.step_aside(true));
    EXPECT_FALSE(state.step_aside(true));
    EXPECT_TRUE(state.stepped_aside());
    EXPECT_TRUE(state.step_aside(false));
    EXPECT_FALSE(state.stepped_aside());
}

}  // namespace
}  // namespace ambrel
