// Paid tables the way a player reaches them: two `korvani --headless --auto-play --fee` processes
// each pass the start-up checks, sign in on the login screen, press "Play Online" and choose the
// same fee in the online dialog; the first waits at the table its failed random join made, the
// second finds it. They play the match out against the real relay, referee and backend, and the
// accounts show the stakes and the prize. A player short of gold is told so and joins nothing.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "online_fixture.h"
#include "records/constants.h"
#include "records/wire.h"

namespace korvani::online::testing {
namespace {

using nlohmann::json;

constexpr int kMatchTimeoutMs = 120000;
const char* const kPassword = "secret1";

class PaidMatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m.ok()) << m.error(); }

    // "getuserdata" as the client asks it: the player's three balances, in gold.
    json UserData(const api::test::SignedIn& who) {
        const json reply =
            m.backend.Rpc("getuserdata", {{"UserId", who.user_id}, {"DeviceId", who.device}}, who);
        EXPECT_TRUE(reply.value("Status", false)) << reply.dump();
        return reply.value("Data", json::object());
    }
    static double Gold(const json& data) {
        return data.value("DepositBal", 0.0) + data.value("WinningBal", 0.0) +
               data.value("BonusBal", 0.0);
    }
    PlayerWay Fee(double gold) const {
        return PlayerWay{.fee = gold, .backend_port = m.backend.port};
    }
    // A new session for a player whose old one a client's sign-in ended.
    api::test::SignedIn SignIn(const api::test::SignedIn& who) {
        const json r = m.backend.RpcRaw("createuserprofile",
                                        {{"registerType", "Login"},
                                         {"userName", who.mobile},
                                         {"password", kPassword},
                                         {"deviceId", who.device},
                                         {"deviceType", "Android"}},
                                        "", who.device);
        api::test::SignedIn again = who;
        if (r.is_object() && r.contains("Bind")) again.token = r["Bind"].value("Token", "");
        EXPECT_FALSE(again.token.empty()) << r.dump();
        return again;
    }

    OnlineMatch m;
};

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "result <user> placed ... rank <user> <r> ..." → the user placed first.
std::string FirstPlaced(const std::string& result) {
    const auto at = result.find(" 1", result.find(" rank "));
    if (at == std::string::npos) return {};
    const auto begin = result.rfind(' ', at - 1) + 1;
    return result.substr(begin, at - begin);
}

