/*
 * Runs three lobby dialogs: league groups opened as links, league players with a countdown, and
 * online players to challenge. The Build functions create each dialog's objects, wire its buttons
 * and return its controller. Opening a dialog asks RPCController for a list; the reply fills rows,
 * which are cloned from a template for groups and prebuilt and reused for players. When the
 * countdown runs out, the start button is shown if the user is in the list, and pressing it passes
 * the table code to the lobby through statics of StartLeagueGame. Reply callbacks hold an
 * engine::Ref and test it before touching the dialog.
 */
#include "social/league_dialog.h"
#include "social/connection_gate.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>

#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/coroutine.h"
#include "engine/time.h"
#include "online/challenge_mode_dialog.h"
#include "online/click_sound.h"
#include "online/lobby_controller.h"
#include "online/lobby_look.h"
#include "records/constants.h"
#include "social/challenge_fee_dialog.h"
#include "social/freinddata_fields.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/player_pictures.h"
#include "ui/view_builder.h"

namespace korvani::social {
namespace {

using engine::Color;
using engine::GameObject;
using online::PlayButtonClick;
using ui::Layout;
namespace look = online::look;

// "yyyy/MM/dd HH:mm:ss" (UTC) as seconds since the epoch; nothing for another form.
std::optional<long long> ParseTime(const std::string& text) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Six numbers must be read for the text to count. Text after the seconds is ignored, and
    // single digits such as "2024/3/5 7:0:0" are accepted too.
    if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
        return std::nullopt;
    // Only fixed ranges are tested, with second 60 allowed for a leap second. A day past the end
    // of its month gets through and is carried over by timegm: 2024/02/31 becomes 2 March.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 60)
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2024/03/05 is stored as 124, 2 and 5.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC, so the device's time zone has no influence on the result.
    return static_cast<long long>(timegm(&tm));
}

engine::Text* RowText(const std::string& name, GameObject* parent, Layout layout, int size,
                      Color colour, engine::FontStyle style = engine::FontStyle::kNormal) {
    // The text starts empty and is filled when a record is shown. With wrapping off, a long name
    // stays on its one line.
    engine::Text* t = ui::MakeText(name, parent, layout, "", size, colour, style);
    t->alignment = engine::TextAnchor::kMiddleLeft;
    t->wrap = false;
    return t;
}

}  // namespace

// ---- League groups ----

void LeagueItem::SetData(const records::RPCController::LeagueInfoDataModel& record) {
    // The whole record is kept as well as shown, because the row's click handler reads the link
    // from data.
    data = record;
    ImgBackground->sprite = record.IsWhatsApp ? ImgWhatsAppBg : ImgTelegramBg;
    ImgIcon->sprite = record.IsWhatsApp ? ImgWhatsAppIcon : ImgTelegramIcon;
    TxtLeagueName->text = record.Name.str();
    txtFounder->text = record.Founder.str();
}

// Passes the row's part pointers through the clone map, so that a row cloned in ShowList writes to
// its own labels and images rather than the template's. A new pointer member needs a line here.
void LeagueItem::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(TxtLeagueName);
    map.RemapInPlace(txtFounder);
    map.RemapInPlace(BtnLeague);
    map.RemapInPlace(ImgBackground);
    map.RemapInPlace(ImgIcon);
}

// Opens the dialog at once with an empty message, then fetches the groups of the wanted kind. The
// rows follow through ShowList, a short delay after the reply.
void LeagueDialogController::InitDialog(int is_whatsapp) {
    IsWhatsApp = is_whatsapp;
    TxtTitle->text = records::Constants::BRAND_NAME + " League";
    Root->SetActive(true);
    NoDataFoundText->text.clear();
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    // The reply may arrive after the dialog is gone, so the callbacks hold this reference and give
    // up when Get() returns null.
    engine::Ref<LeagueDialogController> self(this);
    rpc->GetLeagueDataList(
        [self](const std::vector<records::RPCController::LeagueInfoDataModel>& list) {
            LeagueDialogController* d = self.Get();
            if (!d) return;
            // The dialog's own kind decides the pictures, whatever the server said.
            auto marked = list;
            for (auto& r : marked)
                r.IsWhatsApp = d->IsWhatsApp == 1;
            // The list is captured by copy, since the local one no longer exists when the delayed
            // call runs. The reference is tested a second time for the same span.
            d->Invoke("ShowLeagues", kListDelayS, [self, marked] {
                if (LeagueDialogController* dd = self.Get()) dd->ShowList(marked);
            });
        },
        is_whatsapp == 1);
}

