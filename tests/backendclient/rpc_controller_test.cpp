#include "backend/rpc_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backendclient/client_fixture.h"
#include "records/utility.h"

namespace korvani::test {
namespace {

using records::Any;
using records::Constants;
using records::Dict;
using records::Text;

using RpcTest = ClientFixture;

// Every reply goes to the callback of its call, found by the lower-cased name; what does not
// name a known call, or carries no data, reaches nobody.
TEST_F(RpcTest, RepliesReachTheSlotOfTheirCallByLowerCasedName) {
    StoreProfile("u1");
    channel_.Connect();
    std::vector<std::string> calls;
    rpc_->GetNoticeData([&](const auto& n) { calls.push_back("notice:" + n.Notice.str()); });
    rpc_->GetWalletInfo(
        [&](const auto& w) { calls.push_back("wallet:" + std::to_string(w.Gold)); });
    rpc_->GetBetList(
        [&](const auto& list) { calls.push_back("bets:" + std::to_string(list.size())); });
    rpc_->GetCountryList(
        {}, [&](const auto& l) { calls.push_back("countries:" + std::to_string(l.size())); });
    rpc_->GetLeaderboardData(RPCController::LeaderboardType::Weekly, [&](const auto& b) {
        calls.push_back("board:" + std::to_string(b.EndTime));
    });

    struct Case {
        std::string reply;
        std::vector<std::string> calls;
    };
    const Any bets = Any::array({Any{{"Type", "Online"}, {"BetAmt", 10}, {"WinAmt", 18}},
                                 Any{{"Type", "Private"}, {"BetAmt", 50}, {"WinAmt", 90}}});
    const std::vector<Case> cases = {
        {ReplyText("getnotice", true, "", {{"Notice", "Hello"}}), {"notice:Hello"}},
        {ReplyText("GetNotice", true, "", {{"Notice", "Mixed"}}), {"notice:Mixed"}},
        {ReplyText("USERWALLETBALANCE", true, "", {{"Gold", 12.5}}), {"wallet:12.500000"}},
        {ReplyText("betlist", true, "", bets), {"bets:2"}},
        {ReplyText("getcountrylist", true, "", Any::array()), {"countries:0"}},
        {ReplyText("getleaderboarddata", true, "", {{"EndTime", 77}}), {"board:77"}},
        // A failing reply of a plain call is dropped.
        {ReplyText("getnotice", false, "No notice", Any::object()), {}},
        // No data, or data that says null: ignored before any handler.
        {ReplyText("getnotice", true, "", nullptr), {}},
        {R"({"Status":true,"Method":"getnotice"})", {}},
        // Unknown names, broken text, a wrong record shape: nobody hears of them.
        {ReplyText("getnotices", true, "", {{"Notice", "x"}}), {}},
        {ReplyText("", true, "", {{"Notice", "x"}}), {}},
        {"{not json", {}},
        {"", {}},
        {ReplyText("getleaderboarddata", true, "", {{"EndTime", "soon"}}), {}},
    };
    for (const Case& c : cases) {
        calls.clear();
        channel_.Reply(c.reply);
        EXPECT_EQ(calls, c.calls) << c.reply;
    }
}

// A reply whose slot is empty still has its effects on the store: "getrules" always replaces
// the stored rules, and a later request of the same call replaces the slot.
TEST_F(RpcTest, RulesAreStoredWithoutAnyCallerAndLaterRequestsReplaceTheirSlot) {
    channel_.Connect();
    channel_.Reply(ReplyText("getrules", true, "", {{"Rules", {"Roll a six", "Race home"}}}));
    ASSERT_EQ(Preferences::GetGameRules().Rules.size(), 2u);
    EXPECT_EQ(Preferences::GetGameRules().Rules[1], "Race home");

    std::vector<std::string> calls;
    rpc_->GetNoticeData([&](const auto&) { calls.push_back("first"); });
    rpc_->GetNoticeData([&](const auto&) { calls.push_back("second"); });
    channel_.Reply(ReplyText("getnotice", true, "", {{"Notice", "x"}}));
    EXPECT_EQ(calls, std::vector<std::string>{"second"});
}

// While the relay is down, a call made twice waits once: the first caller's parameters go out,
// the reply reaches the second caller. Other calls keep their order.
TEST_F(RpcTest, QueueSendsEachCallOnceInOrderWhenTheConnectionComesUp) {
    StoreProfile("u1");
    std::vector<std::string> heard;
    rpc_->GetCountryList(Dict{{"CountryId", Text("1")}},
                         [&](const auto&) { heard.push_back("first"); });
    rpc_->GetNoticeData([&](const auto&) { heard.push_back("notice"); });
    rpc_->GetCountryList(Dict{{"CountryId", Text("2")}},
                         [&](const auto&) { heard.push_back("second"); });
    EXPECT_TRUE(channel_.sent.empty());
    ASSERT_EQ(rpc_->RpcRequestsList.size(), 2u);

    channel_.Connect();
    EXPECT_EQ(channel_.SentMethods(), (std::vector<std::string>{"getcountrylist", "getnotice"}));
    EXPECT_TRUE(rpc_->RpcRequestsList.empty());
    const auto sent = channel_.Sent("getcountrylist");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Data, Any({{"CountryId", "1"}}));
    EXPECT_EQ(sent[0].ActionCode, 0);
    EXPECT_EQ(channel_.Sent("getnotice")[0].Data, Any({{"UserId", "u1"}}));

