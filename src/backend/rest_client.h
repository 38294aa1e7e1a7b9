#pragma once

#include <functional>
#include <string>

#include "engine/http.h"
#include "engine/object.h"
#include "records/account.h"
#include "records/wallet.h"

namespace korvani::engine {
class Image;
}

namespace korvani {

// The requests that go straight to the backend's HTTP interface instead of through the relay:
// the history and notices, the start-up documents, the payment-intent link and the profile
// picture upload and download. Every request to the backend carries the session token as a
// bearer header (none while signed out); requests to other hosts (a social profile picture)
// never do. Failures arrive as an error text in the failure callback, never as a success.
// Operations are static: the object only registers itself as `Instance` for the screens that
// look it up. Main thread only; replies complete in the frame loop.
class RestClient : public engine::Behaviour<RestClient> {
  public:
    static inline RestClient* Instance = nullptr;

    using OnApiSuccess = std::function<void(const std::string& body)>;
    using OnApiFailure = std::function<void(const std::string& error)>;
    using UploadMediaModel = records::ModelJson::UploadMediaModel;
    using ShopDataModel = records::ModelJson::ShopDataModel;

    // Profile pictures are sent as Base64 text of at most this many picture bytes.
    static constexpr std::size_t kUploadPictureBytesMax = 2 * 1024 * 1024;

    static void GetLedgerData(OnApiSuccess success, OnApiFailure failure);
    // One page of the history, newest first: page 0 holds the newest `page_size` entries of
    // kind `type` (1 game, 2 deposit, 3 withdrawal; 0 every kind).
    static void GetLedgerPage(int page, int page_size, int type, OnApiSuccess success,
                              OnApiFailure failure);
    static void GetGameNoticeDataList(OnApiSuccess success, OnApiFailure failure);
    static void GetMaintenanceStatus(const std::string& messageData, OnApiSuccess success,
                                     OnApiFailure failure);
    static void CheckAppVersion(const std::string& appversion, OnApiSuccess success,
                                OnApiFailure failure);

    // The payment-intent address of a shop item; empty text when the request fails or the
    // reply lacks any level of `data.data.payload.intentUrl`.
    static void GetUpiDeepLink(const ShopDataModel& param,
                               std::function<void(const std::string&)> OnResponse);
    // Posts a picture (Base64 text of a JPEG or PNG, or empty) or a built-in avatar's name. On
    // success the stored profile's photo becomes the reply's picUrl and OnProfilePicChanged is
    // raised; a failure never touches the stored photo.
    static void UploadMediaApi(std::function<void(const UploadMediaModel&)> Success,
                               OnApiFailure Failure, const std::string& ImageBytes,
                               const std::string& AvtarName);
    // Downloads a social profile picture and uploads it; `OnResponse` runs once the download
    // ended, without waiting for the upload.
    static void UploadSocialProfile(const std::string& ImageURL, const std::string& UserId,
                                    std::function<void()> OnResponse);
    // A stored profile picture: a built-in avatar, else the backend's uploaded picture;
    // "no_avatar" when neither can be shown.
    static void GetImageFromURL(const std::string& user_profile_pic, engine::Image* image);
    // The same for any picture holder (a board sprite, a list row): `show` gets the sprite name
    // once it is known, at once for a built-in avatar. Whoever `show` writes to must check that
    // its target still lives.
    static void LoadProfilePicture(const std::string& user_profile_pic,
                                   std::function<void(const std::string& sprite)> show);

    // The backend's address for a path ("api/userledger").
    static std::string Url(const std::string& path);
    // The request shape every backend request shares (bearer header when signed in).
    static engine::HttpRequestSpec BackendRequest(engine::HttpMethod method,
                                                  const std::string& path);

    void Awake() override;
    void OnDestroy() override;
};

// Makes the client's object (a root of the scene being built) and returns the client.
RestClient* CreateRestClient();

}  // namespace korvani