// Replaces the present rows by one clone per record. An empty list leaves no rows and shows the
// kNoData message instead.
void LeagueDialogController::ShowList(
    std::vector<records::RPCController::LeagueInfoDataModel> list) {
    // Counting down keeps the indexes still to be visited valid, whether a destroyed child leaves
    // the parent at once or later.
    for (int i = leagueDataController->ChildCount() - 1; i >= 0; --i)
        GameObject::Destroy(leagueDataController->GetChild(i));
    NoDataFoundText->text = list.empty() ? kNoData : "";
    int n = 0;
    for (const auto& record : list) {
        // The template is inactive, so its clone has to be switched on before it can be seen.
        GameObject* copy = GameObject::Instantiate(RowTemplate, leagueDataController);
        copy->SetName("LeagueItem" + std::to_string(n++));
        copy->SetActive(true);
        auto* item = copy->GetComponent<LeagueItem>();
        item->SetData(record);
        // The handler keeps a reference and reads the record at the time of the click, so a row
        // that has been destroyed simply does nothing.
        engine::Ref<LeagueItem> ref(item);
        item->BtnLeague->on_click.Add([ref] {
            PlayButtonClick();
            if (LeagueItem* it = ref.Get()) OnClickLeague(it->data);
        });
    }
}

void LeagueDialogController::OnClickLeague(const records::RPCController::LeagueInfoDataModel& r) {
    ui::OpenUrl(r.LeagueUrl.str());
}

// Destroys the rows as well as hiding the dialog. InitDialog does not clear them, so without this
// the next opening would show the previous groups until the new reply came.
void LeagueDialogController::Close() {
    for (int i = leagueDataController->ChildCount() - 1; i >= 0; --i)
        GameObject::Destroy(leagueDataController->GetChild(i));
    PlayButtonClick();
    Root->SetActive(false);
}

std::vector<LeagueItem*> LeagueDialogController::Items() const {
    std::vector<LeagueItem*> out;
    for (int i = 0; i < leagueDataController->ChildCount(); ++i) {
        GameObject* g = leagueDataController->GetChild(i);
        // Rows that ShowList or Close has marked for destruction can still be children of the
        // parent; they are skipped so that the result holds just the current rows.
        if (g->IsDestroyPending()) continue;
        if (auto* item = g->GetComponent<LeagueItem>()) out.push_back(item);
    }
    return out;
}

void LeagueDialogController::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(TxtTitle);
    map.RemapInPlace(BtnClose);
    map.RemapInPlace(NoDataFoundText);
    map.RemapInPlace(leagueDataController);
    map.RemapInPlace(RowTemplate);
    map.RemapInPlace(BtnLeaguePlayers);
}

// ---- The start-league button ----

void StartLeagueGame::Show() {
    // Brings back what Timer switched off and starts the waiting time anew.
    GetGameObject()->SetActive(true);
    once = false;
    if (Picture) Picture->SetEnabled(true);
    if (FirstChild) FirstChild->SetActive(true);
    // A timer left from an earlier Show would hide the button too soon: shown again 3 minutes into
    // a 5-minute wait, it would vanish after 2 more minutes.
    StopAllCoroutines();
    StartCoroutine(Timer());
}

// Hides the button's picture and first child once the waiting time is over; WaitMinutes of 5 gives
// 300 s after the first 0.1 s. The object itself stays active, and Show switches both parts on
// again.
engine::Coroutine StartLeagueGame::Timer() {
    co_await engine::WaitForSeconds(0.1f);
    co_await engine::WaitForSeconds(static_cast<float>(WaitMinutes) * 60.0f);
    if (Picture) Picture->SetEnabled(false);
    if (FirstChild) FirstChild->SetActive(false);
}

void StartLeagueGame::Press() {
    PlayButtonClick();
    // Without a code there is no table to go to, so the press ends after the click sound.
    // ShowPlayers fills the code from the league records.
    if (TableCode.empty()) return;
    once = true;
    if (auto* d = ui::Dialogs()) d->ShowLoader("");
    LeagueGame = true;
    CreateORJoinTableChallenege();
}