    channel_.Reply(ReplyText("getcountrylist", true, "", Any::array()));
    EXPECT_EQ(heard, std::vector<std::string>{"second"});

    // Once connected, a call goes out at once.
    rpc_->GetCountryList(Dict{{"CountryId", Text("3")}}, nullptr);
    EXPECT_EQ(channel_.Sent("getcountrylist").size(), 2u);

    // Calls made before the relay manager is wired wait for it.
    rpc_->SetChannel(nullptr);
    rpc_->GetNoticeData(nullptr);
    EXPECT_EQ(channel_.Sent("getnotice").size(), 1u);
    rpc_->SetChannel(&channel_);
    EXPECT_EQ(channel_.Sent("getnotice").size(), 2u);
}

// Parameters as the backend reads them: booleans as "True"/"False", enumerations by name,
// the empty text or null where a call takes no parameters.
TEST_F(RpcTest, ParametersTravelInTheirWireForms) {
    StoreProfile("u7");
    channel_.Connect();
    rpc_->WithdrawalRequest(150.5, true, RPCController::PaymentType::UPI);
    rpc_->DeleteGameNotifiaction(false, "m3");
    rpc_->GetLeagueDataList(nullptr, false);
    rpc_->GetBetList(nullptr);
    rpc_->GetPlan(nullptr);
    rpc_->SendEmoji(RPCController::GiftType::Emoji, 5, "room-9", "u9", "gift-1", nullptr);
    EXPECT_EQ(
        channel_.Sent("withdrawalrequest")[0].Data,
        Any({{"UserId", "u7"}, {"Amount", "150.5"}, {"IsPaytmAc", "True"}, {"Method", "UPI"}}));
    EXPECT_EQ(channel_.Sent("deletegamenotification")[0].Data,
              Any({{"UserId", "u7"}, {"Id", "m3"}, {"IsAll", "False"}}));
    EXPECT_EQ(channel_.Sent("gettelegramdata").size(), 1u);
    EXPECT_TRUE(channel_.Sent("betlist")[0].Data.is_null());
    EXPECT_EQ(channel_.Sent("getplanlist")[0].Data, Any(""));
    // The gift is addressed to the chosen seat's player, under its own key.
    EXPECT_EQ(channel_.Sent("sendemoji")[0].Data, Any({{"FromUserId", "u7"},
                                                       {"ToUserId", "u9"},
                                                       {"Cost", "5"},
                                                       {"GiftType", "Emoji"},
                                                       {"RoomName", "room-9"},
                                                       {"GiftKey", "gift-1"}}));
}

// A "getuserdata" refusal that says "Logout" (exactly) or "Account de-activated" (in any case)
// signs the player out with its own message; anything else, or no data, changes nothing.
TEST_F(RpcTest, ForcedLogoutFromProfileRefresh) {
    struct Case {
        std::string message;
        Any data;
        bool logs_out;
        std::string dialog;
    };
    const std::vector<Case> cases = {
        {"Logout", Any::object(), true, "You have logged in from another device"},
        {"ACCOUNT DE-ACTIVATED", Any::object(), true,
         "Your account has been deactivated! Please contact Support."},
        {"Account de-activated", Any::object(), true,
         "Your account has been deactivated! Please contact Support."},
        {"Logout", nullptr, false, ""},
        {"logout", Any::object(), false, ""},
        {"Server busy", Any::object(), false, ""},
    };
    channel_.Connect();
    for (const Case& c : cases) {
        LoadScene("Lobby");
        Dialogs().HideInfoDialog();
        Preferences::LoginInfo login;
        login.MobileNo = Text("9999900000");
        Preferences::SetLoginInfo(login);
        Preferences::SetSessionToken("tok");
        channel_.Reply(ReplyText("getuserdata", false, c.message, c.data));
        engine_->RunFrame();
        EXPECT_EQ(!Preferences::GetLoginInfo().has_value(), c.logs_out) << c.message;
        EXPECT_EQ(Preferences::GetSessionToken().empty(), c.logs_out) << c.message;
        EXPECT_EQ(engine::SceneManager::ActiveSceneName(), c.logs_out ? "Login" : "Lobby")
            << c.message;
        if (c.logs_out) {
            EXPECT_TRUE(InfoDialogShows("Alert", c.dialog)) << c.message;
            Dialogs().InfoDialog->ClickAction();
            EXPECT_FALSE(Dialogs().InfoDialog->GetGameObject()->ActiveInHierarchy());
        } else {
            EXPECT_FALSE(Dialogs().InfoDialog->GetGameObject()->ActiveInHierarchy()) << c.message;
        }
    }
}

// A profile refresh stores the bank details and merges the reply into the stored profile
// before the lobby hears of it.
TEST_F(RpcTest, ProfileRefreshStoresBankDetailsAndMergesBeforeTheCallback) {
    StoreProfile("u1", 10);
    channel_.Connect();
    double gold_seen = -1;
    rpc_->UpdateUserDataOnLobbyLoad(
        [&](const auto&) { gold_seen = Preferences::GetProfile()->currentGold; });
    const auto sent = channel_.Sent("getuserdata");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Data["UserId"], "u1");
    EXPECT_FALSE(sent[0].Data["DeviceId"].get<std::string>().empty());
    channel_.Reply(ReplyText("getuserdata", true, "",
                             {{"CurrentGold", "250.5"},
                              {"Nickname", "Ash"},
                              {"AcHolderName", "A Rao"},
                              {"AcNumber", "123"},
                              {"IFSC", "ABCD0123456"}}));
    EXPECT_DOUBLE_EQ(gold_seen, 250.5);
    ASSERT_TRUE(Preferences::GetBankDetail().has_value());
    EXPECT_EQ(Preferences::GetBankDetail()->AcNumber, "123");
    EXPECT_EQ(Preferences::GetBankDetail()->UserId, "u1");
}

