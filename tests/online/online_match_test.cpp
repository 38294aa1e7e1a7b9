// Two headless players play a free table of two against the real relay, referee and backend;
// every board they show after every move is the referee's, and a player whose connection drops
// mid-match comes back to the same seat and finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "online_fixture.h"

namespace korvani::online::testing {
namespace {

constexpr int kMatchTimeoutMs = 90000;
const char* const kPassword = "secret1";

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

// `part` appears in `whole` in order (not necessarily next to each other).
bool InOrder(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin();
    for (const auto& line : part) {
        at = std::find(at, whole.end(), line);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

class OnlineMatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m.ok()) << m.error();
        a = m.backend.NewPlayer("9400000001", kPassword);
        b = m.backend.NewPlayer("9400000002", kPassword);
        ASSERT_FALSE(a.user_id.empty());
        ASSERT_FALSE(b.user_id.empty());
    }
    OnlineMatch m;
    api::test::SignedIn a, b;
};

TEST_F(OnlineMatchTest, TwoHeadlessPlayersSeeTheRefereesBoardAfterEveryMove) {
    Player one(a.mobile, kPassword, m.relay->Port(), "table-1", m.dir + "/one");
    Player two(b.mobile, kPassword, m.relay->Port(), "table-1", m.dir + "/two");
    EXPECT_EQ(one.Wait(kMatchTimeoutMs), 0) << one.Output();
    EXPECT_EQ(two.Wait(kMatchTimeoutMs), 0) << two.Output();

    const auto referee = m.trace.Lines();
    ASSERT_GE(referee.size(), 10u) << Joined(referee);
    EXPECT_EQ(referee.back().rfind("result", 0), 0u) << referee.back();
    EXPECT_NE(referee.back().find(" rank "), std::string::npos) << referee.back();
    // Both joined before the first turn, so each saw every turn and the result, as the referee
    // had them.
    for (Player* p : {&one, &two})
        EXPECT_EQ(Joined(p->BoardLog()), Joined(referee)) << p->Output();
}

// A phone whose app stalls now and then takes what it missed in one burst: several moves and
// turns in one frame, some walks not yet ended when the next move comes. Every board it shows
// after every move is still the referee's.
TEST_F(OnlineMatchTest, APlayerThatStallsCatchesUpAndShowsEveryBoard) {
    Player stalling(a.mobile, kPassword, m.relay->Port(), "table-3", m.dir + "/stalling");
    Player steady(b.mobile, kPassword, m.relay->Port(), "table-3", m.dir + "/steady");
    ASSERT_TRUE(WaitFor([&] { return m.trace.Count() >= 1; }, 30000)) << stalling.Output();
    // Stalls well inside the turn time, so the referee never plays for the stalled player.
    constexpr std::array kStallsMs{300, 150, 400, 100, 250};
    for (std::size_t k = 0; m.trace.Count() < 40 && stalling.Running(); ++k) {
        stalling.Stall(std::chrono::milliseconds(kStallsMs[k % kStallsMs.size()]));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(stalling.Wait(kMatchTimeoutMs), 0) << stalling.Output();
    EXPECT_EQ(steady.Wait(kMatchTimeoutMs), 0) << steady.Output();
    const auto referee = m.trace.Lines();
    ASSERT_GE(referee.size(), 40u) << Joined(referee);
    EXPECT_EQ(referee.back().rfind("result", 0), 0u) << referee.back();
    for (Player* p : {&stalling, &steady})
        EXPECT_EQ(Joined(p->BoardLog()), Joined(referee)) << p->Output();
}

TEST_F(OnlineMatchTest, APlayerWhoseConnectionDropsRejoinsAndFinishes) {
    CuttableProxy proxy(m.relay->Port());
    Player steady(a.mobile, kPassword, m.relay->Port(), "table-2", m.dir + "/steady");
    Player dropping(b.mobile, kPassword, proxy.Port(), "table-2", m.dir + "/dropping");
    // Mid-match: some turns have been played.
    ASSERT_TRUE(WaitFor([&] { return m.trace.Count() >= 12; }, 30000))
        << dropping.Output() << steady.Output();
    const int connections = proxy.Accepted();
    proxy.CutAll();
    ASSERT_TRUE(WaitFor([&] { return proxy.Accepted() > connections; }, 10000))
        << dropping.Output();

    EXPECT_EQ(dropping.Wait(kMatchTimeoutMs), 0) << dropping.Output();
    EXPECT_EQ(steady.Wait(kMatchTimeoutMs), 0) << steady.Output();
    const auto referee = m.trace.Lines();
    ASSERT_FALSE(referee.empty());
    EXPECT_EQ(referee.back().rfind("result", 0), 0u) << referee.back();
    EXPECT_EQ(Joined(steady.BoardLog()), Joined(referee)) << steady.Output();
    // The one that dropped missed what came while it was away, and agrees on everything else.
    const auto log = dropping.BoardLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), referee.back()) << dropping.Output();
    EXPECT_TRUE(InOrder(log, referee)) << Joined(log) << "--- referee:\n" << Joined(referee);
}

