/*
 * Fills and builds the rules, notice, offers and banner dialogs. The rules come from Preferences
 * and are rebuilt on each showing, while offers and banners are requested through RPCController
 * and arrive in callbacks that first check that their dialog still exists. Offers reuse a growing
 * pool of rows; rule paragraphs and banner pages are destroyed and made anew. BuildInfoDialogs has
 * to run first, since it puts each controller on its frame's root and wires the views the
 * controllers fill.
 */
#include "lists/info_dialogs.h"

#include <fmt/format.h>

#include <algorithm>

#include "backend/picture_cache.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/ui.h"
#include "online/click_sound.h"
#include "online/lobby_look.h"
#include "ui/application_dialog_manager.h"
#include "ui/open_url.h"
#include "ui/row_list.h"
#include "ui/view_builder.h"

namespace korvani::lists {
namespace {

using engine::Color;
using engine::GameObject;
using ui::Layout;
namespace look = online::look;

// The step between paragraphs: a row of 150 - 14 = 136 plus a gap of 14. The text box is 120 high,
// which leaves 8 above and below it.
constexpr float kParagraphHeight = 150;
// The step between offers: a row of 210 - 16 = 194 plus a gap of 16.
constexpr float kOfferRowHeight = 210;

// An empty string counts as blank too, because the search finds nothing in it either.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void AddOfferRow(GameOffersDialog* offers) {
    // The index the row will have after the push_back below. Rows are never removed or reordered,
    // so the tap handler can keep it for good.
    const int i = static_cast<int>(offers->Rows.size());
    GameOffersDialog::Row row;
    row.object = ui::AddListRow(offers->List, "Row" + std::to_string(i), 920);
    auto* back = row.object->AddComponent<engine::Image>();
    back->sprite = "rounded";
    back->color = Color::FromHex("#EEF2F9");
    auto* open = row.object->AddComponent<engine::Button>();
    // The picture spans 20 to 320 of the 920 wide row and the title 360 to 900. The spinner shares
    // the picture's centre at 170.
    row.picture = ui::MakeImage("ImgOffer", row.object, Layout{{300, 170}, {170, 0}, {0, 0.5f}},
                                std::string(ApplicationManager::kBannerNotFound));
    row.loader = ui::MakeImage("Loader", row.object, Layout{{70, 70}, {170, 0}, {0, 0.5f}},
                               "spinner", look::kHeader)
                     ->GetGameObject();
    row.title = ui::MakeText("TxtTitle", row.object, Layout{{540, 150}, {-290, 0}, {1, 0.5f}}, "",
                             40, look::kInk, engine::FontStyle::kBold);
    row.title->alignment = engine::TextAnchor::kMiddleLeft;
    // The handler keeps the index and not the link, so a reused row opens the offer it shows at
    // the time of the tap.
    open->on_click.Add([offers, i] {
        online::PlayButtonClick();
        offers->OpenRow(i);
    });
    row.object->SetActive(false);
    offers->Rows.push_back(row);
}

}  // namespace

// ---- Rules ----

void RuleDialogController::InitDialog() {
    // Starts from scratch on each showing, so a change in the stored rules appears the next time
    // the dialog opens. No request is made.
    if (Root) Root->SetActive(true);
    for (GameObject* p : Paragraphs) {
        // Hidden at once: the list lays out its active rows, and Destroy waits for the frame's end.
        p->SetActive(false);
        GameObject::Destroy(p);
    }
    // Dropped at once, so that Close or the next showing cannot destroy the same objects twice.
    Paragraphs.clear();
    const auto rules = Preferences::GetGameRules();
    int n = 0;
    for (const auto& rule : rules.Rules) {
        // Blank paragraphs count towards the limit as well, since each takes a row.
        if (n >= kParagraphsShownMax) break;
        const std::string text = rule.str();
        GameObject* p = ui::AddListRow(List, "Paragraph" + std::to_string(n), 900);
        // A blank paragraph keeps its place without its background.
        if (!Blank(text))
            ui::MakeImage("Background", p, Layout{.stretch = true}, "rounded",
                          Color::FromHex("#EEF2F9"));
        engine::Text* t =
            ui::MakeText("TxtRule", p, Layout{{860, kParagraphHeight - 30}}, text, 36, look::kInk);
        t->alignment = engine::TextAnchor::kMiddleLeft;
        Paragraphs.push_back(p);
        ++n;
    }
    // Zero means that no rules are stored; a single blank one already counts as a rule and
    // suppresses the text.
    if (TxtNoData) TxtNoData->text = n == 0 ? kNoDataText : "";
    List->ScrollToTop();
}

