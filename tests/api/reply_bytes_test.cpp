// The exact bytes of the answers the hot calls send, so that a faster path through the server
// cannot change what a client reads (member order, number formats, escapes).
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

TEST(ReplyBytesTest, ProfileAnswerIsByteForByteTheSame) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    const SignedIn a = h.NewPlayer("9500000042", "secret1", "phone-a");
    ASSERT_FALSE(a.token.empty());
    const json request = {
        {"Method", "getuserdata"}, {"ActionCode", 0}, {"Data", {{"DeviceId", ""}}}};
    const HttpResult r = h.client->Request("POST", "/rpc/getuserdata", request.dump(),
                                           {{"X-Korvani-Internal", h.secret},
                                            {"X-Korvani-User", a.user_id},
                                            {"X-Korvani-Device", a.device},
                                            {"X-Korvani-Token", a.token}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.content_type, "application/json");
    // The player's id and referral code come from the harness's seeded randomness.
    const std::string expected =
        "{\"Replies\":[{\"ActionCode\":0,\"Data\":{\"AcHolderName\":\"\","
        "\"AcNumber\":\"\",\"BonusAmt\":50.0,\"BonusBal\":100.0,\"BonusPer\":10.0,"
        "\"CurrentGold\":\"600\",\"CurrentPassword\":\"\",\"DepositBal\":500.0,"
        "\"FourPlayerWins\":\"0\",\"GamePlayed\":0,\"GamesWon\":\"0\",\"IFSC\":\"\","
        "\"IsLoggedIn\":true,\"IsNewUser\":true,\"League\":\"Bronze\",\"Level\":\"1\","
        "\"MobileNo\":\"9500000042\",\"Nickname\":\"player0042\",\"OnlinePlayer\":0,"
        "\"OnlineTables\":0,\"PaytmHolderName\":\"\",\"PaytmNumber\":\"\","
        "\"PlayerId\":\"4037046529\",\"PrivateTableWin\":\"0\","
        "\"ReferralCode\":\"EV7VQ694\",\"ThreePlayerWins\":\"0\",\"TotalEarning\":\"0\","
        "\"TwoPlayerWins\":\"0\",\"UPIId\":\"\",\"UnreadMsg\":1,"
        "\"UserName\":\"player0042\",\"WinRate\":\"0\",\"WinningBal\":0.0,"
        "\"countryFlag\":\"flag_in.png\",\"photo\":\"\"},\"Message\":\"Success\","
        "\"Method\":\"getuserdata\",\"Status\":true}]}";
    EXPECT_EQ(r.body, expected);
}

}  // namespace
}  // namespace korvani::api::test
