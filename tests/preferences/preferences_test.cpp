#include "backend/preferences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvani {
namespace {

using records::Text;
using Profile = Preferences::UserProfile;

// A memory store that also records the order of writes and deletions.
class RecordingStore final : public IPreferenceStore {
  public:
    // Reads are not logged, so an empty log means that nothing was written or deleted.
    std::string GetString(const std::string& key, const std::string& fallback) const override {
        return store_.GetString(key, fallback);
    }
    void SetString(const std::string& key, const std::string& value) override {
        log.push_back("set " + key);
        store_.SetString(key, value);
        // Values stay in this list after their key is overwritten or deleted, so a password that
        // was stored only for a moment is still found.
        all_values.push_back(value);
    }
    long long GetInt(const std::string& key, long long fallback) const override {
        return store_.GetInt(key, fallback);
    }
    void SetInt(const std::string& key, long long value) override {
        // Integers go to the log but not to all_values, which serves searches for text.
        log.push_back("set " + key);
        store_.SetInt(key, value);
    }
    bool HasKey(const std::string& key) const override { return store_.HasKey(key); }
    void DeleteKey(const std::string& key) override {
        log.push_back("delete " + key);
        store_.DeleteKey(key);
    }

    std::vector<std::string> log;
    std::vector<std::string> all_values;  // every text ever written

  private:
    MemoryPreferenceStore store_;
};

// Keeps a copy of every published dictionary, so tests can count the publishes as well as look
// inside them.
class RecordingPublisher final : public IPlayerPropertiesPublisher {
  public:
    void SetLocalPlayerProperties(const records::Dict& properties) override {
        calls.push_back(properties);
    }
    std::vector<records::Dict> calls;
};

// Preferences receives the addresses of this fixture's members, so they must be taken out again
// before the fixture is destroyed.
class PreferencesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The plain store is the first argument and the protected one the second; swapping them
        // would turn the checks on where secrets live upside down.
        Preferences::Install(&plain_, &protected_);
        Preferences::SetPlayerPropertiesPublisher(&publisher_);
        Preferences::SetProfileReloadHandler([this] { ++reloads_; });
    }
    void TearDown() override {
        Preferences::Install(nullptr, nullptr);
        Preferences::SetPlayerPropertiesPublisher(nullptr);
        // The handler captured this fixture, so a reload after the test would count into a
        // destroyed object.
        Preferences::SetProfileReloadHandler(nullptr);
    }

    // The user name and the nickname differ, so a test can tell the stored copy from the published
    // one. Level, league and referral code are left unset, and the merge test relies on them being
    // null.
    static Profile SampleProfile() {
        Profile p;
        p.userId = "42";
        p.userName = "asha_server";
        p.Nickname = "Asha";
        p.Password = "s3cret-pass";
        p.MobileNo = "9876543210";
        p.emailId = "asha@example.com";
        p.AcHolderName = "Asha K";
        p.AcNumber = "000123456789";
        p.IFSC = "SBIN0000001";
        p.PaytmNumber = "9876500000";
        p.PaytmHolderName = "Asha";
        p.UPIId = "asha@upi";
        p.photo = "avatar_2";
        p.countryFlag = "in.png";
        p.currentGold = 100;
        return p;
    }

    // Takes the profile by value because SetUserProfile changes its argument: it puts the nickname
    // into userName. The copy takes that change, and callers may pass a temporary.
    void StoreProfile(Profile p) { Preferences::SetUserProfile(p); }

    RecordingStore plain_;
    RecordingStore protected_;
    RecordingPublisher publisher_;
    int reloads_ = 0;
};

// The balance is deposit plus winnings plus the smaller of the bonus balance and BonusPer percent
// of the stake. In the first row that is 10 + 5 + min(50, 10) = 25, in the second 10 + 5 + min(4,
// 10) = 19. A zero percentage or a zero stake gives no bonus share, as the last two rows show.
TEST_F(PreferencesTest, PlayingBalanceLimitsTheBonusShare) {
    struct C {
        double deposit, winning, bonus_bal, bonus_per, bet, expected;
    } cases[] = {
        {10, 5, 50, 10, 100, 25},  // bonus limited to 10 % of the stake
        {10, 5, 4, 10, 100, 19},   // bonus limited to the bonus balance
        {0, 0, 50, 0, 100, 0},
        {7.5, 0, 50, 10, 0, 7.5},
    };
    for (const auto& c : cases) {
        Profile p = SampleProfile();
        p.DepositBal = c.deposit;
        p.WinningBal = c.winning;
        p.BonusBal = c.bonus_bal;
        p.BonusPer = c.bonus_per;
        StoreProfile(p);
        EXPECT_DOUBLE_EQ(Preferences::GetPlayingBal(c.bet), c.expected);
    }
}

