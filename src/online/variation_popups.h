#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/object.h"
#include "engine/ui.h"
#include "records/lobby.h"

namespace korvani::online {

// The stake stepper both lobby popups share. Stakes are the fee list's entries of one kind (the
// server decides fees and prizes by an entry's id, never by a typed amount); plus steps to the
// next dearer entry while it does not exceed the player's gold, minus to the next cheaper one.
struct FeeStepper {
    using BetDataModel = records::RPCController::BetDataModel;
    std::vector<BetDataModel> fees;  // in the server's order
    int index = 0;

    bool Empty() const { return fees.empty(); }
    const BetDataModel* Current() const;
    bool Plus(double gold);  // true when the stake changed
    bool Minus();
    // "50Coins": the label of the current stake ("" when there is none).
    std::string Label() const;
};

// The lobby's popup for team-up games (two against two): a stake, a mode, and either "Create
// table" (the backend makes a share code bound to that stake and mode; the pair's creator
// enters the room the code belongs to and shares the code with the partner) or "Join table"
// with the partner's code (the code decides the stake and the mode). The statics keep the pair's
// code and room for the Game scene's waiting panel. Built hidden; shown by Open. Owner: the Lobby
// scene. Main thread only.
class PopupVariationTeamUp : public engine::Behaviour<PopupVariationTeamUp> {
  public:
    using TeamUpData = records::ModelJson::TeamUpData;
    static inline PopupVariationTeamUp* Instance = nullptr;
    static inline std::string RoomCode;  // the pair's share code
    static inline std::string RoomName;  // the relay room of the two pairs
    static inline std::string string_betamount;
    static inline bool RoomCodeCreated = false;
    static inline const std::string kLobbyName = "team_up";
    static inline const std::string kEnterCode = "Enter Code";

    bool Creat = false;
    FeeStepper stakes;
    engine::Text* TextGoldAmount = nullptr;  // the stake label
    engine::Button* AddGoldAmount = nullptr;
    engine::Button* MinusGoldAmount = nullptr;
    engine::Button* ClassicMode = nullptr;
    engine::Button* ClassicQuick = nullptr;
    engine::Button* ClassicMaster = nullptr;
    engine::Button* CreateTable = nullptr;
    engine::Button* JoinTable = nullptr;
    engine::InputField* InputFieldRoomCode = nullptr;
    engine::Button* ButtonClosePopup = nullptr;
    engine::GameObject* PopupTeamUp = nullptr;

    void Open();
    void Hide();
    void OnBetList(const std::vector<FeeStepper::BetDataModel>& list);
    void ChooseMode(const std::string& mode);
    void OnClickCreateTable();
    void OnClickJoinTable();
    void Team_Up_Room(const TeamUpData& data);
    void Join_Room(const TeamUpData& data);
    void CreateTeamUpTable();
    void JoinTeamUpTable();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

    void ShowStake();

  private:
    bool wired_ = false;
};

// The lobby's four-player popup: a stake from the online fee list and a mode, then Play joins a
// four-seat public table as the online dialog does (a random join, a new table when none is
// open). Built hidden; shown by Open. Owner: the Lobby scene. Main thread only.
class PopupVariation4Players : public engine::Behaviour<PopupVariation4Players> {
  public:
    static inline PopupVariation4Players* Instance = nullptr;
    static inline FeeStepper::BetDataModel betData;  // the stake Play chose
    static constexpr int kSeats = 4;

    FeeStepper stakes;
    engine::Text* TextGoldAmount = nullptr;
    engine::Button* AddGoldAmount = nullptr;
    engine::Button* MinusGoldAmount = nullptr;
    engine::Button* ClassicMode = nullptr;
    engine::Button* ClassicQuick = nullptr;
    engine::Button* ClassicMaster = nullptr;
    engine::Button* ButtonPlay = nullptr;
    engine::Button* ButtonClosePopup = nullptr;
    engine::GameObject* Popup4Players = nullptr;

    void Open();
    void Hide();
    void OnBetList(const std::vector<FeeStepper::BetDataModel>& list);
    void ChooseMode(const std::string& mode);
    void OnClickPlay();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void RemapReferences(const engine::CloneMap& map) override;

    void ShowStake();

  private:
    bool wired_ = false;
};

// Marks the chosen mode button ("Common/btn_darkgreen" look) and the others as not chosen.
void MarkModeButtons(const std::array<engine::Button*, 3>& buttons, const std::string& mode);

PopupVariationTeamUp* BuildPopupVariationTeamUp(engine::GameObject* parent);
PopupVariation4Players* BuildPopupVariation4Players(engine::GameObject* parent);

}  // namespace korvani::online
