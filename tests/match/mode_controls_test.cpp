/*
 * Checks the controls that differ by game mode or by kind of match: the dice picker, the direction
 * dialog, the undo allowance, the player card, the waiting dialog and the block cells. Tests set
 * the static mode strings before starting a scene, then act through a control's own Click or
 * through the pointer, and run the virtual clock until the effect can be seen. What the match
 * sends online and which scene it loads are caught by static hooks, which have to be cleared again
 * because they point into the running test.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/coords.h"
#include "engine/ui.h"
#include "engine/world_components.h"
#include "match/dice_controller.h"
#include "match/kill1_to_enter_hnadeller.h"
#include "match/mode_controls.h"
#include "match/player_controller.h"
#include "match/player_hud_controller.h"
#include "match/waiting_dialog_controller.h"
#include "online_fixture.h"
#include "rules/board.h"

namespace korvani::match::testing {
namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Records what the match raises online for the length of a test.
class RaisedEvents {
  public:
    // The hook captures this object, so it must stay where it was created while the hook is set.
    // The hook is a single static: a second recorder would replace the first, and the destruction
    // of either clears it for both.
    RaisedEvents() {
        GameController::RaiseEvent = [this](const std::string& code, const std::string& body) {
            events.emplace_back(code, body);
        };
    }
    ~RaisedEvents() { GameController::RaiseEvent = nullptr; }
    Events events;
};

// ---- Master dice picker ----

TEST_F(MatchTest, TheMasterPickerReportsEachNewChoiceOnceAndAResetDisablesIt) {
    records::Constants::GameMode = "Master";
    ASSERT_TRUE(Start(2));
    DiceNumberMasterController* picker = gc()->MasterDice;
    ASSERT_NE(picker, nullptr);
    std::vector<int> chosen;
    picker->OnInit([&](int n) { chosen.push_back(n); });
    // Toggles are counted from 0 and numbers from 1: toggles[2] reports 3 and toggles[4] reports
    // 5. Three clicks give two reports because the repeated one changes nothing.
    picker->toggles[2]->Click();
    picker->toggles[2]->Click();  // the number already chosen
    picker->toggles[4]->Click();
    EXPECT_EQ(chosen, (std::vector<int>{3, 5}));
    EXPECT_EQ(picker->SelectedNumber, 5);

    // After a reset each toggle is off and disabled, so the click on toggles[0] below must not add
    // a third report.
    picker->ResetToggles();
    for (engine::Toggle* t : picker->toggles) {
        EXPECT_FALSE(t->interactable);
        EXPECT_FALSE(t->IsOn());
    }
    picker->toggles[0]->Click();
    EXPECT_EQ(chosen.size(), 2u);
}

// Online the referee draws every value and reads no chosen one: the picker shows in no mode and
// nothing is raised for it. Offline it belongs to "Master" only.
TEST_F(MatchTest, TheDicePickerShowsOnlyOfflineInMaster) {
    struct Case {
        const char* mode;
        bool online;
        bool shown;
    };
    // "Master" appears with both values of online and differs in the outcome, which shows that the
    // mode alone does not decide.
    const Case cases[] = {{"Master", true, false},     {"Classic", true, false},
                          {"Quick", true, false},      {"FreeToPlay", true, false},
                          {"Master", false, true},     {"Classic", false, false},
                          {"FreeToPlay", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.online ? " online" : " offline"));
        records::Constants::GameMode = c.mode;
        // The GamePlay string and the way the scene is started have to agree, and the string is
        // set first so that the scene can read it while starting.
        if (c.online) {
            records::Constants::GamePlay = "GamePlay_MultiPlayer";
            ASSERT_TRUE(driver_->StartOnlineScene());
        } else {
            records::Constants::GamePlay = "GamePlay_Local";
            ASSERT_TRUE(Start(2));
        }
        EXPECT_EQ(gc()->MasterDicePanel->ActiveInHierarchy(), c.shown);
    }
    records::Constants::GamePlay = "GamePlay_Local";
}

// Offline "Master": the person on turn taps a number in the picker, then the dice; that number
// is the roll (a six brings a pin out), and the picker is free again for the next roll.
TEST_F(MatchTest, InMasterOfflineTheChosenNumberIsTheRoll) {
    records::Constants::GameMode = "Master";
    ASSERT_TRUE(Start(2));
    DiceNumberMasterController* picker = gc()->MasterDice;
    ASSERT_TRUE(gc()->MasterDicePanel->ActiveInHierarchy());
    // This tap goes through the interface like a person's, unlike the direct Click above, so the
    // panel must be visible and reachable. toggles[5] stands for the number 6.
    ASSERT_TRUE(driver_->TapUi(picker->toggles[5]->GetGameObject()));
    driver_->RunFor(0.1);
    EXPECT_EQ(picker->SelectedNumber, 6);
    // The queued 2 makes the two sources distinguishable: a roll that ignored the picker would end
    // with DiceNumber 2 instead of 6.
    driver_->QueueDice(2);  // what the dice would have drawn
    ASSERT_TRUE(driver_->TapDice());
    ASSERT_TRUE(driver_->RunUntilDecision()) << driver_->BoardText();
    EXPECT_EQ(DiceController::instance->DiceNumber, 6);
    // 0 means that no number is chosen, so the 6 is used for one roll and does not carry over to
    // the next.
    EXPECT_EQ(picker->SelectedNumber, 0);
    // Fails only if no pin is offered and the first pin is still in the yard. Both a waiting offer
    // and a pin that has already moved out are accepted.
    EXPECT_FALSE(driver_->OfferedPins().empty() && pin(0, 0)->CurrentBoardIndex == -1)
        << "a six moves a pin out: " << driver_->BoardText();
}

// ---- Move direction (FreeToPlay) ----

TEST_F(MatchTest, TheBackButtonIsOfferedOnlyWhenThePinIsAtLeastTheDiceValueFromTheStart) {
    ASSERT_TRUE(Start(2));
    GameMoveMode* dialog = gc()->MoveModeDialog;
    struct Case {
        int from, dice;
        bool back;
    };
    // The three cases surround the limit: 8 - 3 = 5 and 3 - 3 = 0 are still on the route, while 2
    // - 3 = -1 would lie before its start.
    for (const Case c : {Case{8, 3, true}, Case{3, 3, true}, Case{2, 3, false}}) {
        dialog->Init(c.from, c.dice, nullptr, nullptr);
        EXPECT_EQ(dialog->BtnBack->interactable, c.back) << c.from << " with " << c.dice;
        dialog->BtnOff->Click();
        EXPECT_FALSE(dialog->IsShown());
    }
}

TEST_F(MatchTest, InFreeToPlayATappedPinGoesTheWayTheDialogSays) {
    records::Constants::GameMode = "FreeToPlay";
    struct Case {
        const char* button;
        int landing;
    };
    // From index 8 with a 3, back lands on 8 - 3 = 5, forward on 8 + 3 = 11, and cancelling leaves
    // the pin on 8. Each case starts a new match, so no pin or turn is carried over.
    for (const Case c : {Case{"BtnBack", 5}, Case{"BtnForward", 11}, Case{"BtnOff", 8}}) {
        ASSERT_TRUE(Start(2));
        Place(0, 0, 8);
        Roll(3);
        // One pin that could go back: it waits for the tap instead of playing itself.
        ASSERT_EQ(driver_->OfferedPins().size(), 1u) << c.button;
        // Tap returns at the next decision, and here that is the question about the direction. The
        // pin has not moved yet; the button clicked below settles where it goes.
        Tap(0, 0);
        ASSERT_TRUE(driver_->DirectionAsked()) << c.button;
        GameMoveMode* dialog = gc()->MoveModeDialog;
        engine::Button* b = std::string(c.button) == "BtnBack"      ? dialog->BtnBack
                            : std::string(c.button) == "BtnForward" ? dialog->BtnForward
                                                                    : dialog->BtnOff;
        b->Click();
        ASSERT_TRUE(driver_->RunUntilDecision()) << c.button;
        EXPECT_EQ(pin(0, 0)->CurrentBoardIndex, c.landing) << c.button;
        // Cancelling offers the pin again; a choice ends the offer.
        EXPECT_EQ(driver_->OfferedPins().size(), std::string(c.button) == "BtnOff" ? 1u : 0u);
    }
}

// ---- Undo offer against the computer ----

// Against the computer the person's roll never waits on an undo: with the allowance at 0 the
// single pin plays itself and a roll without a move passes the turn after the usual pause; a
// stored allowance above 0 (signed in or not) expires at once to the same effect.
TEST_F(MatchTest, AgainstTheComputerTheRollPlaysOrPassesWhateverTheUndoAllowance) {
    struct Case {
        int allowance;
        const char* user;
        int dice;
        bool moves;
    };
    // Each allowance is tried with a 6, which brings a pin out, and with a 3, which moves nothing
    // while all pins are in the yard.
    const Case cases[] = {{0, "", 6, true},  {0, "", 3, false},  {1, "", 6, true},
                          {1, "", 3, false}, {2, "u0", 6, true}, {2, "u0", 3, false}};
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "allowance " << c.allowance << " user '" << c.user << "' dice " << c.dice);
        Preferences::UserProfile me;
        me.userId = c.user;
        Preferences::SetUserProfile(me);
        ASSERT_TRUE(driver_->StartOfflineMatch(2, MatchDriver::Opponents::kComputer));
        // Set after the scene has started and before the roll, so that the roll is made under this
        // allowance.
        Preferences::SetUndoCount(c.allowance);
        driver_->QueueDice(c.dice);
        driver_->TapDice();
        // A six puts the first pin on index 1 and leaves the turn with seat 0, so the case ends
        // here; the timing below concerns the roll that moves nothing.
        if (c.moves) {
            ASSERT_TRUE(driver_->RunUntil([&] { return pin(0, 0)->CurrentBoardIndex == 1; }, 2));
            EXPECT_EQ(GameController::PlayerTurnIndex, 0);
            continue;
        }
        // The count is read before the wait, so the condition needs a new roll sound and, after
        // it, dice at rest. Testing Rolling alone could succeed before the roll has begun.
        const int rolls = audio_->CountPlayed("DiceRoll");
        ASSERT_TRUE(driver_->RunUntil(
            [&] {
                return audio_->CountPlayed("DiceRoll") > rolls &&
                       !DiceController::instance->Rolling();
            },
            3));
        // The pause is measured from the moment the dice come to rest: the turn must reach seat 2
        // about 0.5 s later, within 0.05 s.
        const double rolled = driver_->Now();
        ASSERT_TRUE(driver_->RunUntil([] { return GameController::PlayerTurnIndex == 2; }, 2));
        EXPECT_NEAR(driver_->Now() - rolled, 0.5, 0.05);
    }
}

// ---- Player card ----

class PlayerCardTest : public OnlineTest {
  protected:
    // The room lookup is a static hook. It is saved after the base set-up and put back before the
    // base tear-down, so the base class sees its own hook in both.
    void SetUp() override {
        OnlineTest::SetUp();
        saved_ = PlayerHudController::RoomProfileOf;
        PlayerHudController::RoomProfileOf =
            [](const std::string& id) -> std::optional<std::string> {
            // One member is known, "u2"; any other id gets no profile, which stands for a player
            // who is not in the room.
            if (id != "u2") return std::nullopt;
            // The profile mixes types on purpose of coverage: totalEarning is a JSON number, while
            // the counts and the rate are texts.
            return R"({"userId":"u2","Nickname":"Ravi K","photo":"pic_7","totalEarning":1250.5,)"
                   R"("gamesWon":"12","gamePlayed":"30","WinRate":"40%","player2Win":"9",)"
                   R"("player4Win":"3","PrivateTableWin":"2"})";
        };
    }
    void TearDown() override {
        PlayerHudController::RoomProfileOf = saved_;
        OnlineTest::TearDown();
    }
    PlayerHudController* card() { return gc()->PlayerHud; }
    // Taps the middle of a seat's avatar through the pointer.
    void TapAvatar(int seat) {
        // The avatar's world position is converted to screen coordinates so that the tap takes the
        // same way as a finger. The frames afterwards let the queued tap be handled before the
        // test looks at the card.
        PlayerController* p = gc()->gamePlayers[static_cast<std::size_t>(seat)];
        engine::GameObject* avatar = p->ImgProfilePic->GetGameObject();
        engine_->RunFrame();  // the seat's canvas follows the seat at the end of a frame
        engine_->GetInputQueue().Tap(engine::WorldToScreen(avatar->Position()));
        engine_->RunFrames(3);
    }
    std::function<std::optional<std::string>(const std::string&)> saved_;
};

TEST_F(PlayerCardTest, ASeatsAvatarOpensTheCardOfItsPlayerWithTheSeatsChipsAndBlocksTaps) {
    // The profile above holds no chips, so the 640 expected on the card can come only from the
    // seat.
    gc()->gamePlayers[2]->Chips = "640";
    const int clicks = audio_->CountPlayed("SoundButtonClick");
    TapAvatar(2);
    ASSERT_TRUE(card()->GetGameObject()->ActiveSelf());
    EXPECT_EQ(audio_->CountPlayed("SoundButtonClick"), clicks + 1);
    EXPECT_EQ(card()->TxtName->text, "Ravi K");
    EXPECT_EQ(card()->TxtChips->text, "640");
    EXPECT_EQ(card()->TxtTotalEarning->text, "1250.5");
    EXPECT_EQ(card()->TxtGameWon->text, "12 of 30");
    EXPECT_EQ(card()->TxtWinRate->text, "40%");
    EXPECT_EQ(card()->Txt2PlayerWins->text, "9");
    EXPECT_EQ(card()->Txt4PlayerWins->text, "3");
    EXPECT_EQ(card()->TxtChallengeWins->text, "2");
    EXPECT_EQ(card()->ProfilePhoto, "pic_7");
    EXPECT_TRUE(GameController::IsDiceTouchDeActive);

    // The own turn's dice takes no tap while the card is open.
    driver_->TapDice();
    // ValidToRoll is still true after these frames, which shows that the tap on the dice started
    // no roll. Closing the card lifts the block again.
    engine_->RunFrames(3);
    EXPECT_TRUE(DiceController::ValidToRoll);

    card()->BtnClose->Click();
    EXPECT_FALSE(card()->GetGameObject()->ActiveSelf());
    EXPECT_FALSE(GameController::IsDiceTouchDeActive);
}

TEST_F(PlayerCardTest, ASeatWhosePlayerIsNotInTheRoomOrAnOfflineSeatOpensNothing) {
    TapAvatar(0);  // "u0" is not a member the room reports
    EXPECT_FALSE(card()->GetGameObject()->ActiveSelf());
    // An empty id marks the seat as an offline one; the same avatar that opens the card in the
    // previous test now opens nothing.
    gc()->gamePlayers[2]->UserId.clear();
    TapAvatar(2);
    EXPECT_FALSE(card()->GetGameObject()->ActiveSelf());
}

TEST_F(PlayerCardTest, AnEmptyOrUnreadableProfileShowsTheCardWithItsPreviousContents) {
    // A good profile is shown first so that there are contents to keep. The four texts that follow
    // are empty, cut off, an array instead of an object, and an object with a word where a number
    // belongs.
    TapAvatar(2);
    card()->BtnClose->Click();
    for (const char* json : {"", "{\"Nickname\":", "[1,2]", "{\"totalEarning\":\"lots\"}"}) {
        card()->InitDialog(json, "1");
        EXPECT_TRUE(card()->GetGameObject()->ActiveSelf()) << json;
        EXPECT_EQ(card()->TxtName->text, "Ravi K") << json;
        // The chips are not among the contents that are kept: their text becomes "0" while the
        // name stays.
        EXPECT_EQ(card()->TxtChips->text, "0") << json;
        card()->Hide();
    }
}

// ---- Waiting for players ----

TEST_F(OnlineTest, TheWaitingDialogCountsDownAndThenLeavesTheMatch) {
    RaisedEvents raised;
    std::vector<std::string> loaded;
    // Replaces the loading of a scene by a note of its name, so leaving does not tear down the
    // scene under test. It refers to a local vector and is therefore cleared at the end of the
    // test.
    GameController::LoadSceneHook = [&](const std::string& scene) { loaded.push_back(scene); };
    struct Case {
        int seconds;
        std::vector<std::string> shown;
    };
    // 3 counts down through three texts and then leaves; 0 and -4 leave without a text to check;
    // 75 is there for the format, 1 minute and 15 seconds.
    for (const Case& c :
         {Case{3, {"00:03", "00:02", "00:01"}}, Case{0, {}}, Case{-4, {}}, Case{75, {"01:15"}}}) {
        raised.events.clear();
        loaded.clear();
        rec::WaitTimerDataModel data;
        data.TotalSeconds = c.seconds;
        gc()->SetWaitTimer(data);
        WaitingDialogController* dialog = gc()->WaitingDialog;
        std::vector<std::string> seen;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            // The text is read before time moves on, so the first entry is the starting value.
            // Each step is a little longer than a second, which puts the next reading safely past
            // the change.
            seen.push_back(dialog->TxtTimer->text);
            EXPECT_TRUE(raised.events.empty()) << c.seconds;
            // One reading is enough for the long case; it is hidden below instead of being waited
            // out.
            if (c.seconds > 60) break;
            driver_->RunFor(1.05);
        }
        EXPECT_EQ(seen, c.shown) << c.seconds;
        if (c.seconds > 60) {
            dialog->Hide();
            continue;
        }
        engine_->RunFrames(2);
        // Comparing the whole lists also proves that the match is left once, not again on the
        // later frames. IsLeave travels as the text "True", not as a JSON boolean.
        EXPECT_EQ(raised.events, (Events{{"LEAVE_ROOM", R"({"UserId":"u0","IsLeave":"True"})"}}))
            << c.seconds;
        EXPECT_EQ(loaded, std::vector<std::string>{"Lobby"}) << c.seconds;
    }
    GameController::LoadSceneHook = nullptr;
}

// The timer of 2 s is interrupted after 1 s. The further 3 s go well past its end, so a countdown
// that kept running behind the hidden dialog would raise an event here.
TEST_F(OnlineTest, TheStartOfTheMatchHidesTheWaitingDialogAndItNeverLeaves) {
    RaisedEvents raised;
    rec::WaitTimerDataModel data;
    data.TotalSeconds = 2;
    gc()->SetWaitTimer(data);
    driver_->RunFor(1.0);
    gc()->OnGameStart();
    EXPECT_FALSE(gc()->WaitingDialog->IsShown());
    driver_->RunFor(3.0);
    EXPECT_TRUE(raised.events.empty());
}

// ---- Block cells ----

TEST_F(MatchTest, OnlyTheClassicBoardShowsBlockCellsAndAPressOnOneOpensTheHint) {
    for (const char* mode : {"Classic", "Master", "Quick", "FreeToPlay"}) {
        records::Constants::GameMode = mode;
        ASSERT_TRUE(Start(4, 2));
        engine_->RunFrames(2);
        const bool classic = std::string(mode) == "Classic";
        for (int s = 0; s < 4; ++s) {
            PlayerController* seat = gc()->gamePlayers[static_cast<std::size_t>(s)];
            auto* block = seat->LockCell->GetComponent<Kill1ToEnterHnadeller>();
            // The colour is asked of the seat because it depends on the token colour passed to
            // Start; using the seat number as a colour index would compare with the wrong
            // material.
            ASSERT_NE(block, nullptr);
            // The seat's own colour: with Yellow as the token colour seat 0 is Yellow.
            const int colour = seat->ColorIndex();
            EXPECT_EQ(block->Material, classic ? Kill1ToEnterHnadeller::BlockMaterialName(colour)
                                               : Kill1ToEnterHnadeller::CellMaterialName(colour))
                << mode << " seat " << s;
            // Outside Classic the cell must also carry the plain tint of its colour, so that it
            // looks like an ordinary cell and not merely has another material name.
            if (!classic) {
                EXPECT_EQ(seat->LockCell->GetComponent<engine::SpriteRenderer>()->color,
                          gc()->CellMaterial[static_cast<std::size_t>(colour)])
                    << mode << " seat " << s;
            }
        }
        EXPECT_EQ(Kill1ToEnterHnadeller::BlockMaterialName(2), "Yellow_Block (Instance)");
        engine::GameObject* lock = gc()->gamePlayers[1]->LockCell;
        engine::GameObject* hint = lock->GetComponent<Kill1ToEnterHnadeller>()->PopupOpenkill1enter;
        // The same spot is pressed in each mode. The hint object exists in all four, and its
        // active state alone tells whether the press was taken.
        engine_->GetInputQueue().Tap(engine::WorldToScreen(lock->Position()));
        engine_->RunFrames(3);
        EXPECT_EQ(hint->ActiveSelf(), classic) << mode;
    }
}

}  // namespace
}  // namespace korvani::match::testing

namespace korvani::match::testing {
namespace {

// The own id travels as a JSON text whatever characters it holds.
TEST_F(OnlineTest, LeavingTheMatchRaisesAWellFormedLeaveRoom) {
    // The second id holds a quote and a backslash, the third is itself JSON. Pasted into the body
    // unescaped, they would break it or change its structure.
    for (const std::string id : {"u0", "a\"b\\c", "{\"x\":1}"}) {
        Preferences::UserProfile me;
        me.userId = id;
        Preferences::SetUserProfile(me);
        // A new recorder for each id starts with an empty list, so exactly one event is expected
        // every time.
        RaisedEvents raised;
        gc()->Lobby();
        ASSERT_EQ(raised.events.size(), 1u) << id;
        EXPECT_EQ(raised.events[0].first, "LEAVE_ROOM");
        // With exceptions turned off, malformed text gives a discarded value, which the assertion
        // below reports together with the text. Comparing the parsed id with the original then
        // proves that escaping lost nothing.
        const auto body = nlohmann::json::parse(raised.events[0].second, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << raised.events[0].second;
        EXPECT_EQ(body.value("UserId", ""), id);
        EXPECT_EQ(body.value("IsLeave", ""), "True");
    }
}

}  // namespace
}  // namespace korvani::match::testing