// Without a stored profile the getters give neutral values, and the two update calls must not
// create a profile out of partial data.
TEST_F(PreferencesTest, NoProfileMeansNothingToSpendOrUpdate) {
    EXPECT_FALSE(Preferences::GetProfile().has_value());
    EXPECT_EQ(Preferences::GetUserId(), "");
    EXPECT_EQ(Preferences::GetPlayingBal(100), 0);
    Preferences::UpdateUserGold(500);
    EXPECT_FALSE(Preferences::GetProfile().has_value());
    // Looks at the log as well as the profile, so that a write of an empty or unreadable record
    // would be noticed too.
    EXPECT_TRUE(protected_.log.empty());
    Preferences::SetUpdateUserProfile({});
    EXPECT_FALSE(Preferences::GetProfile().has_value());
    // An update that had nothing to merge into must not announce a reload.
    EXPECT_EQ(reloads_, 0);
}

// One call makes two different copies. The protected store keeps the full profile under the
// server's user name, while the published copy shows the nickname as userName and leaves the
// private fields out.
TEST_F(PreferencesTest, SetUserProfileStoresServerNameAndPublishesNickname) {
    Profile p = SampleProfile();
    Preferences::SetUserProfile(p);
    EXPECT_EQ(p.userName, "Asha");  // the caller's object follows the published copy

    auto stored = Preferences::GetProfile();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->userName, "asha_server");
    EXPECT_EQ(stored->Password, "s3cret-pass");
    EXPECT_FALSE(plain_.HasKey("user_profile"));

    ASSERT_EQ(publisher_.calls.size(), 1u);
    const auto& properties = publisher_.calls[0];
    // Exactly two entries, so no further property can slip out to the other players unnoticed.
    ASSERT_EQ(properties.size(), 2u);
    EXPECT_EQ(properties.Get("UserId"), "42");
    // The published profile is JSON text inside the dictionary, so it is parsed again to compare
    // single fields.
    auto published = records::Read<Profile>(properties.Get("user_profile").str());
    ASSERT_TRUE(published.ok()) << published.error();
    EXPECT_EQ(published->userName, "Asha");
    EXPECT_EQ(published->photo, "avatar_2");
    EXPECT_EQ(published->countryFlag, "in.png");
    EXPECT_EQ(published->currentGold, 100);
    // Nothing private reaches the other players.
    for (const char* secret : {"s3cret-pass", "9876543210", "asha@example.com", "000123456789",
                               "SBIN0000001", "9876500000", "asha@upi", "Asha K"})
        EXPECT_EQ(properties.Get("user_profile").str().find(secret), std::string::npos) << secret;
}

// A default Text is null, which is not the same as empty. The published id has to be real empty
// text.
TEST_F(PreferencesTest, MissingUserIdIsPublishedAsEmptyText) {
    Profile p = SampleProfile();
    p.userId = Text();
    Preferences::SetUserProfile(p);
    ASSERT_EQ(publisher_.calls.size(), 1u);
    auto id = publisher_.calls[0].Get("UserId");
    // Null is tested apart from the comparison below, so the result doesn't depend on how a null
    // Text compares with "".
    EXPECT_FALSE(id.is_null());
    EXPECT_EQ(id, "");
}

