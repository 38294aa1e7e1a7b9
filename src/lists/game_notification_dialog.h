#pragma once
// The notice inbox: the player's notices over plain HTTP ("api/getgamenoticelist"), unread ones
// bold in the unread colour; a tap marks one read and opens its detail, a row's delete button and
// the delete-all button (only while its switch is on) ask first. Every change of the unread
// count is published through OnUpdateUnreadMessageCount, which the lobby's badge follows. Built
// once with the Lobby scene; main thread only.
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/math.h"
#include "engine/object.h"
#include "records/lists.h"

namespace korvani::engine {
class Button;
class ScrollList;
class Text;
class Toggle;
}  // namespace korvani::engine

namespace korvani::lists {

// The detail of one notice: subject, date and text.
class NoticeDetailDialog : public engine::Behaviour<NoticeDetailDialog> {
  public:
    engine::GameObject* Root = nullptr;
    engine::Text* TxtSubject = nullptr;
    engine::Text* TxtDateTime = nullptr;
    engine::Text* TxtContent = nullptr;
    void Init(const std::string& subject, const std::string& dateTime, const std::string& content);
};

class GameNotificationDialog : public engine::Behaviour<GameNotificationDialog> {
  public:
    using GameNoticeDataModel = records::RPCController::GameNoticeDataModel;

    // Rows built at once (what the list's box shows); more are added as a longer inbox
    // arrives, up to kRowsShownMax (the server sends its latest 100).
    static constexpr int kRowsMax = 8;
    static constexpr int kRowsShownMax = 100;
    static constexpr float kFillDelayS = 0.1f;
    static constexpr const char* kTitle = "Notifications";
    static constexpr const char* kNoDataText = "No notifications yet";
    static inline const engine::Color kUnreadColour = engine::Color::FromHex("#1F5FC4");
    static inline const engine::Color kReadColour = engine::Color::FromHex("#6B7280");
    static inline engine::Event<int> OnUpdateUnreadMessageCount;

    struct Row {
        engine::GameObject* object = nullptr;
        engine::Button* open = nullptr;
        engine::Text* subject = nullptr;
        engine::Text* date = nullptr;
        engine::Button* remove = nullptr;
    };

    engine::GameObject* Root = nullptr;
    engine::Toggle* ToggleDeleteAll = nullptr;
    engine::Button* BtnDeleteAll = nullptr;
    engine::Text* TxtNoData = nullptr;
    NoticeDetailDialog* Detail = nullptr;
    engine::ScrollList* List = nullptr;  // the rows scroll in it
    std::vector<Row> Rows;

    // Shows the dialog with the delete-all switch off and fetches the list.
    void InitDialog();
    void OnList(const std::string& body);
    void OpenRow(int row);
    void DeleteRow(int row);
    void DeleteAll();
    const std::vector<GameNoticeDataModel>& Notices() const { return notices_; }
    int UnreadCount() const;

  private:
    void Fill();
    void Publish();
    std::vector<GameNoticeDataModel> notices_;
};

GameNotificationDialog* BuildGameNotificationDialog(engine::GameObject* dialogs);

}  // namespace korvani::lists
