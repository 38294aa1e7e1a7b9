// Every record family is read from a table of JSON texts and written back; the expected text is
// the canonical form (listed members in order, defaults for missing ones, extras dropped).

#include <functional>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "records/account.h"
#include "records/lists.h"
#include "records/lobby.h"
#include "records/match_records.h"
#include "records/wallet.h"
#include "records/web_call.h"

namespace korvani::records {
namespace {

using RoundTrip = std::function<Result<std::string>(std::string_view)>;

// Wraps one record type in a function from text to text, so that types with nothing in common can
// share one table. The result is the canonical form of the input, or the reader's own error.
template <class T>
RoundTrip Via() {
    return [](std::string_view text) -> Result<std::string> {
        auto value = Read<T>(text);
        // Passes the reader's message on unchanged; the table of bad inputs compares against
        // exactly this text.
        if (!value) return Result<std::string>::Fail(value.error());
        // Writing and reading again must give the same value.
        std::string written = Write(*value);
        // Reads what was just written. A member that the writer drops or prints in a form the
        // reader refuses shows up here, even where a row's expected text has the same mistake.
        auto again = Read<T>(written);
        // The first half guards the second: a failed read holds no value to compare.
        if (!again || !(*again == *value))
            return Result<std::string>::Fail("second read differs: " + written);
        // Returns the first written text, so a row is checked against what the program would send.
        return Result<std::string>::Ok(written);
    };
}

// Finds the round trip for a type name used in the tables below. A new record type needs an entry
// here before a row can name it; the table test reports a missing entry, while the other tests use
// at(), which throws.
const std::map<std::string, RoundTrip>& Types() {
    namespace P = ModelSocialProfile;
    namespace J = ModelJson;
    namespace R = RPCController;
    // Built once, on the first call, and shared by all the tests. A name ending in [] stands for a
    // list of that record, because some messages are a bare list without an object around it.
    static const std::map<std::string, RoundTrip> types = {
        {"TurnModel", Via<P::TurnModel>()},
        {"DiceNumberModel", Via<P::DiceNumberModel>()},
        {"PinMoveDoneModel", Via<P::PinMoveDoneModel>()},
        {"PinWinHome", Via<P::PinWinHome>()},
        {"EmojiSendModel", Via<P::EmojiSendModel>()},
        {"Playerdata[]", Via<std::vector<P::Playerdata>>()},
        {"UpdatedPlayerPosition", Via<P::UpdatedPlayerPosition>()},
        {"GameInfoDataModel", Via<P::GameInfoDataModel>()},
        {"PinToMove", Via<J::PinToMove>()},
        {"PlayerBiteData", Via<J::PlayerBiteData>()},
        {"RpcRequestModel", Via<R::RpcRequestModel>()},
        {"RpcResponseModel", Via<R::RpcResponseModel>()},
        {"LoginInfo", Via<P::LoginInfo>()},
        {"AppVersion", Via<P::AppVersion>()},
        {"VersionUpdate", Via<P::VersionUpdate>()},
        {"FbLoginInfo", Via<FbLoginInfo>()},
        {"User", Via<User>()},
        {"BetDataModel[]", Via<std::vector<R::BetDataModel>>()},
        {"RoomProperties", Via<J::RoomProperties>()},
        {"CurrentRoomData", Via<J::CurrentRoomData>()},
        {"LeaguePlayersListData", Via<J::LeaguePlayersListData>()},
        {"RulesDataModel", Via<R::RulesDataModel>()},
        {"Dict", Via<Dict>()},
        {"UserProfile", Via<P::UserProfile>()},
        {"WalletInfoModel", Via<R::WalletInfoModel>()},
        {"LedgerDataModel", Via<J::LedgerDataModel>()},
        {"GiftItemData", Via<GiftItemData>()},
        {"GoldInAppPurchaseData", Via<J::GoldInAppPurchaseData>()},
        {"Root", Via<J::Root>()},
        {"LeaderBoardDataModel", Via<R::LeaderBoardDataModel>()},
        {"NotificationDataModel", Via<J::NotificationDataModel>()},
        {"BuddyRemoveResult", Via<J::BuddyRemoveResult>()},
    };
    return types;
}

// One input and the text it must become. A null out also claims that the input is already
// canonical, with every member present, in order and in the writer's number format.
struct Case {
    const char* type;
    const char* in;
    const char* out;  // nullptr: same as in
};

// Number formats differ by member type. A floating-point member is written with a decimal point,
// so Chips "99" becomes 99.0 and WinningBal 1 becomes 1.0. The exact decimals of AppVersion are
// not padded: "1.10" becomes 1.1 and 2 stays 2. Dates accept a space or a T between day and time
// and are written with the T; a null date becomes 0001-01-01T00:00:00. A missing list is written
// as [], a missing nested record as null. The inputs also seed the mangling test at the end, so a
// new row widens that test too.
const Case kCases[] = {
    // Names and order: a complete record comes back byte for byte.
    {"TurnModel",
     R"({"UserId":"u1","Color":"Red","Pos":2,"Remainingtime":9,"TotalActiontime":15,"BgCount":1,"IsOpponentPinBite":true,"PartnerUserId":"u3","UndoCount":2})",
     nullptr},
    // Out of order, unknown members and numbers sent as text.
    {"TurnModel", R"({"Pos":"2","Extra":{"a":1},"UserId":"u1","UndoCount":1.0})",
     R"({"UserId":"u1","Color":null,"Pos":2,"Remainingtime":0,"TotalActiontime":0,"BgCount":0,"IsOpponentPinBite":false,"PartnerUserId":null,"UndoCount":1})"},
    // Missing everything, and members sent as null, read as defaults.
    {"DiceNumberModel", R"({"UserId":null,"Dice_Number":null})",
     R"({"UserId":null,"Position":0,"Dice_Number":0,"Remainingtime":0,"TotalActiontime":0,"IsAutoMove":false,"IsDiceRotate":false,"DiceUndoTime":0})"},
    // Booleans as "True"/"False" texts are accepted and written as JSON booleans.
    {"DiceNumberModel",
     R"({"UserId":"u","Dice_Number":6,"IsAutoMove":"True","IsDiceRotate":"false"})",
     R"({"UserId":"u","Position":0,"Dice_Number":6,"Remainingtime":0,"TotalActiontime":0,"IsAutoMove":true,"IsDiceRotate":false,"DiceUndoTime":0})"},
    // Nested lists.
    {"PinMoveDoneModel",
     R"({"PinIndexes":[{"PinName":0,"_PinIndex":5},{"PinName":3,"_PinIndex":-1}],"UserId":"u","Dice_Number":5,"IsMove":true,"IsRepeatMyTurn":false})",
     nullptr},
    {"PinMoveDoneModel", R"({"PinIndexes":null})",
     R"({"PinIndexes":[],"UserId":null,"Dice_Number":0,"IsMove":false,"IsRepeatMyTurn":false})"},
    // A nested record left out stays null.
    {"PinWinHome", R"({"UserId":"u","IsLeave":true})",
     R"({"UserId":"u","winnerpos":null,"RoomCode":null,"IsLeave":true})"},
    {"PinWinHome",
     R"({"UserId":"u","winnerpos":{"PinIndexes":[],"UserId":"u","Dice_Number":1,"IsMove":false,"IsRepeatMyTurn":true},"RoomCode":"","IsLeave":false})",
     nullptr},
    // The emoji picture is null on the wire; whatever a peer sends instead is kept unchanged.
    {"EmojiSendModel", R"({"UserId":"u","EmojIndex":"Emoji_3"})",
     R"({"UserId":"u","Emoji":null,"EmojIndex":"Emoji_3"})"},
    {"EmojiSendModel", R"({"UserId":"u","Emoji":{"z":[1,{"b":null}],"a":"x"},"EmojIndex":null})",
     nullptr},
    {"Playerdata[]",
     R"([{"ActorNr":"1","UserId":"u1","UserName":"Asha","Chips":1250.5,"CountryFlag":"in.png","ProfilePic":"","ColorIndex":"2","BetAmount":10.0,"position":0,"countryName":"India","UndoCount":3},{"UserId":"u2","Chips":"99"}])",
     R"([{"ActorNr":"1","UserId":"u1","UserName":"Asha","Chips":1250.5,"CountryFlag":"in.png","ProfilePic":"","ColorIndex":"2","BetAmount":10.0,"position":0,"countryName":"India","UndoCount":3},{"ActorNr":null,"UserId":"u2","UserName":null,"Chips":99.0,"CountryFlag":null,"ProfilePic":null,"ColorIndex":null,"BetAmount":0.0,"position":0,"countryName":null,"UndoCount":0}])"},
    {"Playerdata[]", "[]", nullptr},
    {"UpdatedPlayerPosition",
     R"({"UserId":"u","PinIndexes":[{"PinName":1,"_PinIndex":57}],"BgCount":2,"IsBackGround":true})",
     nullptr},
    {"GameInfoDataModel", R"({"RoomName":"r","IsPrivate":false,"TotalSecond":"9000000000"})",
     R"({"RoomName":"r","IsPrivate":false,"TotalSecond":9000000000})"},
    {"PinToMove",
     R"({"UserId":"u","Dice_Number":4,"PinIndex":2,"PosFrom":10,"PosTo":14,"ActionTime":"0.4","PinStartEndPos":[{"PinIndex":"10"},{"PinIndex":null}]})",
     nullptr},
    // A text member given a number keeps its text.
    {"PlayerBiteData",
     R"({"SelfUserId":"a","OpponentUserId":"b","myPlayerPinIndex":["1",2,null],"OpponentPinIndex":[],"IsOpponentPinBite":true,"OpponetData":{"PinIndexes":[{"PinName":2,"_PinIndex":0}],"UserId":"b","Dice_Number":3,"IsMove":true,"IsRepeatMyTurn":true}})",
     R"({"SelfUserId":"a","OpponentUserId":"b","myPlayerPinIndex":["1","2",null],"OpponentPinIndex":[],"IsOpponentPinBite":true,"OpponetData":{"PinIndexes":[{"PinName":2,"_PinIndex":0}],"UserId":"b","Dice_Number":3,"IsMove":true,"IsRepeatMyTurn":true}})"},
    // Web-call envelope: Data is passed through untouched whatever it holds.
    {"RpcRequestModel",
     R"({"Method":"getuserdata","ActionCode":0,"Data":{"userId":"42","IsMove":"True"}})", nullptr},
    {"RpcRequestModel", R"({"Method":"getrules","ActionCode":0,"Data":""})", nullptr},
    {"RpcRequestModel", R"({"Method":"getrules","ActionCode":0})",
     R"({"Method":"getrules","ActionCode":0,"Data":null})"},
    {"RpcResponseModel",
     R"({"Status":true,"Message":"ok","Method":"betlist","ActionCode":0,"Data":[{"Type":1,"BetAmt":10}]})",
     nullptr},
    {"RpcResponseModel", R"({"Status":"False","Message":null,"Method":"x","Data":"{\"a\":1}"})",
     R"({"Status":false,"Message":null,"Method":"x","ActionCode":0,"Data":"{\"a\":1}"})"},
    // Enumerations: written by name, read from the name (any case) or the number.
    {"LoginInfo", R"({"UserName":"9876543210","loginType":3,"Password":"p"})",
     R"({"UserName":"9876543210","Nickname":null,"loginType":"Google","GoogleId":null,"FacebookId":null,"EmailId":null,"Password":"p","MobileNo":null,"PicUrl":null,"ReferralCode":null})"},
    {"LoginInfo", R"({"loginType":"facebook"})",
     R"({"UserName":null,"Nickname":null,"loginType":"Facebook","GoogleId":null,"FacebookId":null,"EmailId":null,"Password":null,"MobileNo":null,"PicUrl":null,"ReferralCode":null})"},
    {"LoginInfo", R"({"loginType":"1"})",
     R"({"UserName":null,"Nickname":null,"loginType":"Signup","GoogleId":null,"FacebookId":null,"EmailId":null,"Password":null,"MobileNo":null,"PicUrl":null,"ReferralCode":null})"},
    // A number that is no member survives as that number.
    {"LoginInfo", R"({"loginType":7})",
     R"({"UserName":null,"Nickname":null,"loginType":7,"GoogleId":null,"FacebookId":null,"EmailId":null,"Password":null,"MobileNo":null,"PicUrl":null,"ReferralCode":null})"},
    {"BetDataModel[]", R"([{"Type":1,"BetAmt":"10","WinAmt":18.5,"BetId":"b1","TwoPlayerOnline":3,"FourPlayerOnline":"0"},{"Type":"Private"}])", R"([{"Type":"Online","BetAmt":10.0,"WinAmt":18.5,"BetId":"b1","TwoPlayerOnline":3,"FourPlayerOnline":0},{"Type":"Private","BetAmt":0.0,"WinAmt":0.0,"BetId":null,"TwoPlayerOnline":0,"FourPlayerOnline":0}])"},
    // Exact decimals keep their digits.
    {"AppVersion",
     R"({"appVersion":"1.10","appVersionIOS":2,"androidLink":"https://x","iosLink":null})",
     R"({"appVersion":1.1,"appVersionIOS":2,"androidLink":"https://x","iosLink":null})"},
    {"VersionUpdate",
     R"({"success":"true","message":"","data":{"appVersion":2.1,"appVersionIOS":2.05,"androidLink":"a","iosLink":"i"},"isPaymentActive":true})",
     nullptr},
    {"FbLoginInfo",
     R"({"id":"10","first_name":"Ravi","email":"r@x","picture":{"data":{"height":50,"is_silhouette":false,"url":"https://p","width":50}},"last_name":"K"})",
     R"({"id":"10","first_name":"Ravi","email":"r@x","picture":{"data":{"height":50,"is_silhouette":false,"url":"https://p","width":50}}})"},
    {"User", R"({"id":"g1","status":true,"grantedScopes":["email","profile"]})",
     R"({"id":"g1","status":true,"event_name":null,"error":null,"email":null,"displayName":null,"givenName":null,"familyName":null,"photoUrl":null,"expirationTime":null,"obfuscatedIdentifier":null,"grantedScopes":["email","profile"]})"},
    {"RoomProperties",
     R"({"LobbyName":"Classic_10","BetId":"b1","BetType":"Online","GameMode":"Classic","BetAmount":"10","MaxPlayer":4,"GameRoom":"multiplayer"})",
     nullptr},
    {"CurrentRoomData", R"({"Room":"r","MaxPlayer":"4"})",
     R"({"Room":"r","UserId":null,"Lobby":null,"Boot":null,"MaxPlayer":4,"GameMode":null})"},
    {"LeaguePlayersListData", R"({"userId":"u","waitMinute":-5})",
     R"({"userId":"u","userName":null,"photo":null,"countryName":null,"countryFlag":null,"currentDate":null,"leagueDate":null,"roomName":null,"goldPrize":null,"waitMinute":-5,"BetId":null})"},
    {"RulesDataModel", R"({"Rules":["One","Two"]})", nullptr},
    // Dictionaries keep their order; booleans and numbers become texts, null stays null.
    {"Dict", R"({"UserId":"42","IsMove":true,"PosTo":14,"Note":null,"Obj":{"a":1}})",
     R"({"UserId":"42","IsMove":"True","PosTo":"14","Note":null,"Obj":"{\"a\":1}"})"},
    // Account: the full profile keeps all 53 members in order.
    {"UserProfile",
     R"({"facebookid":"","googleid":"","userId":"42","countryId":"0","countryName":"India","countryFlag":"in.png","userName":"asha01","Nickname":"Asha","registerType":"Guest","emailId":"a@x","photo":"avatar_3","deviceId":"d","deviceType":"Android","isActive":true,"status":true,"msg":"RegistrationOrUpdate","createDate":"2024/03/05 14:07:09","devicetoken":"","level":"1","totalEarning":12.5,"currentGold":1250.5,"playerId":"P42","league":"Gold","gamesWon":"3","WinRate":"50","player2Win":"1","player3Win":"1","player4Win":"1","latitude":"","longitude":"","fbFriends":"","isReffered":"","gamePlayed":"6","OnlinePlayers":120,"OnlineTables":30,"Password":"secret","PrivateTableWin":"0","RoomCode":"","IsBot":false,"ReferralCode":"R1","BonusAmt":5.0,"MobileNo":"9876543210","AcHolderName":"A","AcNumber":"123","IFSC":"SBIN0001","PaytmNumber":"","PaytmHolderName":"","UPIId":"a@upi","IsNewUser":false,"WinningBal":5.0,"BonusBal":50.0,"BonusPer":10.0,"DepositBal":10.0})",
     nullptr},
    // Wallet: a float keeps its short form; dates parse and print; the ledger nests a list.
    {"WalletInfoModel",
     R"({"WinningBal":1,"BonusBal":2,"DepositBal":3,"Gold":"6","MinWithdrawal":100,"Fee":0.1})",
     R"({"WinningBal":1.0,"BonusBal":2.0,"DepositBal":3.0,"Gold":6.0,"MinWithdrawal":100.0,"Fee":0.1})"},
    {"LedgerDataModel",
     R"({"success":"true","message":"","data":[{"dateTime":"2024-03-05T14:07:09","naration":"Won","amount":"20","transType":"Cr","type":1},{"dateTime":"2024-03-06 08:00:00","type":"Withdrawal"},{"dateTime":null}]})",
     R"({"success":"true","message":"","data":[{"dateTime":"2024-03-05T14:07:09","naration":"Won","amount":"20","transType":"Cr","type":"Game"},{"dateTime":"2024-03-06T08:00:00","naration":null,"amount":null,"transType":null,"type":"Withdrawal"},{"dateTime":"0001-01-01T00:00:00","naration":null,"amount":null,"transType":null,"type":"All"}]})"},
    {"GiftItemData", R"({"Id":3,"Message":"","type":1,"Cost":10,"FromUserId":"a","ToUserId":"b"})",
     nullptr},
    {"GoldInAppPurchaseData", R"({"PlanId":2,"PlanPrice":"99.90","Extra":0.5,"Coins":1000})", R"({"PurType":null,"PlanId":2,"PlanName":null,"PlanFor":null,"PlanPrice":99.9,"Extra":0.5,"Coins":1000.0,"StoreKey":null,"SpAction":null,"IsActive":false,"Msg":null,"Status":false,"PlanType":null,"UserId":null,"Name":null,"PlayerId":null,"PaymentKey":null,"PurchaseDate":null,"paymenttype":null,"Platform":null,"ItemId":null,"Url":null})"},
    // The payment order nests once in itself; its any members pass through.
    {"Root",
     R"({"success":true,"message":"ok","data":{"payment_method":"upi","channel":"link","action":"custom","data":{"payment_method":null,"channel":null,"action":null,"data":null,"cf_payment_id":0,"url":null,"payload":{"bhim":"b","intentUrl":"upi://pay?pa=x","gpay":null,"paytm":null,"phonepe":null,"web":null},"content_type":null,"method":null},"cf_payment_id":7,"url":"https://pay","payload":null,"content_type":"application/json","method":{"k":[1,2]}}})",
     nullptr},
    // Lists and notices.
    {"LeaderBoardDataModel",
     R"({"dataList":[{"UserId":"1","Ranke":1,"Name":"A","PicUrl":"","WinAmount":"150.5"}],"EndTime":86399,"OfferImg":""})",
     R"({"dataList":[{"UserId":"1","Ranke":1,"Name":"A","PicUrl":"","WinAmount":150.5}],"EndTime":86399,"OfferImg":""})"},
    {"NotificationDataModel",
     R"({"success":"true","message":"","data":[{"id":"9","subject":"Hi","dateTime":"05 Mar 2024","detail":"d","isRead":"False"}]})",
     R"({"success":"true","message":"","data":[{"id":"9","subject":"Hi","dateTime":"05 Mar 2024","detail":"d","isRead":false}]})"},
    {"BuddyRemoveResult", R"({"success":"true","message":"Removed","data":null})", nullptr},
};

TEST(RecordRoundTrip, TableOfTexts) {
    // Each row runs on its own, but a failed ASSERT ends the whole test, so rows after it are not
    // tried; a mere difference in text lets the loop go on.
    for (const auto& c : kCases) {
        // Puts the type and the input into the failure message, since all rows fail on the same
        // lines.
        SCOPED_TRACE(std::string(c.type) + " " + c.in);
        auto it = Types().find(c.type);
        // Catches a row whose type is not listed in Types before the iterator is used.
        ASSERT_NE(it, Types().end());
        auto out = it->second(c.in);
        // A refused input has no text to compare, so the reader's error is printed and the test
        // stops.
        ASSERT_TRUE(out.ok()) << out.error();
        // Compares bytes and not parsed values, so the order of the members and the form of the
        // numbers count.
        EXPECT_EQ(*out, c.out ? c.out : c.in);
    }
}

// An input that must be refused, with the part of the message that tells where and why.
struct BadCase {
    const char* type;
    const char* in;
    const char* error;  // expected part of the error text
};

// Each message leads to the fault by its path: record, member, then an index for a list, as in
// PinMoveDoneModel.PinIndexes[1].PinName for the second pin. A bare list has no record name, so
// its path starts at [0]. Limits belong to the member: 300 is too much for
// CurrentRoomData.MaxPlayer and 3000000000 for TurnModel.Pos, while TotalSecond in the table above
// takes 9000000000. Whole numbers may arrive as 1.0 but not as 1.5. A null is fine for a member,
// yet refused as the whole message.
const BadCase kBadCases[] = {
    {"TurnModel", R"({"Pos":"abc"})", "TurnModel.Pos: expected a whole number, got \"abc\""},
    {"TurnModel", R"({"Pos":1.5})", "TurnModel.Pos: expected a whole number"},
    {"TurnModel", R"({"Pos":3000000000})", "TurnModel.Pos: number out of range"},
    {"TurnModel", R"({"IsOpponentPinBite":"yes"})",
     "TurnModel.IsOpponentPinBite: expected true or false"},
    {"TurnModel", R"({"UserId":{"a":1}})", "TurnModel.UserId: expected a text, got an object"},
    {"TurnModel", R"([1,2])", "TurnModel: expected an object, got a list"},
    {"TurnModel", "null", "expected a value, got null"},
    {"TurnModel", "", "malformed JSON"},
    {"TurnModel", R"({"UserId":"u",)", "malformed JSON"},
    {"TurnModel", "\"text\"", "TurnModel: expected an object"},
    {"PinMoveDoneModel", R"({"PinIndexes":{"PinName":1}})",
     "PinMoveDoneModel.PinIndexes: expected a list"},
    {"PinMoveDoneModel", R"({"PinIndexes":[{"PinName":1},{"PinName":"x"}]})",
     "PinMoveDoneModel.PinIndexes[1].PinName: expected a whole number"},
    {"PlayerBiteData", R"({"OpponetData":{"Dice_Number":"six"}})",
     "PlayerBiteData.OpponetData.Dice_Number"},
    {"LoginInfo", R"({"loginType":"Twitter"})", "LoginInfo.loginType: not a member name"},
    {"Playerdata[]", R"([{"Chips":"12,5"}])", "[0].Chips: expected a number"},
    {"Playerdata[]", R"({"Chips":1})", "expected a list"},
    {"AppVersion", R"({"appVersion":"2.1.3"})", "AppVersion.appVersion: expected a decimal number"},
    {"CurrentRoomData", R"({"MaxPlayer":300})", "CurrentRoomData.MaxPlayer: number out of range"},
};

TEST(RecordRoundTrip, BadInputGivesAClearError) {
    for (const auto& c : kBadCases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.in);
        // Runs the same round trip as the good inputs; here the first read has to fail.
        auto out = Types().at(c.type)(c.in);
        // Must hold before error() is asked for on the next line.
        ASSERT_FALSE(out.ok());
        // Looks for a part of the message only, so wording around the path and the reason may
        // change without touching the table.
        EXPECT_NE(out.error().find(c.error), std::string::npos) << out.error();
    }
}

TEST(RecordRoundTrip, DeepNestingIsRefusedBeforeParsing) {
    // The brackets are balanced, so this is well-formed JSON and only its depth of more than
    // 100000 can be the reason for refusing it. A parser that recurses once per level could run
    // out of stack on such a text, which is why the depth has to be judged first.
    std::string deep = R"({"Data":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // This record is chosen because its Data member takes any JSON at all; no type error can hide
    // a missing depth check.
    auto out = Read<RPCController::RpcRequestModel>(deep);
    ASSERT_FALSE(out.ok());
    // The wording matters: another error would mean that the text got past the depth check.
    EXPECT_NE(out.error().find("nested too deeply"), std::string::npos);
    // Brackets inside texts do not count.
    std::string quoted = R"({"Method":")" + std::string(1000, '[') + R"("})";
    // The thousand brackets sit inside the Method text and are never closed. A counter that
    // ignored the quotes would see a depth of over 1000 and turn a harmless message away.
    EXPECT_TRUE(Read<RPCController::RpcRequestModel>(quoted).ok());
}

// Player names and chat can hold any bytes, and a JSON writer may throw on text that is not UTF-8.
// An exception out of Write would fail this test.
TEST(RecordRoundTrip, InvalidUtf8IsWrittenWithoutThrowing) {
    ModelSocialProfile::TextChatSendModel chat;
    // The bytes FF and FE occur nowhere in valid UTF-8, so the writer cannot take the text as it
    // is.
    chat.Message = Text(std::string("bad \xff\xfe bytes"));
    std::string out = Write(chat);
    // Only the readable beginning is promised; what stands in place of the bad bytes is left open.
    EXPECT_NE(out.find("bad "), std::string::npos);
    // The written text must itself be valid JSON that the reader accepts, or the receiver would
    // lose the whole message.
    EXPECT_TRUE(Read<ModelSocialProfile::TextChatSendModel>(out).ok());
}

// Mangled copies of real messages must never crash the reader or throw.
TEST(RecordRoundTrip, MangledInputNeverCrashes) {
    // The seed is fixed, and the standard fixes the numbers this generator gives, so a failure
    // comes back on the next run. Plain remainders are used below because the library's
    // distributions may differ between platforms. One generator serves all rows: adding a row
    // changes the edits of the rows after it.
    std::mt19937 random(20240601);
    for (const auto& c : kCases) {
        std::string base = c.in;
        for (int round = 0; round < 200; ++round) {
            // Every round starts from the clean message, so at most four edits separate the text
            // from a real one and much of it still reaches the record code.
            std::string text = base;
            // One to four edits.
            int edits = 1 + static_cast<int>(random() % 4);
            // Deleting can use up a short text such as "[]", and the remainder by its size below
            // would then divide by zero, so the loop stops on an empty text.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                std::size_t at = random() % text.size();
                switch (random() % 3) {
                    case 0:
                        // Any byte value may come, including zero and bytes that are not valid
                        // UTF-8.
                        text[at] = static_cast<char>(random() % 256);
                        break;
                    case 1:
                        // Takes out one to eight characters; erase stops at the end of the text by
                        // itself, so a count that reaches past it does no harm.
                        text.erase(at, 1 + random() % 8);
                        break;
                    default:
                        // Inserts one of nine characters that carry meaning in JSON, which breaks
                        // the structure far more often than a random byte would. The remainder by
                        // 9 keeps the index off the terminating zero of the literal.
                        text.insert(at, 1, "{}[]\",:0n"[random() % 9]);
                        break;
                }
            }
            // The result is thrown away on purpose: a mangled text may still be valid or may give
            // an error, and both are fine. What fails is an exception, or a crash that ends the
            // program.
            EXPECT_NO_THROW({
                auto r = Types().at(c.type)(text);
                (void)r;
            });
        }
    }
}

}  // namespace
}  // namespace korvani::records