// A sign-in hands the profile to the login screen, then asks for a running game; one that
// exists is rejoined after three seconds with the match settings of its room.
TEST_F(RpcTest, LoginRepliesThenRejoinsARunningPrivateTable) {
    LoadScene("Lobby");
    channel_.Connect();
    std::string joined, room_code;
    rpc_->hooks.JoinRoomPrivateTable = [&](const std::string& room) { joined = room; };
    rpc_->hooks.SetChallengeRoomCode = [&](const std::string& code) { room_code = code; };
    rpc_->hooks.SessionToken = [] { return std::string("tok-bound"); };
    std::string stored_by_screen, token_seen;
    rpc_->LoginUser(
        Dict{{"MobileNo", Text("9999900000")}, {"password", Text("pw")}},
        [&](const Preferences::UserProfile& p) {
            Preferences::UserProfile copy = p;
            Preferences::SetUserProfile(copy);
            stored_by_screen = p.userId.str();
            token_seen = Preferences::GetSessionToken();
        },
        nullptr);
    channel_.Reply(ReplyText("createuserprofile", true, "Welcome", {{"userId", "u42"}}));
    EXPECT_EQ(stored_by_screen, "u42");
    EXPECT_EQ(token_seen, "tok-bound");  // stored before the screen signs its first request
    const auto asked = channel_.Sent("currentroom");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Data, Any({{"UserId", "u42"}}));

    channel_.Reply(ReplyText("currentroom", true, "",
                             {{"Room", "PT-12345678"},
                              {"Lobby", "private_lobby"},
                              {"MaxPlayer", 4},
                              {"GameMode", "Master"}}));
    EXPECT_TRUE(LoaderShown());
    engine_->RunFor(RPCController::kRejoinDelayS - 0.2);
    EXPECT_EQ(joined, "");
    engine_->RunFor(0.3);
    EXPECT_EQ(joined, "PT-12345678");
    EXPECT_EQ(room_code, "PT-12345678");
    EXPECT_EQ(Constants::GameType, "private_table");
    EXPECT_EQ(Constants::GamePlay, "GamePlay_MultiPlayer");
    EXPECT_EQ(Constants::GameMode, "Master");
    EXPECT_EQ(Constants::Player_Mode_Number, 4);
    EXPECT_EQ(records::Utility::NumberOfPlayersPlaying, 4);

    // No running game: the player stays where he is.
    joined.clear();
    rpc_->GetCurrentRoom(Dict{{"UserId", Text("u42")}},
                         [&](const auto& r) { rpc_->GetCurrentRoom(r); });
    channel_.Reply(ReplyText("currentroom", false, "No running game", Any::object()));
    engine_->RunFor(4);
    EXPECT_EQ(joined, "");
}