void StartLeagueGame::CreateORJoinTableChallenege() {
    // The table is the private table named by the league's code: the private-table entry reads
    // LeagueGame and this code.
    FreinddataFields::FbFreindChallengeActive = false;
    // Kept in statics, so the values do not depend on this component still existing when they are
    // read later.
    LeagueTableCode = TableCode;
    LeagueWaitMinutes = WaitMinutes;
    if (auto* lobby = online::LobbyController::Instance) lobby->OnClickPrivateTable();
    if (auto* d = ui::Dialogs()) d->HideLoader();
    // The private-table entry cleared the league mark; this table is the league's.
    LeagueGame = true;
    // Comes after the lobby call, when LeagueGame has been set again, so the table is joined or
    // created with the league mark in place.
    if (auto* dialog = online::ChallengeModeDialogController::Instance)
        dialog->JoinOrCreateLeagueTable(TableCode, BetId);
}

void StartLeagueGame::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(StartBtnLeague);
    map.RemapInPlace(Picture);
    map.RemapInPlace(FirstChild);
}

// ---- League players ----

std::string LeaguePlayersPanel::Countdown(double seconds) {
    // Rounds up, so the display reaches 00:00:00 only when no time is left, and holds negative
    // values at zero. For 3661.2 s, s is 3662, which gives 1 hour, 61 % 60 = 1 minute and 2
    // seconds: 01:01:02.
    const long long s = std::max(0LL, static_cast<long long>(std::ceil(seconds)));
    return fmt::format("League will start in {:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

// Fetches the players and leaves the showing to ShowPlayers; the panel stays hidden until the
// reply arrives. TimeCome calls this again for its one repeated request.
void LeaguePlayersPanel::Open() {
    if (records::Constants::Offline) {
        if (auto* lobby = online::LobbyController::Instance)
            lobby->ShowMessagePopup("Please go online to see the league");
        return;
    }
    if (!RPCController::Instance) return;
    engine::Ref<LeaguePlayersPanel> self(this);
    WhenConnectionGood([self] {
        // Looked up again, because the connection gate decides when this part runs and the
        // controller may have gone by then.
        RPCController* rpc = RPCController::Instance;
        if (!rpc) return;
        rpc->GetLeaguePlayers(
            [self](const std::vector<records::ModelJson::LeaguePlayersListData>& l) {
                if (LeaguePlayersPanel* p = self.Get()) p->ShowPlayers(l);
            });
    });
}

// Fills the rows, hands the league's table data to the start button and sets up the heading,
// either as whole days or as a running countdown for Update.
void LeaguePlayersPanel::ShowPlayers(
    const std::vector<records::ModelJson::LeaguePlayersListData>& list) {
    Players = list;
    Root->SetActive(true);
    // Hidden on each new list; only TimeCome brings it back, for a user found among the players.
    StartButton->GetGameObject()->SetActive(false);
    // The rows are a fixed set that is reused. Players beyond the last row are not drawn but
    // remain in Players, so TimeCome still finds them.
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        GameObject* row = Rows[i];
        row->SetActive(i < list.size());
        if (i >= list.size()) continue;
        const auto& r = list[i];
        // The children are addressed by position: 0 the photo, 1 the name, 2 the flag, in the
        // order BuildLeaguePlayersPanel makes them. The sprite is cleared first so a reused row
        // does not keep the previous player's photo.
        row->GetChild(0)->GetComponent<engine::Image>()->sprite.clear();
        ui::ShowPlayerPicture(row->GetChild(0)->GetComponent<engine::Image>(), r.photo.str(),
                              r.userId.str());
        row->GetChild(1)->GetComponent<engine::Text>()->text = r.userName.str();
        auto* f = row->GetChild(2)->GetComponent<engine::Image>();
        f->sprite = ui::FlagSprite(r.countryFlag.str(), r.countryName.str());
        f->GetGameObject()->SetActive(!f->sprite.empty());
    }
    Heading->text.clear();
    TxtPrize->text.clear();
    Counting = false;
    for (const auto& r : list) {
        // The last record's table, prize and waiting minutes remain.
        StartButton->TableCode = r.roomName.str();
        StartButton->WinGoldAmt = r.goldPrize.str();
        StartButton->WaitMinutes = r.waitMinute;
        StartButton->BetId = r.BetId.str();
        TxtPrize->text = "Prize: " + r.goldPrize.str();
        // The present time is taken from the record and not from the device's clock, so a wrongly
        // set device still counts down correctly. A record with an unreadable date leaves the
        // heading as it was.
        const auto now = ParseTime(r.currentDate.str());
        const auto at = ParseTime(r.leagueDate.str());
        if (!now || !at) continue;
        // The division drops the part of a day: 90000 s ahead gives 1 and shows days, while 86399
        // s gives 0 and starts the countdown at 23:59:59. A time already past also lands in the
        // countdown branch, with zero or less remaining.
        const long long days = (*at - *now) / 86400;
        if (days > 0) {
            Heading->text = "League will start in " + std::to_string(days) + "days";
        } else if (!StoppedForGood) {
            RemainingS = static_cast<double>(*at - *now);
            Counting = true;
            Heading->text = Countdown(RemainingS);
        }
    }
    // Done after the loop, when the start button has its code and waiting minutes, because
    // TimeCome may show it and thereby start its timer.
    if (Counting && RemainingS <= 0) TimeCome();
}

// Counts down by frame time between lists. TimeCome clears Counting, so it is called once per
// countdown.
void LeaguePlayersPanel::Update() {
    if (!Counting) return;
    RemainingS -= engine::Time::DeltaTime();
    if (RemainingS > 0) {
        Heading->text = Countdown(RemainingS);
        return;
    }
    TimeCome();
}

// Ends the countdown and decides by the stored user id: a player of the league gets the start
// button, while others get one repeated request.
void LeaguePlayersPanel::TimeCome() {
    Counting = false;
    Heading->text = kTimeComplete;
    const std::string me = Preferences::GetUserId();
    // An empty user id matches nobody, so a record without an id cannot bring up the button.
    for (const auto& r : Players)
        if (!me.empty() && r.userId.str() == me) {
            StartButton->Show();
            return;
        }
    // Not a player of this league: no later countdown, and the list is asked for once more.
    StoppedForGood = true;
    // The repeated request leads back to ShowPlayers, where StoppedForGood now prevents a new
    // countdown. Together the two flags keep this from turning into an endless cycle of requests.
    if (!AskedAgain) {
        AskedAgain = true;
        Open();
    }
}

void LeaguePlayersPanel::Close() {
    PlayButtonClick();
    // Stops Update from reaching TimeCome, and with it the start button or another request, while
    // the panel is closed.
    Counting = false;
    for (GameObject* row : Rows)
        row->SetActive(false);
    Root->SetActive(false);
}

void LeaguePlayersPanel::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(Heading);
    map.RemapInPlace(TxtPrize);
    // The loop variable is a reference to the stored pointer, so the vector itself is changed and
    // not a copy.
    for (GameObject*& r : Rows)
        map.RemapInPlace(r);
    map.RemapInPlace(StartButton);
}