TEST_F(PaidMatchTest, TwoPlayersChooseTheSameFeeAndTheAccountsShowStakeAndPrize) {
    // A new player signs up with the code the backend texted and gets the starting gold; the
    // other has played before.
    const api::test::SignedIn newcomer = m.backend.NewPlayer("9400000101", kPassword);
    const api::test::SignedIn regular = m.backend.NewPlayer("9400000102", kPassword);
    ASSERT_FALSE(newcomer.user_id.empty());
    ASSERT_FALSE(regular.user_id.empty());
    const double newcomer_start = Gold(UserData(newcomer));
    const double regular_start = Gold(UserData(regular));
    EXPECT_DOUBLE_EQ(newcomer_start, 600) << "500 deposited and 100 bonus at sign-up";

    Player first(newcomer.mobile, kPassword, m.relay->Port(), Fee(10), m.dir + "/first");
    // The first waits at a table of its own before the second looks for one.
    ASSERT_TRUE(WaitFor([&] { return m.relay->metrics().members.load() == 1; }, 60000))
        << first.Output();
    Player second(regular.mobile, kPassword, m.relay->Port(), Fee(10), m.dir + "/second");
    EXPECT_EQ(first.Wait(kMatchTimeoutMs), 0) << first.Output();
    EXPECT_EQ(second.Wait(kMatchTimeoutMs), 0) << second.Output();

    const auto referee = m.trace.Lines();
    ASSERT_FALSE(referee.empty());
    const std::string& result = referee.back();
    ASSERT_EQ(result.rfind("result", 0), 0u) << result;
    // One table: the referee's result names both.
    EXPECT_NE(result.find(newcomer.user_id), std::string::npos) << result;
    EXPECT_NE(result.find(regular.user_id), std::string::npos) << result;
    // Each saw the referee's result, then went back to the lobby.
    std::vector<std::string> lobby_lines;
    for (Player* p : {&first, &second}) {
        const auto log = p->BoardLog();
        ASSERT_GE(log.size(), 2u) << p->Output();
        EXPECT_EQ(log[log.size() - 2], result) << p->Output();
        lobby_lines.push_back(log.back());
    }
    const std::string winner_id = FirstPlaced(result);
    ASSERT_TRUE(winner_id == newcomer.user_id || winner_id == regular.user_id) << result;
    const bool newcomer_won = winner_id == newcomer.user_id;
    const api::test::SignedIn& winner = newcomer_won ? newcomer : regular;
    const api::test::SignedIn& loser = newcomer_won ? regular : newcomer;
    const double winner_start = newcomer_won ? newcomer_start : regular_start;
    const double loser_start = newcomer_won ? regular_start : newcomer_start;

    // 9 gold per seat of the 10-gold table: 18 back to the winner for a stake of 10, and the
    // lobby's refresh shows each player the settled balance.
    const double winner_end = winner_start - 10 + 18;
    const double loser_end = loser_start - 10;
    const std::string& first_lobby = lobby_lines[0];
    const double first_end = newcomer_won ? winner_end : loser_end;
    const double second_end = newcomer_won ? loser_end : winner_end;
    EXPECT_TRUE(EndsWith(first_lobby, "Gold " + records::FormatAmount(first_end))) << first_lobby;
    EXPECT_TRUE(EndsWith(lobby_lines[1], "Gold " + records::FormatAmount(second_end)))
        << lobby_lines[1];
    // "getuserdata" says the same to each player signing in afresh.
    EXPECT_DOUBLE_EQ(Gold(UserData(SignIn(winner))), winner_end);
    EXPECT_DOUBLE_EQ(Gold(UserData(SignIn(loser))), loser_end);
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

TEST_F(PaidMatchTest, APlayerShortOfGoldIsToldSoAndJoinsNoTable) {
    const api::test::SignedIn player = m.backend.NewPlayer("9400000103", kPassword);
    ASSERT_FALSE(player.user_id.empty());
    const double start = Gold(UserData(player));
    ASSERT_LT(start, 1000);

    Player short_of_gold(player.mobile, kPassword, m.relay->Port(), Fee(1000), m.dir + "/short");
    EXPECT_EQ(short_of_gold.Wait(kMatchTimeoutMs), 4) << short_of_gold.Output();
    const auto log = short_of_gold.BoardLog();
    std::string written;
    for (const auto& line : log)
        written += line + "\n";
    // The message has a line break of its own.
    EXPECT_EQ(written,
              "refused " + std::string(records::Constants::MESSAGE_INSUFFICIENT_BALANCE) + "\n")
        << short_of_gold.Output();
    EXPECT_EQ(m.relay->metrics().rooms.load(), 0);
    EXPECT_DOUBLE_EQ(Gold(UserData(SignIn(player))), start);
    EXPECT_TRUE(m.backend.LedgerBalanced());
}

// How many coarse colours a picture has (a blank or black one has one or two); -1 when it is no
// PNG of the window's size.
int ColoursOf(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return -1;
    SDL_Surface* img = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!img) return -1;
    std::set<int> seen;
    if (img->w == 540 && img->h == 960) {
        for (int y = 0; y < img->h; y += 8)
            for (int x = 0; x < img->w; x += 8) {
                const Uint8* p = static_cast<const Uint8*>(img->pixels) + y * img->pitch + x * 4;
                seen.insert((p[0] / 32) * 64 + (p[1] / 32) * 8 + p[2] / 32);
            }
    }
    SDL_FreeSurface(img);
    return seen.empty() ? -1 : static_cast<int>(seen.size());
}

// The screens on the way to a table, as a player sees them in a window: the client runs under
// Xvfb and pictures the sign-in screen, the lobby and the online dialog with its fees on the way
// (into screens/ in the test's build folder).
TEST_F(PaidMatchTest, UnderXvfbTheSignInLobbyAndOnlineDialogArePictured) {
#ifndef XVFB_RUN
    GTEST_SKIP() << "xvfb-run is not installed";
#else
    const api::test::SignedIn player = m.backend.NewPlayer("9400000104", kPassword);
    ASSERT_FALSE(player.user_id.empty());
    const std::string screens = (std::filesystem::current_path() / "screens").string();
    std::filesystem::create_directories(screens);
    for (const char* name : {"login", "lobby", "online-dialog"})
        std::filesystem::remove(screens + "/" + name + ".png");
    // The X11 and GL libraries of a real window keep a few allocations to the end.
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    PlayerWay way = Fee(1000);
    way.xvfb_run = XVFB_RUN;
    way.screenshots = screens;
    Player windowed(player.mobile, kPassword, m.relay->Port(), way, m.dir + "/windowed");
    // Short of gold, it stops at the dialog's answer: every screen on the way was drawn.
    EXPECT_EQ(windowed.Wait(kMatchTimeoutMs), 4) << windowed.Output();
    for (const char* name : {"login", "lobby", "online-dialog"}) {
        const std::string path = screens + "/" + name + ".png";
        EXPECT_GT(ColoursOf(path), 6) << path << "\n" << windowed.Output();
    }
#endif
}

}  // namespace
}  // namespace korvani::online::testing