// A refused sign-in clears the stored login; the login screen hears the message, any other
// screen shows it in the notification popup.
TEST_F(RpcTest, RefusedLoginClearsTheLoginRecordAndTellsTheScreen) {
    channel_.Connect();
    for (const std::string scene : {"Login", "Lobby"}) {
        LoadScene(scene);
        Preferences::LoginInfo login;
        login.MobileNo = Text("9999900000");
        Preferences::SetLoginInfo(login);
        Dialogs().ShowLoader("Signing in");
        std::string failed;
        rpc_->LoginUser({}, nullptr, [&](const std::string& m) { failed = m; });
        channel_.Reply(ReplyText("createuserprofile", false, "Wrong password", Any::object()));
        EXPECT_FALSE(Preferences::GetLoginInfo().has_value()) << scene;
        EXPECT_FALSE(LoaderShown()) << scene;
        EXPECT_EQ(failed, scene == "Login" ? "Wrong password" : "") << scene;
        auto* popup = Dialogs().NotoificationForSplash_;
        EXPECT_EQ(popup->GetGameObject()->ActiveInHierarchy(), scene == "Lobby") << scene;
    }
}

// A money call on its way refuses a second one (the queue would otherwise send the first one's
// price and hand its reply to the second); the reply frees the call again.
TEST_F(RpcTest, SecondGiftWhileTheFirstWaitsIsRefusedWithAToast) {
    StoreProfile("u1", 100);
    std::vector<bool> results;
    auto record = [&](const RPCController::UpdateGoldData& d) { results.push_back(d.Status); };
    EXPECT_TRUE(rpc_->SendEmoji(RPCController::GiftType::Chat, 5, "r1", "u2", "k5", record));
    EXPECT_FALSE(rpc_->SendEmoji(RPCController::GiftType::Emoji, 50, "r1", "u2", "k50", record));
    EXPECT_EQ(ToastText(), RPCController::kMoneyCallBusyMessage);
    EXPECT_EQ(results, std::vector<bool>{false});  // the refused one is told it did not go out

    channel_.Connect();
    const auto sent = channel_.Sent("sendemoji");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Data["Cost"], "5");

    channel_.Reply(ReplyText("sendemoji", true, "", {{"UserId", "u1"}, {"Gold", 95}}));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_DOUBLE_EQ(Preferences::GetProfile()->currentGold, 95);
    EXPECT_TRUE(rpc_->SendEmoji(RPCController::GiftType::Chat, 5, "r1", "u2", "k5", record));
    EXPECT_EQ(channel_.Sent("sendemoji").size(), 2u);

    // A refused payment is reported as not paid and leaves the gold alone.
    channel_.Reply(ReplyText("sendemoji", false, "Not enough gold", Any::object()));
    EXPECT_EQ(results, (std::vector<bool>{false, true, false}));
    EXPECT_DOUBLE_EQ(Preferences::GetProfile()->currentGold, 95);
}