// ---- Challenge players ----

void ChallengeGameDialog::InitDialog() {
    // Hides the old rows before asking, so a player from the previous list cannot be challenged
    // while the new one is on its way.
    Root->SetActive(true);
    NoDataFoundText->text.clear();
    for (auto& r : Rows)
        r.object->SetActive(false);
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<ChallengeGameDialog> self(this);
    rpc->GetChallengePlayersList(
        [self](const std::vector<records::RPCController::ChallengePlayerDataModel>& list) {
            ChallengeGameDialog* d = self.Get();
            if (!d) return;
            // The list belongs to the caller and is therefore copied into the delayed call.
            d->Invoke("ShowPlayers", 0.1f, [self, list] {
                if (ChallengeGameDialog* dd = self.Get()) dd->ShowList(list);
            });
        });
}

void ChallengeGameDialog::ShowList(
    const std::vector<records::RPCController::ChallengePlayerDataModel>& list) {
    NoDataFoundText->text = list.empty() ? "No players online right now" : "";
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        // Row i stands for entry i. Entries beyond the prebuilt rows are left out, and surplus
        // rows are hidden.
        Rows[i].object->SetActive(i < list.size());
        if (i >= list.size()) continue;
        // The button handler made in BuildChallengeGameDialog reads this copy when clicked, so it
        // must always match the name shown.
        Rows[i].data = list[i];
        Rows[i].TxtName->text = list[i].Name.str();
    }
}