void RuleDialogController::Close() {
    // The paragraphs go with the showing, because InitDialog builds new ones and never reuses
    // them.
    for (GameObject* p : Paragraphs) {
        p->SetActive(false);
        GameObject::Destroy(p);
    }
    Paragraphs.clear();
    if (Root) Root->SetActive(false);
}

// ---- One-line notice ----

void NoticeDialogController::Init(const std::string& text) {
    if (TxtNotice) TxtNotice->text = text;
    // An empty text hides the dialog, so a caller can pass on an empty notice without checking it
    // first.
    if (Root) Root->SetActive(!text.empty());
}

// ---- Offers ----

void GameOffersDialog::InitDialog() {
    if (Root) Root->SetActive(true);
    RPCController* rpc = RPCController::Instance;
    // Leaves before the loader is shown, as no callback would come to hide it. The dialog stays
    // open with the rows it had.
    if (!rpc) return;
    if (ui::ApplicationDialogManager* d = ui::Dialogs()) d->ShowLoader("");
    engine::Ref<GameOffersDialog> self(this);
    rpc->GetOfferDataList([self](const std::vector<OffersDataModel>& offers) {
        // Hidden before the dialog is checked, so the loader goes away even if the dialog was
        // destroyed during the request.
        if (ui::ApplicationDialogManager* d = ui::Dialogs()) d->HideLoader();
        GameOffersDialog* dialog = self.Get();
        if (!dialog) return;
        // The offers are captured by value, since the callback's argument is a reference and the
        // filling runs 0.1 s later.
        dialog->Invoke("Fill", 0.1f, [dialog, offers] { dialog->OnOffers(offers); });
    });
}

void GameOffersDialog::OnOffers(const std::vector<OffersDataModel>& offers) {
    // Seven offers add two rows to the five built at the start; 60 offers stop at 50 rows, and the
    // last ten are not shown.
    const std::size_t wanted = std::min(offers.size(), static_cast<std::size_t>(kRowsShownMax));
    // The pool grows before the loop below takes references into Rows, which a later push_back
    // could invalidate.
    while (List && Rows.size() < wanted)
        AddOfferRow(this);
    std::size_t n = 0;
    for (const auto& offer : offers) {
        if (n >= Rows.size()) break;
        Row& r = Rows[n++];
        r.title->text = offer.Title.str();
        // An empty link is stored as well, so a reused row does not keep the address of its former
        // offer.
        r.url = offer.Url.str();
        r.loader->SetActive(true);
        // Back to the placeholder first, or a reused row would show its former offer's picture
        // while the new one loads.
        r.picture->sprite = std::string(ApplicationManager::kBannerNotFound);
        // The picture may arrive after the row is gone, so the callback holds a Ref to the
        // spinner.
        engine::Ref<GameObject> loader(r.loader);
        // Without a picture address there is nothing to wait for: the spinner goes off at once and
        // the placeholder stays.
        if (!offer.PicUrl.str().empty())
            ApplicationManager::GetImageFromURL(offer.PicUrl.str(), r.picture, [loader] {
                if (GameObject* l = loader.Get()) l->SetActive(false);
            });
        else
            r.loader->SetActive(false);
        r.object->SetActive(true);
    }
    // After a filling of seven, one of three hides rows 3 to 6 and keeps them for later.
    for (std::size_t i = n; i < Rows.size(); ++i)
        Rows[i].object->SetActive(false);
    if (TxtNoData) TxtNoData->text = n == 0 ? kNoDataText : "";
    if (List) List->ScrollToTop();
}

void GameOffersDialog::OpenRow(int row) {
    // The sign is tested first, because a negative row cast to an unsigned size would become a
    // huge number.
    if (row < 0 || static_cast<std::size_t>(row) >= Rows.size()) return;
    const std::string& url = Rows[static_cast<std::size_t>(row)].url;
    if (!url.empty()) ui::OpenUrl(url);
}