// A money call without an answer ends its wait after 15 s: the loader goes, the player is told,
// the balance is asked for again, and the call itself is never sent again, not even one that
// still waited for the connection.
TEST_F(RpcTest, MoneyCallWithoutReplyEndsItsWaitAndIsNeverResent) {
    struct Case {
        const char* name;
        bool connected;
    };
    for (const Case& c : {Case{"sent", true}, Case{"queued", false}}) {
        channel_.sent.clear();
        channel_.connected = c.connected;
        StoreProfile("u1", 100);
        Dialogs().ShowLoader("Withdrawing");
        ASSERT_TRUE(rpc_->WithdrawalRequest(100, false, RPCController::PaymentType::BANK));
        engine_->RunFor(RPCController::kMoneyReplyTimeoutMs / 1000.0 - 0.5);
        EXPECT_TRUE(LoaderShown()) << c.name;
        EXPECT_TRUE(rpc_->IsMoneyCallPending("withdrawalrequest"));
        engine_->RunFor(1.0);
        EXPECT_FALSE(LoaderShown()) << c.name;
        EXPECT_EQ(ToastText(), RPCController::kMoneyCallNoReplyMessage) << c.name;
        EXPECT_FALSE(rpc_->IsMoneyCallPending("withdrawalrequest"));
        channel_.Connect();
        engine_->RunFor(60);
        EXPECT_EQ(channel_.Sent("withdrawalrequest").size(), c.connected ? 1u : 0u) << c.name;
        EXPECT_EQ(channel_.Sent("getuserdata").size(), 1u) << c.name;
        // The player may try again now.
        EXPECT_TRUE(rpc_->WithdrawalRequest(100, false, RPCController::PaymentType::BANK));
        channel_.Reply(ReplyText("withdrawalrequest", false, "", Any::object()));
        channel_.Reply(ReplyText("getuserdata", true, "", Any::object()));
    }
}

// The withdrawal reply is announced as a response only when it succeeded; a refusal shows the
// backend's reason and is announced as a refusal, so the wallet lets the player try again (it
// used to show nothing and leave the wallet's button disabled).
TEST_F(RpcTest, WithdrawalReplyIsAnnouncedOnlyOnSuccessAndARefusalSaysWhy) {
    channel_.Connect();
    std::vector<double> heard;
    std::vector<std::string> refused;
    const auto id = RPCController::OnWithdrawalResponse.Add(
        [&](const RPCController::WithdrawalResponseData& d) { heard.push_back(d.CurrentGold); });
    const auto refusal = RPCController::OnWithdrawalRefused.Add(
        [&](const std::string& message) { refused.push_back(message); });
    channel_.Reply(ReplyText("withdrawalrequest", false, "Too little", Any::object()));
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(refused, std::vector<std::string>{"Too little"});
    EXPECT_EQ(ToastText(), "Too little");
    channel_.Reply(ReplyText("withdrawalrequest", true, "Requested", {{"CurrentGold", 40}}));
    EXPECT_EQ(heard, std::vector<double>{40});
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_EQ(ToastText(), "Requested");
    RPCController::OnWithdrawalResponse.Remove(id);
    RPCController::OnWithdrawalRefused.Remove(refusal);
}

