/*
 * Checks the version comparison on its own, then the whole start-up path with a fake backend and a
 * virtual clock. The path runs from the maintenance request through the version request and the
 * relay connection to the Login scene, and a test stops it at one step by choosing what the
 * backend answers. Answers and the relay hook are set before StartEngine, because the start scene
 * begins its work in the frames that follow. RunFor then moves the clock on, and the test reads
 * the active scene, the popups and the request counts.
 */
#include <gtest/gtest.h>

#include "backend/preferences.h"
#include "engine/device.h"
#include "startup_fixture.h"

namespace korvani::testing {
namespace {

using records::Decimal;

// FakeBackend strips the base address before its lookup, so these paths must match what remains
// exactly; they key both the answers and the request counts.
const char* const kMaintenance = "api/Activemaintenance";
const char* const kVersion = "api/appversion";

TEST(VersionCompareTest, VersionsCompareAsDecimalNumbers) {
    struct Case {
        const char* mine;
        const char* newest;
        bool outdated;
    };
    // The point splits a fraction, not a component: 1.10 equals 1.1 and so is older than 1.9,
    // while 2 and 2.0 are equal. Text that is no number counts as outdated, even against 0.
    const Case cases[] = {
        {"1.5", "1.5", false},  {"1.5", "1.6", true}, {"1.10", "1.9", true},
        {"1.9", "1.10", false}, {"2", "2.0", false},  {"2.0", "2", false},
        {"2.1", "2.11", true},  {"abc", "1.0", true}, {"", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mine) + " vs " + c.newest);
        // Only the newest version is parsed here, so each one in the table must be a valid
        // decimal; the player's own goes in as text, which lets the table hold "abc" and "".
        EXPECT_EQ(LatLongEngine::IsOutdated(c.mine, *Decimal::Parse(c.newest)), c.outdated);
    }
}

TEST(VersionCompareTest, DesktopAndAndroidReadTheAndroidVersionAndIosItsOwn) {
    records::ModelSocialProfile::AppVersion v;
    // The two versions differ so that reading the wrong field fails the test.
    v.appVersion = *Decimal::Parse("2.1");
    v.appVersionIOS = *Decimal::Parse("3.0");
    EXPECT_EQ(LatLongEngine::NewestVersionFor("Linux", v), *Decimal::Parse("2.1"));
    EXPECT_EQ(LatLongEngine::NewestVersionFor("Android", v), *Decimal::Parse("2.1"));
    EXPECT_EQ(LatLongEngine::NewestVersionFor("IPhonePlayer", v), *Decimal::Parse("3.0"));
}

using StartupChecksTest = StartupFixture;

TEST_F(StartupChecksTest, ForcedMaintenanceAsksAgainOnEveryOkUntilTheServerClearsIt) {
    backend_.answers[kMaintenance] =
        MaintenanceReply(R"([{"id":"1","title":"Upgrade","msg":"New tables","startDate":"10:00",)"
                         R"("stopDate":"11:00","type":"1","isForcefully":true}])");
    // The version answer is ready from the start, so a count of 0 below shows that the checks wait
    // at the maintenance notice.
    backend_.answers[kVersion] = VersionReply(engine::Application::Version(), true);
    StartEngine();
    engine_->RunFor(1.2);
    ui::MaintanaceMessage* popup = Dialogs().MaintanaceMessage_;
    ASSERT_TRUE(Shown(popup));
    EXPECT_EQ(popup->TxtTitle->text, "Upgrade");
    EXPECT_EQ(popup->TxtMessage->text, "New tables\n\n from 10:00\n\n to 11:00");
    EXPECT_EQ(backend_.asked[kVersion], 0);

    popup->ClickButton();
    engine_->RunFor(0.5);
    // One request came from start-up and one from the click; the server still forces maintenance,
    // so the popup is up again.
    EXPECT_EQ(backend_.asked[kMaintenance], 2);
    EXPECT_TRUE(Shown(popup));
    EXPECT_EQ(Scene(), "Splash");

    backend_.answers[kMaintenance] = MaintenanceReply("[]");
    popup->ClickButton();
    engine_->RunFor(1.0);
    EXPECT_EQ(backend_.asked[kVersion], 1);
    EXPECT_EQ(Scene(), "Login");
}

TEST_F(StartupChecksTest, AnUnforcedNoticeGoesOnToTheVersionCheck) {
    backend_.answers[kMaintenance] =
        MaintenanceReply(R"([{"id":"1","title":"A","msg":"a","isForcefully":false},)"
                         R"({"id":"2","title":"B","msg":"b","isForcefully":false}])");
    backend_.answers[kVersion] = VersionReply(engine::Application::Version(), true);
    StartEngine();
    engine_->RunFor(1.2);
    // One view: the second message replaced the first.
    ASSERT_TRUE(Shown(Dialogs().MaintanaceMessage_));
    EXPECT_EQ(Dialogs().MaintanaceMessage_->TxtTitle->text, "B");
    Dialogs().MaintanaceMessage_->ClickButton();
    engine_->RunFor(0.5);
    // OK on an unforced notice goes straight on, so the count stays at the single start-up
    // request, unlike the forced case.
    EXPECT_EQ(backend_.asked[kMaintenance], 1);
    EXPECT_EQ(Scene(), "Login");
}

TEST_F(StartupChecksTest, AnOutdatedApplicationGetsTheUpdatePopupAndGoesNoFurther) {
    struct Case {
        std::string newest;
        bool payment_active;
        bool outdated;
    };
    const std::string mine = engine::Application::Version();
    ASSERT_NE(mine.find('.'), std::string::npos) << "a version with a decimal point";
    // VersionReply puts the version into the JSON without quotes, so each value must also be a
    // valid JSON number. The last case is a server version below the application's own, which must
    // not block the player.
    const Case cases[] = {
        {mine, true, false},
        {mine + "1", false, true},  // 2.1 -> 2.11
        {"0.5", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newest);
        backend_.answers[kMaintenance] = MaintenanceReply("[]");
        backend_.answers[kVersion] = VersionReply(c.newest, c.payment_active);
        // The loop variable is a reference, so comparing addresses picks out the first pass; the
        // engine starts only once.
        if (&c == &cases[0]) {
            StartEngine();
        } else {
            // The checks live on across scenes; back in the start scene they run again.
            engine::SceneManager::LoadScene("Splash");
            engine_->RunFrames(2);
            ConnectToRelayHook = relay_hook_;
            LatLongEngine::Instance->Checkappversion();
        }
        engine_->RunFor(3);
        EXPECT_EQ(Scene(), c.outdated ? "Splash" : "Login");
        EXPECT_EQ(Shown(Dialogs().UpdateApp_), c.outdated);
        if (c.outdated) {
            EXPECT_EQ(Dialogs().UpdateApp_->TxtMessage->text,
                      "You are using outdated application \n Please Update");
            EXPECT_EQ(Dialogs().UpdateApp_->TxtTitle->text, "Notice");
            // The popup would otherwise stay up into the next pass, which expects it hidden.
            Dialogs().UpdateApp_->Hide();
        }
        // The payment flag and store link are saved even when the version is outdated and the
        // player stays on Splash.
        EXPECT_EQ(Preferences::GetString("isPaymentActive"), c.payment_active ? "true" : "false");
        EXPECT_EQ(Preferences::GetString("LinkForAndroidAppUpdate"), "http://127.0.0.1/store");
    }
}

TEST_F(StartupChecksTest, AnUnreachableServerIsReportedAndRetriedUntilItAnswers) {
    backend_.down = true;
    backend_.answers[kMaintenance] = MaintenanceReply("[]");
    backend_.answers[kVersion] = VersionReply(engine::Application::Version(), true);
    StartEngine();
    engine_->RunFor(1.2);
    ASSERT_TRUE(Shown(Dialogs().InfoDialog));
    EXPECT_EQ(Dialogs().InfoDialog->TxtTitle->text, LatLongEngine::kOfflineTitle);
    EXPECT_EQ(Scene(), "Splash");
    engine_->RunFor(LatLongEngine::kRetryS + 0.2);
    // The fake counts a request before it refuses it, so failed tries show here: the first one and
    // one retry.
    EXPECT_EQ(backend_.asked[kMaintenance], 2);

    backend_.down = false;
    engine_->RunFor(LatLongEngine::kRetryS + 1.0);
    EXPECT_EQ(Scene(), "Login");
    EXPECT_FALSE(Shown(Dialogs().InfoDialog));
}

TEST_F(StartupChecksTest, PlayOfflineLeavesForTheLobbyAndLateRepliesChangeNothing) {
    backend_.down = true;
    StartEngine();
    engine_->RunFor(1.2);
    ASSERT_TRUE(Shown(Dialogs().InfoDialog));
    Dialogs().InfoDialog->ClickAction();
    engine_->RunFrames(3);
    EXPECT_EQ(Scene(), "Lobby");
    // The count so far is kept because a retry still running after the move to the Lobby would
    // raise it; with the server now answering, it could also pull the player to Login.
    const int asked = backend_.asked[kMaintenance];
    backend_.down = false;
    backend_.answers[kMaintenance] = MaintenanceReply("[]");
    backend_.answers[kVersion] = VersionReply(engine::Application::Version(), true);
    engine_->RunFor(3 * LatLongEngine::kRetryS);
    EXPECT_EQ(backend_.asked[kMaintenance], asked);
    EXPECT_EQ(Scene(), "Lobby");
}

TEST_F(StartupChecksTest, ARelayThatDoesNotConnectIsReportedAndLoginFollowsTheConnection) {
    backend_.answers[kMaintenance] = MaintenanceReply("[]");
    backend_.answers[kVersion] = VersionReply(engine::Application::Version(), true);
    std::function<void()> connected;
    // The hook keeps the continuation instead of calling it, which holds the relay connection open
    // until the test calls connected().
    relay_hook_ = [&](std::function<void()> then) { connected = std::move(then); };
    StartEngine();
    engine_->RunFor(1.2);
    ASSERT_TRUE(connected);
    EXPECT_FALSE(Shown(Dialogs().InfoDialog));
    // The report appears only once the wait has passed, and it does not end the attempt: a late
    // connection still closes the dialog and leads to Login.
    engine_->RunFor(LatLongEngine::kRelayConnectWaitS);
    EXPECT_TRUE(Shown(Dialogs().InfoDialog));
    EXPECT_EQ(Scene(), "Splash");
    connected();
    engine_->RunFrames(3);
    EXPECT_EQ(Scene(), "Login");
    EXPECT_FALSE(Shown(Dialogs().InfoDialog));
}

TEST_F(StartupChecksTest, TheSpeedCheckNeverCallsAFailedDownloadGood) {
    StartEngine();
    for (bool down : {true, false}) {
        SCOPED_TRACE(down ? "down" : "up");
        backend_.down = down;
        backend_.answers[kVersion] = VersionReply("1.0", true);
        // Fresh strings for each pass, so an empty one proves that its callback brought no text
        // this time.
        std::string good, slow;
        InternetChecker::CheckConnectionSpeed([&](const std::string& t) { good = t; },
                                              [&](const std::string& t) { slow = t; });
        engine_->RunFrames(3);
        if (down) {
            EXPECT_EQ(good, "");
            // A match at position 0 means the text starts with the failure message; more may
            // follow it.
            EXPECT_EQ(slow.rfind(InternetChecker::kConnectionFailed, 0), 0u) << slow;
        } else {
            EXPECT_EQ(good, "Connection Speed Good!");
            EXPECT_EQ(slow, "");
        }
    }
}

TEST_F(StartupChecksTest, TheStartSceneWritesTheFirstStartDefaultsAndAPushToken) {
    StartEngine();
    // No answers are set, so every request is refused; the defaults and the token must not depend
    // on the server.
    engine_->RunFrames(2);
    EXPECT_EQ(Preferences::GetString("Init_default"), "InitGame");
    for (const char* key : {"SoundOn", "MusicOn", "NotificationOn", "VibrationOn", "GameChatOn"})
        EXPECT_EQ(Preferences::GetInt(key), 1) << key;
    EXPECT_EQ(Preferences::GetIsFromLogin(), 1);
    EXPECT_FALSE(Preferences::GetFcmToken().empty());
}

}  // namespace
}  // namespace korvani::testing