// ---- Banner slider ----

void BannerDialogController::OnInit() {
    // Does not open the dialog itself. OnBanners does so once there is something to show, so
    // without a controller nothing appears.
    RPCController* rpc = RPCController::Instance;
    if (!rpc) return;
    engine::Ref<BannerDialogController> self(this);
    rpc->GetBannerList([self](const std::vector<GameSliderModel>& banners) {
        if (BannerDialogController* dialog = self.Get()) dialog->OnBanners(banners);
    });
}

// Replaces the whole set of pages, so it may be called again with a new list. The order matters:
// pages first, then the first page, then the timer that steps through them.
void BannerDialogController::OnBanners(const std::vector<GameSliderModel>& banners) {
    // No banners means no dialog. Past this point there is at least one page, so page 0 exists.
    if (banners.empty()) {
        Close();
        return;
    }
    for (Page& p : PageViews)
        GameObject::Destroy(p.object);
    PageViews.clear();
    // A single banner stays put, as there is no other page to turn to.
    AutoPaging = banners.size() > 1;
    if (Root) Root->SetActive(true);
    int number = 0;
    for (const auto& banner : banners) {
        ++number;
        GameObject* page =
            ui::MakeUiObject(fmt::format("Page {}", number), Pages, Layout{.stretch = true});
        engine::Image* picture = ui::MakeImage("ImgBanner", page, Layout{.stretch = true},
                                               std::string(ApplicationManager::kBannerNotFound));
        GameObject* loading =
            ui::MakeImage("Loading", page, Layout{{90, 90}, {0, 40}}, "spinner", look::kHeader)
                ->GetGameObject();
        engine::Ref<GameObject> loading_ref(loading);
        // The placeholder made above stays for a banner without a picture, and its spinner is
        // hidden straight away.
        if (!banner.ImageUrl.str().empty())
            ApplicationManager::GetImageFromURL(banner.ImageUrl.str(), picture, [loading_ref] {
                if (GameObject* l = loading_ref.Get()) l->SetActive(false);
            });
        else
            loading->SetActive(false);
        // A translucent black strip, 20 wider on each side than the text, keeps the white letters
        // readable over a bright picture.
        ui::MakeImage("TextBack", page, Layout{{820, 110}, {0, 70}, {0.5f, 0}}, "rounded",
                      Color{0, 0, 0, 0.45f});
        ui::MakeText("TxtSlider", page, Layout{{780, 100}, {0, 70}, {0.5f, 0}},
                     banner.SliderText.str(), 40, Color::White(), engine::FontStyle::kBold);
        auto* tap = page->AddComponent<engine::Button>();
        // Page names count from 1 but PageViews from 0, so "Page 1" opens index 0.
        const int index = number - 1;
        tap->on_click.Add([this, index] {
            online::PlayButtonClick();
            OpenPage(index);
        });
        PageViews.push_back({page, banner.Url.str()});
    }
    ShowPage(0);
    // A timer from an earlier list is stopped first; otherwise two would run and turn the pages
    // too often, or one would go on over a single page.
    CancelInvoke("NextPage");
    // Turns every 3 s and wraps round: with three pages the order is 0, 1, 2, 0. The remainder
    // never divides by zero, since the timer starts with at least two pages.
    if (AutoPaging)
        InvokeRepeating("NextPage", kPageS, kPageS,
                        [this] { ShowPage((Current + 1) % static_cast<int>(PageViews.size())); });
}

// Expects an index within PageViews, as both callers pass. Exactly that page is active afterwards,
// which also hides the freshly built pages behind the first.
void BannerDialogController::ShowPage(int index) {
    Current = index;
    for (std::size_t i = 0; i < PageViews.size(); ++i)
        PageViews[i].object->SetActive(static_cast<int>(i) == index);
}

void BannerDialogController::OpenPage(int index) {
    // Checked before the lookup, negative values first, as in the offers' OpenRow.
    if (index < 0 || static_cast<std::size_t>(index) >= PageViews.size()) return;
    const std::string& url = PageViews[static_cast<std::size_t>(index)].url;
    if (!url.empty()) ui::OpenUrl(url);
}