// The colours of the board's seats (Red, Green, Yellow, Blue), as the Game scene paints them.
constexpr std::array<std::array<int, 3>, 4> kSeatRgb{
    {{0xB6, 0x29, 0x1D}, {0x04, 0xA8, 0x4D}, {0xE4, 0xD7, 0x32}, {0x26, 0x9A, 0xFF}}};

float Hue(int r, int g, int b, float* saturation) {
    const float fr = r / 255.0f, fg = g / 255.0f, fb = b / 255.0f;
    const float hi = std::max({fr, fg, fb}), lo = std::min({fr, fg, fb}), d = hi - lo;
    *saturation = hi > 0 ? d / hi : 0;
    if (d <= 0) return 0;
    float h = hi == fr   ? 60 * std::fmod((fg - fb) / d, 6.0f)
              : hi == fg ? 60 * ((fb - fr) / d + 2)
                         : 60 * ((fr - fg) / d + 4);
    return h < 0 ? h + 360 : h;
}

// Which seat colour the pixel at (x, y) of a picture shows, by hue (the pieces are shaded); -1
// for a colourless or unlike pixel.
int SeatColourAt(SDL_Surface* img, int x, int y) {
    if (x < 0 || y < 0 || x >= img->w || y >= img->h) return -1;
    const auto* p = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
    float saturation = 0;
    const float hue = Hue(p[0], p[1], p[2], &saturation);
    if (saturation < 0.35f) return -1;
    int best = -1;
    float best_d = 25;
    for (int c = 0; c < 4; ++c) {
        float s = 0;
        const auto& rgb = kSeatRgb[static_cast<std::size_t>(c)];
        float d = std::abs(Hue(rgb[0], rgb[1], rgb[2], &s) - hue);
        d = std::min(d, 360 - d);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

// One screen's seats as its picture shows them: for each position, the colour of the yard and
// (while a player sits there) of the panel, read from the pixels; the user seated there.
struct DrawnSeat {
    std::string user;
    int yard = -1;
    int panel = -1;  // -2: no panel drawn (an empty seat)
};

std::map<int, DrawnSeat> ReadScreen(const std::string& folder, std::string& error) {
    std::map<int, DrawnSeat> seats;
    SDL_Surface* loaded = IMG_Load((folder + "/board.png").c_str());
    if (!loaded) {
        error = "no picture in " + folder;
        return seats;
    }
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    std::ifstream in(folder + "/board-seats.txt");
    std::string word, user, px, py;
    int seat = 0, position = 0, yx = 0, yy = 0;
    while (in >> word >> seat >> word >> position >> word >> user >> word >> yx >> yy >> word >>
           px >> py) {
        DrawnSeat& d = seats[position];
        d.user = user == "-" ? "" : user;
        d.yard = SeatColourAt(img, yx, yy);
        d.panel = px == "-" ? -2 : SeatColourAt(img, std::stoi(px), std::stoi(py));
    }
    SDL_FreeSurface(img);
    if (seats.size() != 4) error = "board-seats.txt of " + folder + " lists no four seats";
    return seats;
}

// Two players at one table: each screen draws every seat, yard and panel, in the colour the
// referee gave it (a player's the seat data's ColorIndex, an empty position its own number), so
// both show the same four colours, read from the pixels of the pictures the players drew.
TEST_F(OnlineMatchTest, BothScreensDrawEverySeatInTheRefereesColour) {
    // Kept in screens/ of the test's build folder, to be looked at.
    const std::string kept = (std::filesystem::current_path() / "screens").string();
    const std::string shots_one = kept + "/board-one", shots_two = kept + "/board-two";
    for (const auto& folder : {shots_one, shots_two})
        std::filesystem::remove_all(folder);
    std::filesystem::create_directories(shots_one);
    std::filesystem::create_directories(shots_two);
    Player one(a.mobile, kPassword, m.relay->Port(),
               PlayerWay{.room = "table-3", .screenshots = shots_one}, m.dir + "/one");
    Player two(b.mobile, kPassword, m.relay->Port(),
               PlayerWay{.room = "table-3", .screenshots = shots_two}, m.dir + "/two");
    EXPECT_EQ(one.Wait(kMatchTimeoutMs), 0) << one.Output();
    EXPECT_EQ(two.Wait(kMatchTimeoutMs), 0) << two.Output();
    const auto referee = m.trace.Colours();
    ASSERT_EQ(referee.count(a.user_id), 1u);
    ASSERT_EQ(referee.count(b.user_id), 1u);

    std::vector<std::map<int, DrawnSeat>> screens;
    for (const auto& folder : {shots_one, shots_two}) {
        std::string error;
        screens.push_back(ReadScreen(folder, error));
        ASSERT_TRUE(error.empty()) << error;
    }
    for (std::size_t s = 0; s < screens.size(); ++s) {
        for (const auto& [position, drawn] : screens[s]) {
            SCOPED_TRACE(::testing::Message()
                         << "screen " << s + 1 << ", position " << position << " ("
                         << (drawn.user.empty() ? "empty" : drawn.user) << ")");
            const int expected = drawn.user.empty() ? position : referee.at(drawn.user);
            EXPECT_EQ(drawn.yard, expected) << "the yard";
            if (!drawn.user.empty()) {
                EXPECT_EQ(drawn.panel, expected) << "the panel";
            }
            // The other screen draws the same position in the same colour.
            const DrawnSeat& other = screens[1 - s].at(position);
            EXPECT_EQ(other.user, drawn.user);
            EXPECT_EQ(other.yard, drawn.yard);
        }
    }
}

// Two game clients exchange a typed line, a phrase and a sticker through the chat's own buttons;
// the room relays each in its sender's name, and both boards show it at the sender's seat (the
// typed lines also in the chat log), while the match plays on to its end.
TEST_F(OnlineMatchTest, TwoPlayersChatAndBothBoardsShowEachLineAtTheSendersSeat) {
    PlayerWay way_a{.room = "table-chat",
                    .chat = "line:hello from a|phrase:Good luck!|sticker:sticker_2"};
    PlayerWay way_b{.room = "table-chat", .chat = "sticker:sticker_5|line:hi a|phrase:Nice move!"};
    Player one(a.mobile, kPassword, m.relay->Port(), way_a, m.dir + "/one");
    Player two(b.mobile, kPassword, m.relay->Port(), way_b, m.dir + "/two");
    EXPECT_EQ(one.Wait(kMatchTimeoutMs), 0) << one.Output();
    EXPECT_EQ(two.Wait(kMatchTimeoutMs), 0) << two.Output();
    const std::string at_a = "chat " + a.user_id + " at seat of " + a.user_id + ": ";
    const std::string at_b = "chat " + b.user_id + " at seat of " + b.user_id + ": ";
    const std::vector<std::string> expected = {
        at_a + "hello from a",       at_a + "Good luck!", at_a + "GamePlay/sticker_2",
        at_b + "GamePlay/sticker_5", at_b + "hi a",       at_b + "Nice move!",
    };
    for (Player* p : {&one, &two}) {
        const auto log = p->ChatLog();
        for (const auto& line : expected)
            EXPECT_NE(std::find(log.begin(), log.end(), line), log.end())
                << line << "\n"
                << Joined(log) << p->Output();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.rfind("log ", 0) == 0; }),
                  2)
            << Joined(log);
        EXPECT_EQ(p->BoardLog().back().rfind("result", 0), 0u) << "the match finished";
    }
}

}  // namespace
}  // namespace korvani::online::testing