void ChallengeGameDialog::OnClickSendRequest(
    const records::RPCController::ChallengePlayerDataModel& record) {
    // The fee first; its send makes the table and challenges the player.
    Root->SetActive(false);
    if (feeDialog) feeDialog->InitDialog(record);
}

void ChallengeGameDialog::RemapReferences(const engine::CloneMap& map) {
    map.RemapInPlace(Root);
    map.RemapInPlace(BtnClode);
    map.RemapInPlace(NoDataFoundText);
    map.RemapInPlace(feeDialog);
    for (auto& r : Rows) {
        map.RemapInPlace(r.object);
        map.RemapInPlace(r.TxtName);
        map.RemapInPlace(r.BtnSendRequest);
    }
}

// ---- Views ----

LeagueDialogController* BuildLeagueDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("LeagueDialog", dialogs, {1000, 1500}, "League");
    auto* d = f.root->AddComponent<LeagueDialogController>();
    d->Root = f.root;
    d->TxtTitle = f.title;
    d->BtnClose = f.close;
    d->NoDataFoundText = ui::MakeText(
        "NoDataFoundText", f.panel, Layout{{860, 100}, {0, -300}, {0.5f, 1}}, "", 40, look::kMuted);
    // The vertical position is the gap of 220 plus half the height of 1010, which puts the list's
    // upper edge 220 below the top of the panel.
    GameObject* view =
        ui::MakeUiObject("LeagueList", f.panel, Layout{{920, 1010}, {0, -220 - 505}, {0.5f, 1}});
    d->leagueDataController =
        ui::MakeUiObject("LeagueDataController", view, Layout{.stretch = true});
    auto* list = view->AddComponent<engine::ScrollList>();
    list->content = d->leagueDataController;
    list->item_height = 190;
    list->spacing = 20;

    // The template is a child of the panel and not of the list's content, so the loops in ShowList
    // and Close that destroy the content's children leave it alone.
    GameObject* row = ui::MakeUiObject("LeagueItem", f.panel, Layout{{900, 190}, {0, 0}});
    auto* item = row->AddComponent<LeagueItem>();
    item->ImgBackground =
        ui::MakeImage("ImgBackground", row, Layout{.stretch = true}, LeagueItem::ImgWhatsAppBg);
    item->ImgIcon = ui::MakeImage("ImgIcon", row, Layout{{130, 130}, {95, 0}, {0, 0.5f}},
                                  LeagueItem::ImgWhatsAppIcon);
    item->TxtLeagueName = RowText("TxtLeagueName", row, Layout{{420, 70}, {390, 30}, {0, 0.5f}}, 42,
                                  Color::White(), engine::FontStyle::kBold);
    item->txtFounder = RowText("txtFounder", row, Layout{{420, 56}, {390, -38}, {0, 0.5f}}, 32,
                               Color{1, 1, 1, 0.9f});
    item->BtnLeague = ui::MakeButton("BtnLeague", row, Layout{{190, 96}, {-120, 0}, {1, 0.5f}},
                                     "Join", Color::White());
    if (engine::Text* t = ui::ButtonLabel(item->BtnLeague)) t->color = look::kInk;
    row->SetActive(false);
    d->RowTemplate = row;

    d->BtnLeaguePlayers =
        ui::MakeButton("BtnLeaguePlayers", f.panel, Layout{{520, 120}, {0, 80}, {0.5f, 0}},
                       "League players", look::kHeader);
    f.close->on_click.Add([d] { d->Close(); });
    return d;
}