// The update carries its numbers as text. Text that parses replaces the stored number; anything
// else leaves the stored one as it was.
TEST_F(PreferencesTest, GetUserDataMergesParsedNumbersAndKeepsBadOnes) {
    StoreProfile(SampleProfile());
    // Storing the sample profile has already published once; clearing leaves only the updates to
    // be counted.
    publisher_.calls.clear();

    // The rows build on each other, since the profile is not reset between them. "1250.5" is
    // stored first, so "abc" and "" must both still show 1250.5, and then "-3" replaces it.
    struct C {
        const char* gold;
        double expected_gold;
    } cases[] = {{"1250.5", 1250.5}, {"abc", 1250.5}, {"", 1250.5}, {"-3", -3}, {"7", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gold);
        auto update = records::Read<Preferences::UpdatePlayerProfile>(
            std::string(R"({"CurrentGold":")") + c.gold + R"(","TotalEarning":"x"})");
        ASSERT_TRUE(update.ok());
        Preferences::SetUpdateUserProfile(*update);
        EXPECT_DOUBLE_EQ(Preferences::GetProfile()->currentGold, c.expected_gold);
        EXPECT_EQ(Preferences::GetProfile()->totalEarning, 0);  // "x" kept the stored 0
    }
    // Each of the five updates reloads and publishes once, even those with unusable gold. The
    // reload counter was not cleared after StoreProfile, so a count of 5 also shows that
    // SetUserProfile doesn't call the reload handler.
    EXPECT_EQ(reloads_, 5);
    EXPECT_EQ(publisher_.calls.size(), 5u);
}

// The update sets a value for both copied and uncopied members, each different from the sample's,
// so a wrong copy shows. Some members change name or form on the way: TwoPlayerWins lands in
// player2Win, CurrentPassword in Password, and the number 12 of GamePlayed becomes the text "12".
TEST_F(PreferencesTest, GetUserDataCopiesTheListedMembersOnly) {
    StoreProfile(SampleProfile());
    auto update = records::Read<Preferences::UpdatePlayerProfile>(R"({
      "photo":"new_photo","UserName":"asha_v2","Nickname":"Ash","countryFlag":"us.png",
      "Level":"9","TotalEarning":"300.25","CurrentGold":"1250.5","PlayerId":"P42","League":"Gold",
      "GamesWon":"4","WinRate":"40","TwoPlayerWins":"1","ThreePlayerWins":"2","FourPlayerWins":"3",
      "PrivateTableWin":"5","ReferralCode":"NEW","BonusAmt":2.5,"MobileNo":"9000000000",
      "AcHolderName":"H","AcNumber":"N","IFSC":"I","PaytmNumber":"PN","PaytmHolderName":"PH",
      "UPIId":"u@upi","OnlinePlayer":120,"OnlineTables":30,"GamePlayed":12,"IsLoggedIn":true,
      "CurrentPassword":"changed","UnreadMsg":4,"IsNewUser":true,"WinningBal":5,"BonusBal":50,
      "BonusPer":10,"DepositBal":10})");
    ASSERT_TRUE(update.ok()) << update.error();
    Preferences::SetUpdateUserProfile(*update);
    auto p = *Preferences::GetProfile();
    EXPECT_EQ(p.currentGold, 1250.5);
    EXPECT_EQ(p.totalEarning, 300.25);
    EXPECT_EQ(p.userName, "asha_v2");
    EXPECT_EQ(p.Nickname, "Ash");
    EXPECT_EQ(p.playerId, "P42");
    EXPECT_EQ(p.player2Win, "1");
    EXPECT_EQ(p.player3Win, "2");
    EXPECT_EQ(p.player4Win, "3");
    EXPECT_EQ(p.gamePlayed, "12");
    EXPECT_EQ(p.WinRate, "40");
    EXPECT_EQ(p.Password, "changed");
    EXPECT_EQ(p.PrivateTableWin, "5");
    EXPECT_EQ(p.gamesWon, "4");
    EXPECT_EQ(p.MobileNo, "9000000000");
    EXPECT_EQ(p.UPIId, "u@upi");
    EXPECT_EQ(p.OnlinePlayers, 120);
    EXPECT_EQ(p.OnlineTables, 30);
    EXPECT_EQ(p.BonusAmt, 2.5);
    EXPECT_EQ(p.BonusPer, 10);
    // Covers the four balance members in one check: 10 deposit + 5 winnings + min(50, 10 % of 100)
    // = 25.
    EXPECT_EQ(Preferences::GetPlayingBal(100), 25);
    // Not copied.
    EXPECT_EQ(p.photo, "avatar_2");
    EXPECT_EQ(p.countryFlag, "in.png");
    // The sample profile never set these three, so null means that the update's values were left
    // out.
    EXPECT_TRUE(p.level.is_null());
    EXPECT_TRUE(p.league.is_null());
    EXPECT_TRUE(p.ReferralCode.is_null());
    EXPECT_FALSE(p.IsNewUser);
}

