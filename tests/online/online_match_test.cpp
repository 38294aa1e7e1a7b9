// Two headless players play a free table of two against the real relay, referee and backend;
// every board they show after every move is the referee's, and a player whose connection drops
// mid-match comes back to the same seat and finishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace korvani::online::testing