LeaguePlayersPanel* BuildLeaguePlayersPanel(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("LeaguePlayersPanel", dialogs, {1000, 1560}, "League Players");
    auto* p = f.root->AddComponent<LeaguePlayersPanel>();
    p->Root = f.root;
    p->Heading = ui::MakeText("Heading", f.panel, Layout{{900, 80}, {0, -240}, {0.5f, 1}}, "", 44,
                              look::kInk, engine::FontStyle::kBold);
    p->TxtPrize = ui::MakeText("TxtPrize", f.panel, Layout{{900, 60}, {0, -310}, {0.5f, 1}}, "", 36,
                               look::kMuted);
    for (int i = 0; i < LeaguePlayersPanel::kRowsMax; ++i) {
        // Rows are 110 high and 120 apart, which leaves a gap of 10: row 0 is at -420 and row 7 at
        // -1260.
        GameObject* row =
            ui::MakeImage("LeaguePlayer" + std::to_string(i), f.panel,
                          Layout{{880, 110}, {0, -420 - 120.0f * static_cast<float>(i)}, {0.5f, 1}},
                          "rounded", Color{1, 1, 1, 0.8f})
                ->GetGameObject();
        // Photo, Name and Flag must be made in this order, because ShowPlayers finds them by child
        // index.
        ui::MakeImage("Photo", row, Layout{{90, 90}, {65, 0}, {0, 0.5f}}, "avatar");
        RowText("Name", row, Layout{{560, 70}, {410, 0}, {0, 0.5f}}, 38, look::kInk,
                engine::FontStyle::kBold);
        ui::MakeImage("Flag", row, Layout{{72, 48}, {-70, 0}, {1, 0.5f}}, "flag");
        row->SetActive(false);
        p->Rows.push_back(row);
    }
    engine::Button* start =
        ui::MakeButton("StartBtnLeague", f.panel, Layout{{520, 130}, {0, 80}, {0.5f, 0}},
                       "Start League", look::kGreen);
    auto* league = start->GetGameObject()->AddComponent<StartLeagueGame>();
    league->StartBtnLeague = start;
    league->Picture = start->GetGameObject()->GetComponent<engine::Image>();
    league->FirstChild = start->GetGameObject()->GetChild(0);
    start->on_click.Add([league] { league->Press(); });
    start->GetGameObject()->SetActive(false);
    p->StartButton = league;
    f.close->on_click.Add([p] { p->Close(); });
    return p;
}

ChallengeGameDialog* BuildChallengeGameDialog(GameObject* dialogs) {
    online::DialogFrame f =
        online::MakeDialogFrame("ChallengeGameDialog", dialogs, {1000, 1560}, "Challenge");
    auto* d = f.root->AddComponent<ChallengeGameDialog>();
    d->Root = f.root;
    d->BtnClode = f.close;
    d->NoDataFoundText = ui::MakeText(
        "NoDataFoundText", f.panel, Layout{{860, 100}, {0, -300}, {0.5f, 1}}, "", 40, look::kMuted);
    // As many rows as the backend offers, scrolling inside the panel.
    GameObject* view =
        ui::MakeUiObject("ChallengeList", f.panel, Layout{{900, 1220}, {0, -240 - 610}, {0.5f, 1}});
    GameObject* content =
        ui::MakeUiObject("ChallengeDataController", view, Layout{.stretch = true});
    auto* list = view->AddComponent<engine::ScrollList>();
    list->content = content;
    list->item_height = 110;
    list->spacing = 12;
    for (int i = 0; i < ChallengeGameDialog::kRowsMax; ++i) {
        ChallengeGameDialog::ChallengePlayerItem item;
        item.object = ui::MakeImage("ChallengePlayerItem" + std::to_string(i), content,
                                    Layout{{880, 110}, {0, 0}}, "rounded", Color{1, 1, 1, 0.8f})
                          ->GetGameObject();
        item.TxtName = RowText("TxtName", item.object, Layout{{560, 70}, {310, 0}, {0, 0.5f}}, 38,
                               look::kInk, engine::FontStyle::kBold);
        item.BtnSendRequest =
            ui::MakeButton("BtnSendRequest", item.object, Layout{{240, 86}, {-140, 0}, {1, 0.5f}},
                           "Challenge", look::kRed);
        if (engine::Text* t = ui::ButtonLabel(item.BtnSendRequest)) t->font_size = 32;
        // The handler keeps the index instead of a pointer to the item: Rows may move its elements
        // while it grows, and ShowList replaces the data later.
        item.BtnSendRequest->on_click.Add([d, i] {
            PlayButtonClick();
            d->OnClickSendRequest(d->Rows[static_cast<std::size_t>(i)].data);
        });
        item.object->SetActive(false);
        d->Rows.push_back(item);
    }
    f.close->on_click.Add([d] {
        PlayButtonClick();
        d->Root->SetActive(false);
    });
    // Made under the common parent and not inside this dialog, since OnClickSendRequest hides this
    // dialog's root before it opens the fee dialog.
    d->feeDialog = BuildFeeDialog(dialogs);
    return d;
}

}  // namespace korvani::social