// Changing the gold takes a shorter path than SetUserProfile: the record is rewritten, but nothing
// is published.
TEST_F(PreferencesTest, UpdateUserGoldRewritesOnlyTheStore) {
    StoreProfile(SampleProfile());
    publisher_.calls.clear();
    Preferences::UpdateUserGold(77.5);
    EXPECT_EQ(Preferences::GetProfile()->currentGold, 77.5);
    // The server's name must survive the rewrite and not be replaced by the nickname.
    EXPECT_EQ(Preferences::GetProfile()->userName, "asha_server");
    EXPECT_TRUE(publisher_.calls.empty());
}

// The login type is written by its name, yet both the name and the older number must read back as
// the same type.
TEST_F(PreferencesTest, LoginInfoLivesInTheProtectedStoreWithItsTypeByName) {
    EXPECT_FALSE(Preferences::GetLoginInfo().has_value());
    Preferences::LoginInfo info;
    info.UserName = "g-123";
    info.Password = "g-123";
    info.GoogleId = "g-123";
    info.loginType = records::ModelSocialProfile::LoginType::Google;
    Preferences::SetLoginInfo(info);
    EXPECT_FALSE(plain_.HasKey("login_info"));
    // Reads the store directly to see the text as written, which a round trip through GetLoginInfo
    // would hide.
    std::string stored = protected_.GetString("login_info", "");
    EXPECT_NE(stored.find(R"("loginType":"Google")"), std::string::npos) << stored;
    EXPECT_EQ(Preferences::GetLoginInfo(), info);

    // A record written by an older build with the number reads back the same.
    protected_.SetString("login_info", R"({"UserName":"g-123","loginType":3})");
    EXPECT_EQ(Preferences::GetLoginInfo()->loginType,
              records::ModelSocialProfile::LoginType::Google);

    // Empty text, broken JSON and JSON of the wrong kind (an array where an object belongs) all
    // read as no login, not as a half-filled one.
    for (const char* unusable : {"", "{broken", "[]"}) {
        protected_.SetString("login_info", unusable);
        EXPECT_FALSE(Preferences::GetLoginInfo().has_value()) << unusable;
    }
    // The loop left "[]" in the store, so a good record is needed again before clearing can prove
    // anything.
    Preferences::SetLoginInfo(info);
    Preferences::ClearLoginInfo();
    EXPECT_FALSE(Preferences::GetLoginInfo().has_value());
    // Clearing has to remove the key itself. An empty text would also read as no login, so the
    // check above can't tell the two apart.
    EXPECT_FALSE(protected_.HasKey("login_info"));
}

// Sends the same password through the profile, the login record and the server update, then
// searches every text the plain store was ever given.
TEST_F(PreferencesTest, PasswordsNeverReachThePlainStore) {
    Profile p = SampleProfile();
    Preferences::SetUserProfile(p);
    Preferences::LoginInfo info;
    info.Password = "s3cret-pass";
    Preferences::SetLoginInfo(info);
    Preferences::SetUpdateUserProfile(*records::Read<Preferences::UpdatePlayerProfile>(
        R"({"CurrentPassword":"s3cret-pass","CurrentGold":"5"})"));
    Preferences::SetBankDetail(
        {Text("42"), Text("Asha K"), Text("000123456789"), Text("SBIN0000001")});
    // The turn goes to the plain store, so the search below has at least one value to look at.
    Preferences::SetTurn(R"({"UserId":"42"})");
    for (const auto& value : plain_.all_values)
        EXPECT_EQ(value.find("s3cret-pass"), std::string::npos) << value;
}

// Unlike the optional records, the rules come back as an object whose list is simply empty when
// the text is missing, blank or not JSON.
TEST_F(PreferencesTest, GameRulesAreEmptyUntilStored) {
    EXPECT_TRUE(Preferences::GetGameRules().Rules.empty());
    for (const char* blank : {"", "   ", "\n\t", "not json"}) {
        Preferences::SetGameRules(blank);
        EXPECT_TRUE(Preferences::GetGameRules().Rules.empty()) << blank;
    }
    Preferences::SetGameRules(R"({"Rules":["Roll a six to start.","Captures send pins home."]})");
    auto rules = Preferences::GetGameRules();
    ASSERT_EQ(rules.Rules.size(), 2u);
    EXPECT_EQ(rules.Rules[1], "Captures send pins home.");
}