// The backend no longer echoes the new password, so the stored login takes the one typed; a
// refused change keeps the old one. Neither password reaches a log line.
TEST_F(RpcTest, ChangedPasswordIsTheTypedOneAndNeverLogged) {
    StoreProfile("u1");
    channel_.Connect();
    Preferences::LoginInfo login;
    login.MobileNo = Text("9999900000");
    login.Password = Text("OldSecret1");
    Preferences::SetLoginInfo(login);

    std::vector<bool> results;
    auto change = [&](const std::string& typed) {
        rpc_->ChangePassword(Dict{{"CurrentPassword", Text("OldSecret1")},
                                  {"NewPassword", Text(typed)},
                                  {"UserId", Text("u1")}},
                             [&](bool ok) { results.push_back(ok); });
    };
    change("Refused22");
    channel_.Reply(ReplyText("changepassword", false, "Wrong password", Any::object()));
    EXPECT_EQ(Preferences::GetLoginInfo()->Password, "OldSecret1");
    change("NewSecret2");
    channel_.Reply(ReplyText("changepassword", true, "Password changed",
                             {{"CurrentPassword", ""}, {"NewPassword", ""}, {"UserId", "u1"}}));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(Preferences::GetLoginInfo()->Password, "NewSecret2");
    EXPECT_EQ(ToastText(), "Password changed");

    rpc_->LoginUser(Dict{{"MobileNo", Text("9999900000")}, {"password", Text("LoginSecret3")}},
                    nullptr, nullptr);
    rpc_->OTPVarification("u1", "9999900000", "493817", nullptr);
    const std::string logs = Logs();
    EXPECT_NE(logs.find("changepassword"), std::string::npos);  // the calls are logged...
    for (const char* secret : {"OldSecret1", "NewSecret2", "Refused22", "LoginSecret3", "493817"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;  // ...their secrets are not
}

// Sign-up code, profile completion and nickname replies reach every subscribed screen.
TEST_F(RpcTest, StaticEventsReachEverySubscriber) {
    StoreProfile("u1");
    channel_.Connect();
    std::vector<std::string> heard;
    const auto a =
        RPCController::OnNickNameChanged.Add([&](const RPCController::NicknameDataModel& n) {
            heard.push_back("a:" + n.Nickname.str());
        });
    const auto b =
        RPCController::OnNickNameChanged.Add([&](const RPCController::NicknameDataModel& n) {
            heard.push_back("b:" + n.Nickname.str());
        });
    const auto c = RPCController::OnSignUpVerifcation.Add(
        [&](const RPCController::SignUpVerificationDataModel& v) {
            heard.push_back("otp:" + v.MobileNo.str());
        });
    bool completed = false;
    rpc_->SetLoginDetail(Dict{{"UserId", Text("u1")}}, [&](bool ok) { completed = ok; });
    channel_.Reply(ReplyText("profilecomplete", true, "Saved",
                             {{"UserId", "u1"}, {"userName", "Ravi"}, {"MobileNo", "9999900001"}}));
    EXPECT_TRUE(completed);
    EXPECT_EQ(Preferences::GetProfile()->Nickname, "Ravi");
    EXPECT_EQ(Preferences::GetProfile()->MobileNo, "9999900001");
    channel_.Reply(ReplyText("signupotp", true, "", {{"MobileNo", "9999900002"}}));
    channel_.Reply(ReplyText("signupotp", false, "Too many codes", Any::object()));
    EXPECT_EQ(ToastText(), "Too many codes");
    EXPECT_EQ(heard, (std::vector<std::string>{"a:Ravi", "b:Ravi", "otp:9999900002"}));
    for (auto id : {a, b})
        RPCController::OnNickNameChanged.Remove(id);
    RPCController::OnSignUpVerifcation.Remove(c);
}

// A push "logout" outside the login screen leaves the room and asks the player to sign in
// again; on the login screen it does nothing.
TEST_F(RpcTest, PushLogoutLeavesTheRoomAndReturnsToLogin) {
    StoreProfile("u1");
    std::vector<std::string> left;
    rpc_->hooks.IsInRoom = [] { return true; };
    rpc_->hooks.LeaveRoom = [&](const std::string& user) { left.push_back(user); };
    const std::string push = ReplyText("logout", true, "", {{"Msg", "Signed in elsewhere"}});
    LoadScene("Login");
    rpc_->OnMessageReceived({{"jsondata", push}});
    EXPECT_TRUE(left.empty());
    EXPECT_FALSE(Dialogs().InfoDialog->GetGameObject()->ActiveInHierarchy());

    LoadScene("Game");
    Preferences::LoginInfo login;
    login.MobileNo = Text("9999900000");
    Preferences::SetLoginInfo(login);
    rpc_->OnMessageReceived({{"jsondata", push}});
    EXPECT_EQ(left, std::vector<std::string>{"u1"});
    ASSERT_TRUE(InfoDialogShows("Alert", "You have logged in from another device"));
    EXPECT_TRUE(Preferences::GetLoginInfo().has_value());  // until the player confirms
    Dialogs().InfoDialog->ClickAction();
    engine_->RunFrame();
    EXPECT_FALSE(Preferences::GetLoginInfo().has_value());
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "Login");
}

}  // namespace
}  // namespace korvani::test