void BannerDialogController::Close() {
    // The pages are kept until the next list replaces them. The controller sits on the root, so
    // hiding it also leads to OnDisable.
    if (Root) Root->SetActive(false);
}

void BannerDialogController::OnDisable() {
    // Stops the page turning while hidden. Only OnBanners starts it again.
    CancelInvoke("NextPage");
}

// Each block makes one frame and puts the controller on the frame's root, so the controller goes
// active and inactive with its dialog.
InfoDialogs BuildInfoDialogs(GameObject* dialogs) {
    InfoDialogs out;
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("RuleDialog", dialogs, {1000, 1500}, "Game Rules");
        auto* rules = frame.root->AddComponent<RuleDialogController>();
        rules->Root = frame.root;
        // No rows are made here, since InitDialog adds one for each rule. The first is placed at
        // -230 - 150 / 2 = -305.
        rules->List = ui::MakeRowList(
            "List", frame.panel,
            ui::RowListLayout{.width = 1000,
                              .row_height = kParagraphHeight - 14,
                              .gap = 14,
                              .first_row_y = -230 - kParagraphHeight / 2,
                              .rows_visible = RuleDialogController::kParagraphsMax});
        rules->Content = rules->List->content;
        rules->TxtNoData =
            ui::MakeText("TxtNoData", frame.panel, Layout{{880, 90}, {0, -300}, {0.5f, 1}}, "", 44,
                         look::kMuted);
        // Goes through Close and not just the root, so that the paragraphs are destroyed too.
        frame.close->on_click.Add([rules] {
            online::PlayButtonClick();
            rules->Close();
        });
        out.Rules = rules;
    }
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("NoticeDialog", dialogs, {900, 700}, "Notice");
        auto* notice = frame.root->AddComponent<NoticeDialogController>();
        notice->Root = frame.root;
        ui::MakeImage("Icon", frame.panel, Layout{{120, 120}, {0, -290}, {0.5f, 1}}, "icon_bell",
                      look::kHeader);
        notice->TxtNotice = ui::MakeText(
            "TxtNotice", frame.panel, Layout{{800, 260}, {0, -400}, {0.5f, 1}}, "", 42, look::kInk);
        // Hiding the root is enough, as Init sets the text anew before each showing.
        frame.close->on_click.Add([root = frame.root] {
            online::PlayButtonClick();
            root->SetActive(false);
        });
        out.Notice = notice;
    }
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("GameOffersDialog", dialogs, {1000, 1400}, "Offers");
        auto* offers = frame.root->AddComponent<GameOffersDialog>();
        offers->Root = frame.root;
        offers->TxtNoData =
            ui::MakeText("TxtNoData", frame.panel, Layout{{880, 90}, {0, -300}, {0.5f, 1}}, "", 44,
                         look::kMuted);
        offers->List =
            ui::MakeRowList("List", frame.panel,
                            ui::RowListLayout{.width = 920,
                                              .row_height = kOfferRowHeight - 16,
                                              .gap = 16,
                                              .first_row_y = -300,
                                              .rows_visible = GameOffersDialog::kRowsMax});
        // Needs offers->List, which AddOfferRow adds to. The rows start hidden until OnOffers
        // fills them.
        for (int i = 0; i < GameOffersDialog::kRowsMax; ++i)
            AddOfferRow(offers);
        // Only hides the dialog; the rows stay built for the next opening.
        frame.close->on_click.Add([root = frame.root] {
            online::PlayButtonClick();
            root->SetActive(false);
        });
        out.Offers = offers;
    }
    {
        online::DialogFrame frame =
            online::MakeDialogFrame("BannerDialog", dialogs, {960, 760}, "What's New");
        auto* banner = frame.root->AddComponent<BannerDialogController>();
        banner->Root = frame.root;
        banner->Pages =
            ui::MakeUiObject("Pages", frame.panel, Layout{{900, 520}, {0, -460}, {0.5f, 1}});
        frame.close->on_click.Add([banner] {
            online::PlayButtonClick();
            banner->Close();
        });
        out.Banner = banner;
    }
    return out;
}

}  // namespace korvani::lists