TEST_F(PreferencesTest, MatchEntries) {
    EXPECT_EQ(Preferences::GetTokenColor(), static_cast<int>(records::Utility::ColorIndex::Red));
    Preferences::SetTokenColor(3);
    EXPECT_EQ(Preferences::GetTokenColor(), 3);
    // The fallback of -1 differs from the expected value, so a missing key can't pass.
    EXPECT_EQ(plain_.GetInt("tokenColor", -1), 3);

    EXPECT_FALSE(Preferences::GetPlayerTurn().has_value());
    // Leaves only the steps of SetTurn in the log, whose order is compared next: the old turn is
    // deleted before the new one is written.
    plain_.log.clear();
    Preferences::SetTurn(R"({"UserId":"u1","Color":"Blue","Pos":3})");
    EXPECT_EQ(plain_.log, (std::vector<std::string>{"delete Turn", "set Turn"}));
    auto turn = Preferences::GetPlayerTurn();
    ASSERT_TRUE(turn.has_value());
    EXPECT_EQ(turn->Color, "Blue");
    EXPECT_EQ(turn->Pos, 3);

    Preferences::SetUndoCount(2);
    EXPECT_EQ(Preferences::GetUndoCount(), 2);
    Preferences::SetInt("Players", 3);
    EXPECT_EQ(Preferences::GetInt("Players"), 3);
    Preferences::DeleteKey("Players");
    // A deleted number reads as 0, the same as one that was never stored.
    EXPECT_EQ(Preferences::GetInt("Players"), 0);
}

// Fixes the exact text under each key, so a change of form that still survives a round trip
// through Preferences is noticed.
TEST_F(PreferencesTest, ValueFormsOfThePlainKeys) {
    using PlayMode = Preferences::PlayMode;
    EXPECT_EQ(Preferences::GetPlayMode(), PlayMode::NONE);
    Preferences::SetPlayMode(PlayMode::PAID);
    EXPECT_EQ(plain_.GetString("playMode", ""), "PAID");
    EXPECT_EQ(Preferences::GetPlayMode(), PlayMode::PAID);
    // A name outside the enum falls back to NONE, just like a missing key.
    plain_.SetString("playMode", "Bogus");
    EXPECT_EQ(Preferences::GetPlayMode(), PlayMode::NONE);

    Preferences::SetIsPaymentActive(true);
    EXPECT_EQ(plain_.GetString("isPaymentActive", ""), "true");
    EXPECT_TRUE(Preferences::GetIsPaymentActive());
    Preferences::SetIsPaymentActive(false);
    EXPECT_EQ(plain_.GetString("isPaymentActive", ""), "false");
    EXPECT_FALSE(Preferences::GetIsPaymentActive());

    // Returns true only when it wrote the defaults. The Init_default entry stays behind as the
    // mark of that first start.
    EXPECT_TRUE(Preferences::WriteFirstStartDefaults());
    EXPECT_EQ(plain_.GetString("Init_default", ""), "InitGame");
    // Read with a fallback of 0, so a key that was never written fails the check.
    for (const char* on : {"SoundOn", "MusicOn", "NotificationOn", "VibrationOn", "GameChatOn"})
        EXPECT_EQ(plain_.GetInt(on, 0), 1) << on;
    EXPECT_EQ(plain_.GetInt("HideOnlineStatusOn", 0), 0);
    Preferences::SetInt("SoundOn", 0);
    // The second call must leave the switch the player has just turned off alone; writing the
    // defaults again would set it back to 1.
    EXPECT_FALSE(Preferences::WriteFirstStartDefaults());
    EXPECT_EQ(Preferences::GetInt("SoundOn"), 0);

    Preferences::SetIsFromLogin(1);
    EXPECT_EQ(Preferences::GetIsFromLogin(), 1);
    Preferences::SetFcmToken("tok");
    EXPECT_EQ(Preferences::GetFcmToken(), "tok");
    EXPECT_EQ(Preferences::GetString("Latitude"), "");

    EXPECT_FALSE(Preferences::GetContactInfo().has_value());
    Preferences::ContactInfoModel contact;
    contact.twiter = "@korvani";
    Preferences::SetContactInfo(contact);
    EXPECT_EQ(Preferences::GetContactInfo()->twiter, "@korvani");
    EXPECT_FALSE(Preferences::GetBankDetail().has_value());
}

}  // namespace
}  // namespace korvani
