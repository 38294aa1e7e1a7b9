// The records' JSON readers, as the client and the backend use them on what arrives from outside:
// a backend reply's envelope and data, the event contents of a match (through the client's
// broadcast check, which reads each event's record), and the value parsers of the wire texts.
//
// Input: the first byte picks the reader (a record below 0x80, an event content whose code is
// the second byte below 0xC0, the value texts above), the rest is the text it reads. Besides not
// crashing, every record that reads must survive a round trip: its written form reads back, and
// writing that again gives the same text (a reader and writer that disagree would corrupt a reply
// the backend shapes through its record).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "online/event_wire.h"
#include "records/account.h"
#include "records/datetime.h"
#include "records/decimal.h"
#include "records/json.h"
#include "records/lists.h"
#include "records/lobby.h"
#include "records/match_records.h"
#include "records/wallet.h"
#include "records/web_call.h"
#include "records/wire.h"

namespace {

namespace rec = korvani::records;
using namespace rec;
using namespace rec::ModelSocialProfile;
using namespace rec::ModelJson;
using namespace rec::RPCController;

[[noreturn]] void Fail(const char* what, std::string_view detail) {
    std::fprintf(stderr, "records fuzz: %s: %.*s\n", what, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

template <class T>
void RoundTrip(std::string_view text) {
    auto first = rec::Read<T>(text);
    if (!first) return;
    const std::string written = rec::Write(*first);
    auto second = rec::Read<T>(written);
    if (!second) Fail("written record does not read back", written + " -> " + second.error());
    if (rec::Write(*second) != written) Fail("written record changes on a second trip", written);
}

using Reader = void (*)(std::string_view);

// Every record a reply or an event content is read as, and the containers they come in.
const Reader kReaders[] = {
    RoundTrip<RpcRequestModel>,
    RoundTrip<RpcResponseModel>,
    RoundTrip<rec::Dict>,
    RoundTrip<UserProfile>,
    RoundTrip<LoginInfo>,
    RoundTrip<UpdatePlayerProfile>,
    RoundTrip<BankDetailDataModel>,
    RoundTrip<PushNotificationMsg>,
    RoundTrip<VersionUpdate>,
    RoundTrip<UpdateLoginInfoModel>,
    RoundTrip<NicknameDataModel>,
    RoundTrip<ChangePasswordModel>,
    RoundTrip<SignUpVerificationDataModel>,
    RoundTrip<UploadMediaModel>,
    RoundTrip<UpdateProfilePicNameData>,
    RoundTrip<CountryData>,
    RoundTrip<ContactInfoModel>,
    RoundTrip<MessageNotification>,
    RoundTrip<std::vector<CountryInfo>>,
    RoundTrip<FacebookFriendsInfo>,
    RoundTrip<std::vector<BetDataModel>>,
    RoundTrip<ChallengePlayerDataModel>,
    RoundTrip<LeagueInfoDataModel>,
    RoundTrip<RulesDataModel>,
    RoundTrip<RoomProperties>,
    RoundTrip<CurrentRoomData>,
    RoundTrip<TeamUpData>,
    RoundTrip<LeaguePlayersListData>,
    RoundTrip<std::vector<Playerdata>>,
    RoundTrip<std::vector<PlayerdataOffline>>,
    RoundTrip<rec::ModelSocialProfile::TurnModel>,
    RoundTrip<DiceNumberModel>,
    RoundTrip<PinMoveDoneModel>,
    RoundTrip<std::vector<UpdatedPlayerPosition>>,
    RoundTrip<std::vector<WinnerModel>>,
    RoundTrip<GameInfoDataModel>,
    RoundTrip<PinToMove>,
    RoundTrip<PlayerBiteData>,
    RoundTrip<TextChatSendModel>,
    RoundTrip<EmojiSendModel>,
    RoundTrip<LeaderBoardDataModel>,
    RoundTrip<std::vector<OffersDataModel>>,
    RoundTrip<OfferDetailModel>,
    RoundTrip<std::vector<NoticeDataModel>>,
    RoundTrip<std::vector<NotificationDataModel>>,
    RoundTrip<FreindListResponseData>,
    RoundTrip<BuddyListResponseData>,
    RoundTrip<PlayerDetailsGamePlay>,
    RoundTrip<WalletInfoModel>,
    RoundTrip<std::vector<HistoryDataModel>>,
    RoundTrip<UpdateGoldData>,
    RoundTrip<GiftCostModel>,
    RoundTrip<WithdrawalResponseData>,
    RoundTrip<WithdrawalResponseModelData>,
    RoundTrip<std::vector<LedgerDataModel>>,
    RoundTrip<std::vector<ShopDataModel>>,
    RoundTrip<std::vector<GoldInAppPurchaseData>>,
    RoundTrip<InAppPurchaseData>,
    RoundTrip<Root>,
    RoundTrip<ReferalStatus>,
    RoundTrip<VideoBonusGoldData>,
    RoundTrip<ReedemVideoBonusData>,
};
constexpr std::size_t kReaderCount = std::size(kReaders);

// The wire texts: numbers, booleans, amounts and stamps; what parses must print back to a text
// that parses to the same value.
void Values(std::string_view text) {
    (void)rec::ParseBoolText(text);
    (void)rec::ParseInt32(text);
    if (auto n = rec::ParseInt64(text)) {
        if (rec::ParseInt64(std::to_string(*n)) != n) Fail("whole number does not read back", text);
    }
    if (auto d = rec::ParseDouble(text)) {
        const std::string shown = rec::NumberText(*d);
        if (rec::ParseDouble(shown) != d) Fail("number text does not read back", shown);
        (void)rec::FormatAmount(*d);
    }
    if (auto d = rec::Decimal::Parse(text)) {
        const std::string shown = d->ToString();
        if (rec::Decimal::Parse(shown) != d) Fail("decimal does not read back", shown);
    }
    if (auto t = rec::DateTime::Parse(text)) {
        const std::string shown = t->ToString();
        if (rec::DateTime::Parse(shown) != t) Fail("date does not read back", shown);
        (void)t->Format("dd/MM/yyyy HH:mm:ss");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (pick < 0x80) {
        kReaders[pick % kReaderCount](text);
    } else if (pick < 0xC0) {
        // An event content under its code, as the client checks a broadcast before the board
        // sees it.
        if (text.empty()) return 0;
        const auto code = static_cast<std::uint8_t>(text[0]);
        (void)korvani::online::wire::CheckBroadcast(code, std::string(text.substr(1)),
                                                    [](const std::string&) { return true; });
    } else {
        Values(text);
    }
    return 0;
}
