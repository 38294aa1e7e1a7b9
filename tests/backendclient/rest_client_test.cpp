#include "backend/rest_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/contact_info_dialog.h"
#include "backend/picture_cache.h"
#include "backendclient/client_fixture.h"
#include "engine/sprites.h"
#include "engine/ui.h"
#include "ui/view_builder.h"

namespace korvani::test {
namespace {

using engine::HttpRequestSpec;
using engine::HttpResponse;
using records::Text;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture-bytes";

HttpResponse Ok(std::string body) {
    HttpResponse r;
    r.ok = true;
    r.status = 200;
    r.body = std::move(body);
    return r;
}

HttpResponse Status(long status, std::string line, std::string body = "") {
    HttpResponse r;
    r.ok = false;
    r.status = status;
    r.status_line = line;
    r.error = line;
    r.body = std::move(body);
    return r;
}

// The backend as a table of answers by address; unknown addresses are a 404.
class RestTest : public ClientFixture {
  protected:
    void BeforeStart() override {
        records::Constants::BASE_URL = "http://127.0.0.1:8080/";
        http_->SetHandler([this](const HttpRequestSpec& spec) -> std::optional<HttpResponse> {
            auto it = answers.find(spec.url);
            if (it == answers.end()) return Status(404, "HTTP/1.1 404 Not Found");
            return it->second;
        });
        answers["http://127.0.0.1:8080/api/contactdetail"] =
            Ok(R"({"phoneNo":"+91 80 0000 0000","email":"help@korvani.example"})");
    }
    // Runs frames until the fake transport has answered everything.
    void Settle() { engine_->RunFrames(3); }
    std::optional<std::string> Header(const HttpRequestSpec& spec, const std::string& name) {
        for (const auto& [k, v] : spec.headers)
            if (k == name) return v;
        return std::nullopt;
    }
    const HttpRequestSpec& LastRequest() { return http_->Seen().back(); }
    engine::Image* NewImage(const std::string& sprite) {
        auto* image = engine::GameObject::Create("Picture")->AddComponent<engine::Image>();
        image->sprite = sprite;
        return image;
    }
    std::size_t RequestsTo(const std::string& url) {
        std::size_t n = 0;
        for (const auto& spec : http_->Seen())
            if (spec.url == url) ++n;
        return n;
    }

