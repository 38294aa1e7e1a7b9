/*
 * Sends the backend's plain HTTP requests through the engine's Http and hands each outcome to
 * callbacks. Url and BackendRequest form the address and add the stored session token, then
 * WaitForRequest sends the request and splits the outcome into success or failure. The simple
 * reads pass the raw body on, while the payment link and the picture upload parse it first.
 * Picture downloads bypass WaitForRequest and work on the response bytes: one path uploads them
 * again, the other turns them into a named sprite. A finished upload also changes the profile in
 * Preferences and raises an event on RPCController.
 */
#include "backend/rest_client.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>

#include "backend/picture_cache.h"
#include "backend/preferences.h"
#include "backend/rpc_controller.h"
#include "engine/scene.h"
#include "engine/sprites.h"
#include "engine/ui.h"
#include "records/constants.h"

namespace korvani {
namespace {

using engine::Http;
using engine::HttpMethod;
using engine::HttpResponse;

std::string LocalTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    // localtime_r fills the caller's own struct, so no static buffer is shared with other code
    // that converts times.
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

// Request completion shared by every request: an error text to the failure callback, the body
// to the success callback.
void WaitForRequest(engine::HttpRequestSpec spec, RestClient::OnApiSuccess success,
                    RestClient::OnApiFailure failure) {
    // Both callbacks are captured by copy because the completion can run after this function has
    // returned and its parameters are gone.
    Http::Send(std::move(spec))->OnDone([success, failure](const HttpResponse& response) {
        if (!response.ok) {
            // A failed response may carry no text, so the fallback gives the failure callback a
            // readable reason in that case too.
            const std::string error = response.error.empty() ? "request failed" : response.error;
            spdlog::warn("{} :::response::::: {}", LocalTime(), error);
            if (failure) failure(error);
            return;
        }
        if (success) success(response.body);
    });
}

std::string Base64(const std::string& bytes) {
    // The length macro counts a terminating NUL: 3 bytes encode to 4 characters and need a buffer
    // of 5, and an empty input still needs 1. The shrink by one below therefore cannot underflow.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Compares only the leading signature, 8 bytes for PNG and 3 for JPEG, and decodes nothing after
// it. The size tests come first so that a short or empty download is rejected before a byte is
// read.
bool IsPngOrJpeg(const std::string& b) {
    static const char kPng[] = "\x89PNG\r\n\x1a\n";
    if (b.size() >= 8 && b.compare(0, 8, kPng, 8) == 0) return true;
    // The casts matter where char is signed: the byte 0xFF would read as -1 and never equal the
    // int 0xFF.
    return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
           static_cast<unsigned char>(b[1]) == 0xD8 && static_cast<unsigned char>(b[2]) == 0xFF;
}

}  // namespace

RestClient* CreateRestClient() {
    return engine::GameObject::Create("RestClient")->AddComponent<RestClient>();
}

void RestClient::Awake() {
    engine::KeepSingleton(Instance, this);
}

void RestClient::OnDestroy() {
    // Only the registered object clears the pointer, so destroying a second one leaves the live
    // instance registered.
    if (Instance == this) Instance = nullptr;
}

// Puts one slash between base and path, provided the path has no leading slash: bases "b" and "b/"
// both turn "api/x" into "b/api/x". An empty base leaves the path as it is.
std::string RestClient::Url(const std::string& path) {
    std::string base = records::Constants::BASE_URL;
    if (!base.empty() && base.back() != '/') base += '/';
    return base + path;
}

engine::HttpRequestSpec RestClient::BackendRequest(HttpMethod method, const std::string& path) {
    engine::HttpRequestSpec spec;
    spec.method = method;
    spec.url = Url(path);
    // The token is read anew for each request, so a sign-in or sign-out takes effect from the next
    // request on.
    const std::string token = Preferences::GetSessionToken();
    if (!token.empty()) spec.headers.emplace_back("Authorization", "Bearer " + token);
    return spec;
}

void RestClient::GetLedgerData(OnApiSuccess success, OnApiFailure failure) {
    WaitForRequest(BackendRequest(HttpMethod::kGet, "api/userledger?UserId=" +
                                                        Http::Escape(Preferences::GetUserId())),
                   std::move(success), std::move(failure));
}

void RestClient::GetLedgerPage(int page, int page_size, int type, OnApiSuccess success,
                               OnApiFailure failure) {
    WaitForRequest(
        BackendRequest(HttpMethod::kGet,
                       "api/userledger?UserId=" + Http::Escape(Preferences::GetUserId()) +
                           "&Page=" + std::to_string(page) + "&PageSize=" +
                           std::to_string(page_size) + "&Type=" + std::to_string(type)),
        std::move(success), std::move(failure));
}

void RestClient::GetGameNoticeDataList(OnApiSuccess success, OnApiFailure failure) {
    WaitForRequest(BackendRequest(HttpMethod::kGet, "api/getgamenoticelist?UserId=" +
                                                        Http::Escape(Preferences::GetUserId())),
                   std::move(success), std::move(failure));
}

void RestClient::GetMaintenanceStatus(const std::string&, OnApiSuccess success,
                                      OnApiFailure failure) {
    WaitForRequest(BackendRequest(HttpMethod::kGet, "api/Activemaintenance"), std::move(success),
                   std::move(failure));
}

void RestClient::CheckAppVersion(const std::string&, OnApiSuccess success, OnApiFailure failure) {
    WaitForRequest(BackendRequest(HttpMethod::kGet, "api/appversion"), std::move(success),
                   std::move(failure));
}

void RestClient::GetUpiDeepLink(const ShopDataModel& param,
                                std::function<void(const std::string&)> OnResponse) {
    // The wrapper takes care of an empty OnResponse once, so the branches below can answer without
    // testing it.
    auto respond = [OnResponse](const std::string& link) {
        if (OnResponse) OnResponse(link);
    };
    WaitForRequest(
        BackendRequest(HttpMethod::kGet,
                       "api/upiintantinfo?userid=" + Http::Escape(Preferences::GetUserId()) +
                           "&id=" + Http::Escape(param.Id.str())),
        [respond](const std::string& body) {
            auto root = records::Read<records::ModelJson::Root>(body);
            if (!root) {
                spdlog::warn("GetUpiDeepLink: unreadable reply: {}", root.error());
                return respond("");
            }
            // Each level is tested before the one beneath it is dereferenced, and a gap at any of
            // them ends in the empty answer.
            if (!root->data || !root->data->data || !root->data->data->payload) return respond("");
            respond(root->data->data->payload->intentUrl.str());
        },
        [respond](const std::string&) { respond(""); });
}

void RestClient::UploadMediaApi(std::function<void(const UploadMediaModel&)> Success,
                                OnApiFailure Failure, const std::string& ImageBytes,
                                const std::string& AvtarName) {
    engine::HttpRequestSpec spec = BackendRequest(HttpMethod::kPost, "api/UploadProfilePic");
    spec.form = {
        {"Image", ImageBytes}, {"AvtarName", AvtarName}, {"UserId", Preferences::GetUserId()}};
    WaitForRequest(
        std::move(spec),
        [Success, Failure](const std::string& body) {
            auto model = records::Read<UploadMediaModel>(body);
            if (!model) {
                spdlog::warn("UploadMediaApi: unreadable reply: {}", model.error());
                if (Failure) Failure("unreadable reply");
                return;
            }
            // Success runs before the stored profile changes, so it should take the picture from
            // the model and not from Preferences. It also runs for a reply without a picture.
            if (Success) Success(*model);
            // A reply without a picture is no new picture: the stored one stays.
            if (model->picUrl.empty()) return;
            // With no stored profile nothing is saved, but the event below is still raised for the
            // screens that show the picture.
            if (auto profile = Preferences::GetProfile()) {
                profile->photo = model->picUrl;
                Preferences::SetUserProfile(*profile);
            }
            RPCController::OnProfilePicChanged.Invoke(model->picUrl.str());
        },
        Failure);
}

void RestClient::UploadSocialProfile(const std::string& ImageURL, const std::string& UserId,
                                     std::function<void()> OnResponse) {
    // UserId serves only this log line: the upload is posted under the user ID held in
    // Preferences.
    spdlog::info("UploadSocialProfile for {}", UserId);
    Http::GetBytes(ImageURL)->OnDone([OnResponse](const HttpResponse& response) {
        if (!response.ok) {
            spdlog::warn("WWW ERROR {}", response.error);
        } else if (response.body.size() > kUploadPictureBytesMax || !IsPngOrJpeg(response.body)) {
            spdlog::warn(
                "UploadSocialProfile: the download is no PNG or JPEG picture of at most "
                "{} bytes; not uploaded",
                kUploadPictureBytesMax);
        } else {
            UploadMediaApi(
                [](const UploadMediaModel& m) { spdlog::info("Image Updated : {}", m.Msg.str()); },
                [](const std::string& error) { spdlog::warn("reason : {}", error); },
                Base64(response.body), "");
        }
        // Reached from all three branches, so a failed or rejected download also lets the caller
        // carry on.
        if (OnResponse) OnResponse();
    });
}

void RestClient::GetImageFromURL(const std::string& user_profile_pic, engine::Image* image) {
    if (!image) return;
    // The download can outlast the image, so the reference is resolved again when the sprite name
    // arrives, and nothing is written if the image is gone.
    engine::Ref<engine::Image> target(image);
    LoadProfilePicture(user_profile_pic, [target](const std::string& sprite) {
        if (engine::Image* img = target.Get()) img->sprite = sprite;
    });
}

void RestClient::LoadProfilePicture(const std::string& user_profile_pic,
                                    std::function<void(const std::string& sprite)> show) {
    if (ApplicationManager::IsBuiltInAvatar(user_profile_pic)) {
        show(ApplicationManager::BuiltInAvatarSprite(user_profile_pic));
        return;
    }
    const std::string url = Url("uploads/profile/" + Http::Escape(user_profile_pic));
    // The address is captured as well because the sprite name is derived from it once the reply is
    // in.
    Http::GetBytes(url)->OnDone([show = std::move(show), url](const HttpResponse& response) {
        const std::string sprite = "profile/" + ApplicationManager::CacheFileName(url);
        if (!response.ok) {
            spdlog::info("Profile picture not found\n{}", url);
            show(std::string(ApplicationManager::kNoAvatar));
            return;
        }
        // Bytes that cannot be stored as a sprite fall back to the placeholder, so show runs once
        // on either outcome of the download.
        show(engine::DynamicSprites::Put(sprite, response.body)
                 ? sprite
                 : std::string(ApplicationManager::kNoAvatar));
    });
}

}  // namespace korvani