namespace korvani::test {
namespace {

// A gift whose reply came after its wait ended still moves the stored gold (the backend did pay
// it), but the screen that gave up is not called back.
TEST_F(RpcTest, LateGiftReplyUpdatesTheGoldWithoutCallingTheScreenThatGaveUp) {
    StoreProfile("u1", 100);
    channel_.Connect();
    int called = 0;
    ASSERT_TRUE(rpc_->SendEmoji(RPCController::GiftType::Chat, 5, "r1", "u2", "k5",
                                [&](const RPCController::UpdateGoldData&) { ++called; }));
    engine_->RunFor(RPCController::kMoneyReplyTimeoutMs / 1000.0 + 0.5);
    channel_.Reply(ReplyText("sendemoji", true, "", {{"UserId", "u1"}, {"Gold", 95}}));
    EXPECT_EQ(called, 0);
    EXPECT_DOUBLE_EQ(Preferences::GetProfile()->currentGold, 95);
}

// Replies are outside input: seeded byte mutations of a valid reply of every call never crash
// the controller or its screens' callbacks (run under the sanitizers).
TEST_F(RpcTest, MangledRepliesOfEveryCallAreSurvived) {
    StoreProfile("u1");
    channel_.Connect();
    const std::vector<std::string> methods = {"createuserprofile",
                                              "getuserdata",
                                              "forgotpassword",
                                              "changepassword",
                                              "signupotp",
                                              "otpvarification",
                                              "profilecomplete",
                                              "updatenickname",
                                              "updateuserdata",
                                              "getavatarimage",
                                              "getcountrylist",
                                              "countryupdate",
                                              "currentroom",
                                              "userwalletbalance",
                                              "setbankdetail",
                                              "setpaytmdetail",
                                              "setupiid",
                                              "withdrawalrequest",
                                              "goldwithdrawalrequest",
                                              "getplanlist",
                                              "planpurchasedetail",
                                              "getshopitem",
                                              "getemojicost",
                                              "sendemoji",
                                              "videobonusgold",
                                              "redeemreffercode",
                                              "betlist",
                                              "getrules",
                                              "team-up-room",
                                              "challangefriend",
                                              "getchallenges",
                                              "getchallengeplayerdata",
                                              "getleaguedata",
                                              "gettelegramdata",
                                              "leagueplayers",
                                              "facebookfriendlist",
                                              "buddylist",
                                              "buddyplayerdetails",
                                              "removebuddy",
                                              "getleaderboarddata",
                                              "getoffers",
                                              "getofferdetail",
                                              "colletoffer",
                                              "getnotice",
                                              "gamesliderlist"};
    const Any data = {{"userId", "u1"},
                      {"Room", "R1"},
                      {"Rules", {"a"}},
                      {"Gold", 3},
                      {"dataList", Any::array({{{"Ranke", 1}}})},
                      {"MaxPlayer", 2}};
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& method : methods) {
        for (const bool status : {true, false}) {
            const std::string valid = ReplyText(method, status, "m", data);
            channel_.Reply(valid);
            for (int round = 0; round < 40; ++round) {
                std::string mangled = valid;
                for (int edits = 1 + next() % 4; edits > 0; --edits) {
                    const std::size_t at = next() % mangled.size();
                    switch (next() % 3) {
                        case 0:
                            mangled[at] = static_cast<char>(next() % 256);
                            break;
                        case 1:
                            mangled.erase(at, 1 + next() % 8);
                            break;
                        default:
                            mangled.insert(at, 1, "{}[]\",:0"[next() % 8]);
                    }
                    if (mangled.empty()) mangled = "{";
                }
                channel_.Reply(mangled);
            }
        }
    }
    engine_->RunFor(5);  // a rejoin or forced logout the replies asked for plays out
    SUCCEED();
}

}  // namespace
}  // namespace korvani::test