    std::map<std::string, HttpResponse> answers;
};

// The contact info downloaded when the controller starts is what the contact dialog shows
// (nothing while none is stored); its close button hides it.
TEST_F(RestTest, ContactInfoIsDownloadedAtStartAndShownByTheContactDialog) {
    auto* dialog = BuildContactInfoDialog(ui::MakeCanvas("Canvas", 0));
    Settle();
    EXPECT_FALSE(dialog->GetGameObject()->ActiveSelf());
    ASSERT_TRUE(Preferences::GetContactInfo().has_value());
    dialog->InitDialog();
    EXPECT_TRUE(dialog->GetGameObject()->ActiveInHierarchy());
    EXPECT_EQ(dialog->txtPhoneNo->text, "+91 80 0000 0000");
    EXPECT_EQ(dialog->txtEmail->text, "help@korvani.example");
    dialog->btnClose->Click();
    EXPECT_FALSE(dialog->GetGameObject()->ActiveInHierarchy());

    Preferences::DeleteKey(PrefKeys::kContactInfo);
    dialog->InitDialog();
    EXPECT_EQ(dialog->txtPhoneNo->text, "");
    EXPECT_EQ(dialog->txtEmail->text, "");
}

// Each request asks the right address, with the session token as bearer once signed in; the
// body reaches the success callback, an HTTP error or a transport failure only the failure
// callback, as the error text.
TEST_F(RestTest, RequestsCarryTheBearerAndFailuresArriveAsErrorText) {
    StoreProfile("42");
    using Op = std::function<void(RestClient::OnApiSuccess, RestClient::OnApiFailure)>;
    struct Case {
        const char* name;
        Op op;
        std::string url;
    };
    const std::vector<Case> cases = {
        {"ledger", RestClient::GetLedgerData, "http://127.0.0.1:8080/api/userledger?UserId=42"},
        {"notices", RestClient::GetGameNoticeDataList,
         "http://127.0.0.1:8080/api/getgamenoticelist?UserId=42"},
        {"maintenance", [](auto s, auto f) { RestClient::GetMaintenanceStatus("ignored", s, f); },
         "http://127.0.0.1:8080/api/Activemaintenance"},
        {"version", [](auto s, auto f) { RestClient::CheckAppVersion("2.1", s, f); },
         "http://127.0.0.1:8080/api/appversion"},
    };
    struct Outcome {
        HttpResponse response;
        std::string success, failure;
    };
    HttpResponse transport = Status(0, "");
    transport.error = "Couldn't connect to server";
    const std::vector<Outcome> outcomes = {
        {Ok(R"({"success":"true"})"), R"({"success":"true"})", ""},
        {Status(500, "HTTP/1.1 500 Internal Server Error", R"({"message":"busy"})"), "",
         "HTTP/1.1 500 Internal Server Error"},
        {transport, "", "Couldn't connect to server"},
    };
    for (const bool signed_in : {false, true}) {
        if (signed_in)
            Preferences::SetSessionToken("tok-123");
        else
            Preferences::ClearSessionToken();
        for (const Case& c : cases)
            for (const Outcome& o : outcomes) {
                answers[c.url] = o.response;
                std::vector<std::string> success, failure;
                c.op([&](const std::string& body) { success.push_back(body); },
                     [&](const std::string& error) { failure.push_back(error); });
                Settle();
                ASSERT_EQ(LastRequest().url, c.url) << c.name;
                EXPECT_EQ(Header(LastRequest(), "Authorization"),
                          signed_in ? std::optional<std::string>("Bearer tok-123") : std::nullopt)
                    << c.name;
                EXPECT_EQ(success, o.success.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{o.success})
                    << c.name;
                EXPECT_EQ(failure, o.failure.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{o.failure})
                    << c.name;
            }
    }
}

// The payment-intent link is read from its nested reply; any missing level, a broken body or
// a failed request gives empty text.
TEST_F(RestTest, UpiDeepLinkReadsTheNestedIntentAddressOrGivesEmptyText) {
    StoreProfile("42");
    const std::string url = "http://127.0.0.1:8080/api/upiintantinfo?userid=42&id=gold%26100";
    struct Case {
        HttpResponse response;
        std::string link;
    };
    const std::vector<Case> cases = {
        {Ok(R"({"success":true,"data":{"data":{"payload":{"intentUrl":"upi://pay?pa=k@b"}}}})"),
         "upi://pay?pa=k@b"},
        {Ok(R"({"success":true,"data":{"data":{}}})"), ""},
        {Ok(R"({"success":true,"data":null})"), ""},
        {Ok("<html>"), ""},
        {Status(503, "HTTP/1.1 503 Service Unavailable"), ""},
    };
    RestClient::ShopDataModel item;
    item.Id = Text("gold&100");  // outside text stays inside its query value
    for (const Case& c : cases) {
        answers[url] = c.response;
        std::optional<std::string> link;
        RestClient::GetUpiDeepLink(item, [&](const std::string& l) { link = l; });
        Settle();
        EXPECT_EQ(LastRequest().url, url);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ(*link, c.link) << c.response.body;
    }
}

// A successful upload makes the reply's picture the stored photo (its status is not looked
// at) and tells the profile screens; a failed one, or a reply without a picture, keeps the
// stored photo.
TEST_F(RestTest, UploadSetsThePhotoOnlyWhenAPictureCameBack) {
    StoreProfile("42");
    Preferences::SetSessionToken("tok-9");
    const std::string url = "http://127.0.0.1:8080/api/UploadProfilePic";
    std::vector<std::string> announced;
    const auto id = RPCController::OnProfilePicChanged.Add(
        [&](const std::string& pic) { announced.push_back(pic); });
    struct Case {
        HttpResponse response;
        bool success;
        std::string photo_after;
    };
    const std::vector<Case> cases = {
        {Ok(R"({"Msg":"ok","status":true,"userId":"42","picUrl":"a1.png"})"), true, "a1.png"},
        {Ok(R"({"Msg":"odd","status":false,"userId":"42","picUrl":"b2.png"})"), true, "b2.png"},
        {Status(413, "HTTP/1.1 413 Payload Too Large", R"({"status":false,"picUrl":""})"), false,
         "b2.png"},
        {Ok(R"({"Msg":"none","status":true,"picUrl":""})"), true, "b2.png"},
        {Ok("not json"), false, "b2.png"},
    };
    for (const Case& c : cases) {
        answers[url] = c.response;
        std::vector<std::string> outcome;
        RestClient::UploadMediaApi(
            [&](const RestClient::UploadMediaModel& m) {
                outcome.push_back("ok:" + m.picUrl.str());
            },
            [&](const std::string& e) { outcome.push_back("fail:" + e); }, "aGVsbG8=", "");
        Settle();
        ASSERT_EQ(outcome.size(), 1u) << c.response.body;
        EXPECT_EQ(outcome[0].rfind(c.success ? "ok:" : "fail:", 0), 0u) << outcome[0];
        EXPECT_EQ(Preferences::GetProfile()->photo, c.photo_after) << c.response.body;
    }
    EXPECT_EQ(announced, (std::vector<std::string>{"a1.png", "b2.png"}));
    const HttpRequestSpec& sent = LastRequest();
    EXPECT_EQ(sent.method, engine::HttpMethod::kPost);
    EXPECT_EQ(Header(sent, "Authorization"), std::optional<std::string>("Bearer tok-9"));
    EXPECT_EQ(sent.form, (std::vector<std::pair<std::string, std::string>>{
                             {"Image", "aGVsbG8="}, {"AvtarName", ""}, {"UserId", "42"}}));
    RPCController::OnProfilePicChanged.Remove(id);
}

// A social picture is downloaded without our token and uploaded as Base64; the caller goes on
// once the download ended, whatever happened to it.
TEST_F(RestTest, SocialPictureIsUploadedWithoutLeakingTheToken) {
    StoreProfile("42");
    Preferences::SetSessionToken("tok-9");
    answers["https://social.example/p/1.jpg"] = Ok(kPng);
    answers["http://127.0.0.1:8080/api/UploadProfilePic"] =
        Ok(R"({"status":true,"picUrl":"s.png"})");
    int responses = 0;
    RestClient::UploadSocialProfile("https://social.example/p/1.jpg", "42", [&] { ++responses; });
    RestClient::UploadSocialProfile("https://social.example/missing.jpg", "42",
                                    [&] { ++responses; });
    Settle();
    EXPECT_EQ(responses, 2);
    ASSERT_GE(http_->Seen().size(), 3u);
    for (const auto& spec : http_->Seen()) {
        if (spec.url.rfind("https://social.example/", 0) == 0) {
            EXPECT_EQ(Header(spec, "Authorization"), std::nullopt);
        }
    }
    EXPECT_EQ(RequestsTo("http://127.0.0.1:8080/api/UploadProfilePic"), 1u);
    EXPECT_EQ(Preferences::GetProfile()->photo, "s.png");
}

// The second load of an address comes from the cache; the cache file is named safely from the
// whole address, so two addresses ending alike keep their own pictures and no address reaches
// outside the cache folder.
TEST_F(RestTest, PictureCacheServesTheSecondLoadAndNamesFilesSafely) {
    const std::string a = "http://127.0.0.1:8080/uploads/flags/in.png";
    const std::string b = "http://cdn.example/other/in.png";
    const std::string hostile = "http://cdn.example/x/..%2F..%2F..%2Fetc%2Fpasswd/../../evil.png";
    answers[a] = Ok(kPng + "A");
    answers[b] = Ok(kPng + "B");
    answers[hostile] = Ok(kPng + "C");
    engine::Image* first = NewImage("flag");
    ApplicationManager::GetImageFromURL(a, first);
    Settle();
    EXPECT_EQ(first->sprite, ApplicationManager::SpriteName(a));
    engine::Image* second = NewImage("flag");
    ApplicationManager::GetImageFromURL(a, second);
    EXPECT_EQ(second->sprite, ApplicationManager::SpriteName(a));  // at once, from the file
    Settle();
    EXPECT_EQ(RequestsTo(a), 1u);

    engine::Image* other = NewImage("flag");
    ApplicationManager::GetImageFromURL(b, other);
    engine::Image* evil = NewImage("flag");
    ApplicationManager::GetImageFromURL(hostile, evil);
    Settle();
    EXPECT_NE(other->sprite, first->sprite);
    EXPECT_EQ(*engine::DynamicSprites::Bytes(other->sprite), kPng + "B");
    EXPECT_EQ(*engine::DynamicSprites::Bytes(first->sprite), kPng + "A");

    const std::filesystem::path cache(ApplicationManager::CachePath());
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
        if (entry.is_regular_file() && entry.path().string().find("Resources") != std::string::npos)
            files.push_back(entry.path().string());
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        EXPECT_EQ(std::filesystem::path(f).parent_path(), cache.parent_path()) << f;
        EXPECT_EQ(std::filesystem::path(f).filename().string().size(), 36u) << f;
    }
    ApplicationManager::DeleteCache();
    EXPECT_TRUE(std::filesystem::is_empty(cache));
}

// What cannot be shown: an empty address shows the fallback at once; a failed download keeps
// the picture the image had; a body that is no picture shows the fallback and is not cached.
// The banner form reports back in every case.
TEST_F(RestTest, PictureFailuresKeepOrFallBackAndBannersAlwaysReportBack) {
    answers["http://cdn.example/b/text.png"] = Ok("<html>not a picture</html>");
    struct Case {
        std::string address;
        std::string sprite_after;
    };
    const std::vector<Case> cases = {
        {"", "banner_notfound"},
        {"http://cdn.example/b/missing.png", "previous"},
        {"http://cdn.example/b/text.png", "banner_notfound"},
    };
    for (const Case& c : cases) {
        engine::Image* image = NewImage("previous");
        int reported = 0;
        ApplicationManager::GetImageFromURL(c.address, image, [&] { ++reported; });
        Settle();
        EXPECT_EQ(image->sprite, c.sprite_after) << c.address;
        EXPECT_EQ(reported, 1) << c.address;
    }
    engine::Image* avatar = NewImage("previous");
    ApplicationManager::GetImageFromURL("", avatar);
    EXPECT_EQ(avatar->sprite, "no_avatar");
    const std::filesystem::path cache(ApplicationManager::CachePath());
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    // An image gone before its picture arrived is left alone.
    answers["http://cdn.example/b/late.png"] = Ok(kPng);
    engine::Image* gone = NewImage("previous");
    ApplicationManager::GetImageFromURL("http://cdn.example/b/late.png", gone);
    engine::GameObject::DestroyImmediate(gone->GetGameObject());
    Settle();
}

// A stored profile picture: a built-in avatar is never downloaded; an uploaded one comes from
// the backend's picture path; a missing one shows "no_avatar".
TEST_F(RestTest, ProfilePictureIsBuiltInOrDownloadedWithNoAvatarFallback) {
    answers["http://127.0.0.1:8080/uploads/profile/0123abcd.png"] = Ok(kPng);
    engine::Image* builtin = NewImage("previous");
    RPCController::GetImageFromURL("avatar_2.png", builtin);
    Settle();
    EXPECT_EQ(builtin->sprite, "avatar_2");
    EXPECT_EQ(RequestsTo("http://127.0.0.1:8080/uploads/profile/avatar_2.png"), 0u);

    engine::Image* uploaded = NewImage("previous");
    RPCController::GetImageFromURL("0123abcd.png", uploaded);
    engine::Image* missing = NewImage("previous");
    RPCController::GetImageFromURL("../secret", missing);
    Settle();
    EXPECT_EQ(*engine::DynamicSprites::Bytes(uploaded->sprite), kPng);
    EXPECT_EQ(missing->sprite, "no_avatar");
    EXPECT_EQ(RequestsTo("http://127.0.0.1:8080/uploads/profile/..%2Fsecret"), 1u);
}

}  // namespace
}  // namespace korvani::test
