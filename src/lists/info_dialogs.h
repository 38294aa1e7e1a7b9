#pragma once
// The lobby's smaller information screens: the game rules (the stored rules, one paragraph
// each), the one-line notice, the operator's offers and the banner slider (each with a link to
// open in the browser). Built once with the Lobby scene; main thread only.
#include <string>
#include <vector>

#include "engine/object.h"
#include "records/lists.h"

namespace korvani::engine {
class Button;
class Image;
class ScrollList;
class Text;
}  // namespace korvani::engine

namespace korvani::lists {

class RuleDialogController : public engine::Behaviour<RuleDialogController> {
  public:
    // The paragraphs the box shows at once; more scroll. kParagraphsShownMax bounds a showing.
    static constexpr int kParagraphsMax = 8;
    static constexpr int kParagraphsShownMax = 100;
    static constexpr const char* kNoDataText = "No rules found";
    engine::GameObject* Root = nullptr;
    engine::GameObject* Content = nullptr;  // List's content
    engine::ScrollList* List = nullptr;
    engine::Text* TxtNoData = nullptr;
    // The paragraph views of the showing (destroyed when it closes).
    std::vector<engine::GameObject*> Paragraphs;

    void InitDialog();
    void Close();
};

// One line from the operator ("getnotice"), shown over the lobby on arrival from the login.
class NoticeDialogController : public engine::Behaviour<NoticeDialogController> {
  public:
    engine::GameObject* Root = nullptr;
    engine::Text* TxtNotice = nullptr;
    void Init(const std::string& text);
};

class GameOffersDialog : public engine::Behaviour<GameOffersDialog> {
  public:
    using OffersDataModel = records::RPCController::OffersDataModel;
    // Rows built at once (what the list's box shows); more are added for a longer list, up to
    // kRowsShownMax.
    static constexpr int kRowsMax = 5;
    static constexpr int kRowsShownMax = 50;
    static constexpr const char* kNoDataText = "No offers right now";
    struct Row {
        engine::GameObject* object = nullptr;
        engine::Text* title = nullptr;
        engine::Image* picture = nullptr;
        engine::GameObject* loader = nullptr;
        std::string url;
    };
    engine::GameObject* Root = nullptr;
    engine::Text* TxtNoData = nullptr;
    engine::ScrollList* List = nullptr;  // the rows scroll in it
    std::vector<Row> Rows;

    void InitDialog();
    void OnOffers(const std::vector<OffersDataModel>& offers);
    void OpenRow(int row);
};

class BannerDialogController : public engine::Behaviour<BannerDialogController> {
  public:
    using GameSliderModel = records::ModelJson::GameSliderModel;
    static constexpr float kPageS = 3.0f;
    struct Page {
        engine::GameObject* object = nullptr;
        std::string url;
    };
    engine::GameObject* Root = nullptr;
    engine::GameObject* Pages = nullptr;
    std::vector<Page> PageViews;
    bool AutoPaging = false;
    int Current = 0;

    void OnInit();
    void OnBanners(const std::vector<GameSliderModel>& banners);
    void ShowPage(int index);
    void OpenPage(int index);
    void Close();
    void OnDisable() override;
};

struct InfoDialogs {
    RuleDialogController* Rules = nullptr;
    NoticeDialogController* Notice = nullptr;
    GameOffersDialog* Offers = nullptr;
    BannerDialogController* Banner = nullptr;
};
InfoDialogs BuildInfoDialogs(engine::GameObject* dialogs);

}  // namespace korvani::lists
