// Every reply body leaves through the shared records: the data of each call is read as the
// record the client reads it as and written back from it, so member names, types and
// enumerations are exactly the records' (a member this backend forgot comes out as its default,
// a member it added is dropped).
#include <spdlog/spdlog.h>

#include "api/backend_impl.h"
#include "common/log_text.h"
#include "records/account.h"
#include "records/json.h"
#include "records/lists.h"
#include "records/lobby.h"
#include "records/wallet.h"

namespace korvani::api {

namespace {

namespace rec = korvani::records;
using Shaper = json (*)(const json&);

// Parses the data as T and writes it back, which is what drops unknown members and fills in
// defaults. As a plain function per record type it fits the Shaper pointer and can stand in the
// table below.
template <class T>
json As(const json& data) {
    auto parsed = rec::FromJson<T>(rec::Json(data));
    // Data that does not parse is logged and sent on unshaped, so a mismatch shows in the log
    // while the client still gets the reply.
    if (!parsed) {
        spdlog::error("reply data does not fit its record: {}", logtext::LogText(parsed.error()));
        return data;
    }
    return json(rec::ToJson(*parsed));
}

// Anything that is not an array, null included, becomes an empty list, so the client can rely on
// getting one. The list is parsed as a whole: if that fails, all of it goes out as it came.
template <class T>
json AsList(const json& data) {
    return As<std::vector<T>>(data.is_array() ? data : json::array());
}

// Maps a call's name or HTTP path to its shaper. The map is built once on first use and only read
// afterwards, so concurrent replies can share it. Lookups are exact, including upper and lower
// case, as in "api/Activemaintenance". A new call needs an entry here, or its data is sent
// unshaped; choose AsList where the client expects an array and As for a single object.
const std::map<std::string, Shaper>& Shapes() {
    using namespace rec;
    static const std::map<std::string, Shaper> shapes = {
        {"createuserprofile", As<ModelSocialProfile::UserProfile>},
        {"signupotp", As<ModelJson::SignUpVerificationDataModel>},
        {"changepassword", As<ChangePasswordModel>},
        {"getuserdata", As<ModelSocialProfile::UpdatePlayerProfile>},
        {"updatenickname", As<RPCController::NicknameDataModel>},
        {"profilecomplete", As<RPCController::UpdateLoginInfoModel>},
        {"updateuserdata", As<ModelJson::UpdateProfilePicNameData>},
        {"countryupdate", As<ModelJson::CountryData>},
        {"userwalletbalance", As<RPCController::WalletInfoModel>},
        {"setbankdetail", As<ModelSocialProfile::BankDetailDataModel>},
        {"withdrawalrequest", As<ModelJson::WithdrawalResponseData>},
        {"goldwithdrawalrequest", As<ModelJson::WithdrawalResponseModelData>},
        {"getemojicost", As<GiftCostModel>},
        {"sendemoji", As<RPCController::UpdateGoldData>},
        {"getshopitem", AsList<ModelJson::ShopDataModel>},
        {"getplanlist", AsList<ModelJson::GoldInAppPurchaseData>},
        {"planpurchasedetail", As<ModelJson::InAppPurchaseData>},
        {"videobonusgold", As<ModelJson::VideoBonusGoldData>},
        {"videoadstart", As<ModelJson::VideoAdvertData>},
        {"redeemvideobonus", As<ModelJson::ReedemVideoBonusData>},
        {"redeemreffercode", As<ModelJson::ReferalStatus>},
        {"getofferdetail", As<RPCController::OfferDetailModel>},
        {"betlist", AsList<RPCController::BetDataModel>},
        {"getrules", As<RPCController::RulesDataModel>},
        {"getavatarimage", AsList<ModelJson::ProfilePicData>},
        {"getcountrylist", AsList<ModelJson::CountryData>},
        {"getoffers", AsList<RPCController::OffersDataModel>},
        {"gamesliderlist", AsList<ModelJson::GameSliderModel>},
        {"leagueplayers", AsList<ModelJson::LeaguePlayersListData>},
        {"getnotice", As<RPCController::NoticeDataModel>},
        {"getleaguedata", AsList<RPCController::LeagueInfoDataModel>},
        {"gettelegramdata", AsList<RPCController::LeagueInfoDataModel>},
        {"getleaderboarddata", As<RPCController::LeaderBoardDataModel>},
        {"getchallengeplayerdata", AsList<RPCController::ChallengePlayerDataModel>},
        {"team-up-room", As<ModelJson::TeamUpData>},
        {"challangefriend", As<ModelJson::ChallengeFreind>},
        {"getchallenges", AsList<ModelJson::ChallengeNoticeData>},
        {"buddylist", AsList<ModelJson::BuddyListResponseData>},
        {"facebookfriendlist", AsList<ModelJson::FreindListResponseData>},
        {"buddyplayerdetails", As<ModelJson::PlayerDetailsGamePlay>},
        {"addbuddy", As<ModelJson::BuddyRemoveResult>},
        {"removebuddy", As<ModelJson::BuddyRemoveResult>},
        {"currentroom", As<ModelJson::CurrentRoomData>},
        // Plain HTTP documents, by path.
        {"api/userledger", As<ModelJson::LedgerDataModel>},
        {"api/getgamenoticelist", As<ModelJson::NotificationDataModel>},
        {"api/Activemaintenance", As<ModelJson::MessageNotification>},
        {"api/appversion", As<ModelSocialProfile::VersionUpdate>},
        {"api/contactdetail", As<ModelJson::ContactInfoModel>},
        {"api/UploadProfilePic", As<ModelJson::UploadMediaModel>},
        {"api/upiintantinfo", As<ModelJson::Root>},
    };
    return shapes;
}

}  // namespace

// The last step for a reply's data: looks up the method and runs its shaper. A method without an
// entry gets its data back unchanged. The check for an empty object has to come before the lookup,
// or As would fill a failure with default members and AsList would turn it into an empty array.
// For a list call, {} therefore stays {}, while null becomes [].
json ShapeReply(const std::string& method, const json& data) {
    // Failures without content keep their empty object.
    if (data.is_object() && data.empty()) return data;
    auto it = Shapes().find(method);
    return it == Shapes().end() ? data : it->second(data);
}

}  // namespace korvani::api
