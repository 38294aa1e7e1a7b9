// The plain HTTP side: start-up documents, the history and notices, the picture upload and the
// pictures, the payment-intent link and the sandbox payment page with its signed callback.
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "api/backend_impl.h"
#include "api/html_text.h"
#include "api/picture.h"
#include "common/log_text.h"

namespace korvani::api {

namespace {

HttpAnswer JsonAnswer(int status, const json& body) {
    return {status, "application/json", ReplyJson(body)};
}

// The outcome and the text are each sent under two names, with success as a string and status as a
// boolean, so a client reading either pair finds its answer.
HttpAnswer Error(int status, const std::string& message) {
    return JsonAnswer(
        status, {{"success", "false"}, {"status", false}, {"message", message}, {"Msg", message}});
}

// The title is escaped here, but body_html goes in as it stands: a caller must escape any outside
// text in it first, as PaymentPage does with the refusal.
HttpAnswer Page(int status, const std::string& title, const std::string& body_html) {
    return {status, "text/html; charset=utf-8",
            "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
            "content=\"width=device-width\"><title>" +
                HtmlEscape(title) +
                "</title></head><body style=\"font-family:sans-serif;text-align:center\"><h2>" +
                HtmlEscape(title) + "</h2>" + body_html + "</body></html>"};
}

// Our own stored picture names: 32 hex digits and an extension. Anything else is never a path.
bool IsStoredPictureName(const std::string& name) {
    // The length test comes first because the loop and the compare below rely on 32 + 4 characters
    // being there. With just lower-case hex digits allowed before the extension, no slash or dot
    // can lead out of the upload directory.
    if (name.size() != 36) return false;
    for (int i = 0; i < 32; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
            std::isupper(static_cast<unsigned char>(name[i])))
            return false;
    return name.compare(32, 4, ".jpg") == 0 || name.compare(32, 4, ".png") == 0;
}

// Returns a reference, so the shared empty text must be static to outlive the call, and a found
// value lives no longer than the map. Callers cannot tell a missing field from an empty one.
const std::string& Q(const std::map<std::string, std::string>& m, const std::string& k) {
    static const std::string empty;
    auto it = m.find(k);
    return it == m.end() ? empty : it->second;
}

}  // namespace

// Passes JSON answers through ShapeReply for their path; pages and pictures have another content
// type and leave unchanged. A body that does not parse is also sent as it is. The catch is needed
// here because the one in HttpUnshaped no longer covers this step.
HttpAnswer Backend::Http(const HttpRequest& r) {
    HttpAnswer a = HttpUnshaped(r);
    if (a.content_type == "application/json") {
        try {
            json body = json::parse(a.body, nullptr, false);
            if (!body.is_discarded()) a.body = ReplyJson(ShapeReply(r.path, body));
        } catch (const std::exception& e) {
            spdlog::error("http {} reply could not be written: {}", r.path, e.what());
            return Error(500, kMsgServerBusy);
        }
    }
    return a;
}

// Public routes are matched first, then the paths that need a token. An unknown path gets 404
// before the token is looked at, while a listed path with the wrong method passes the token check
// and ends at the 405.
HttpAnswer Backend::HttpUnshaped(const HttpRequest& r) {
    try {
        const std::string& path = r.path;
        if (r.method == "GET" && path == "api/Activemaintenance") {
            // The setting holds JSON text. If it does not parse or is not an array, the answer is
            // an empty list and "No maintenance" instead of an error.
            json list = json::parse(impl_->Setting("maintenance", "[]"), nullptr, false);
            if (!list.is_array()) list = json::array();
            return JsonAnswer(200, {{"success", "true"},
                                    {"message", list.empty() ? "No maintenance" : "Maintenance"},
                                    {"data", list}});
        }
        if (r.method == "GET" && path == "api/appversion") {
            // The stored text must parse as one JSON number: "1.10" is sent as 1.1, and "1.2.3"
            // does not parse, so 1.0 is sent.
            auto version = [&](const char* name) {
                const std::string v = impl_->Setting(name, "1.0");
                json j = json::parse(v, nullptr, false);
                return j.is_number() ? j : json(1.0);
            };
            return JsonAnswer(
                200, {{"success", "true"},
                      {"message", "Success"},
                      {"data",
                       {{"appVersion", version("app_version")},
                        {"appVersionIOS", version("app_version_ios")},
                        {"androidLink", impl_->Setting("android_link")},
                        {"iosLink", impl_->Setting("ios_link")}}},
                      {"isPaymentActive", impl_->Setting("payment_active", "true") == "true"}});
        }
        if (r.method == "GET" && path == "api/contactdetail") {
            json c = impl_->Content("contact");
            return JsonAnswer(200, c.is_object() ? c : json::object());
        }
        // 16 is the length of "uploads/profile/", so ServePicture gets the bare file name.
        if (r.method == "GET" && path.rfind("uploads/profile/", 0) == 0)
            return impl_->ServePicture(path.substr(16));
        if (r.method == "GET" && path == "pay/shop") return impl_->PaymentPage(r);
        if (r.method == "POST" && path == "pay/callback") return impl_->PaymentCallback(r);
        if (r.method == "GET" && path == "api/dicestats")
            return JsonAnswer(200, {{"success", true}, {"data", impl_->DiceStats()}});

        // A path that needs a token must stand both here and in the dispatch below; one added just
        // below would be answered with 404.
        const bool authed = path == "api/userledger" || path == "api/getgamenoticelist" ||
                            path == "api/upiintantinfo" || path == "api/UploadProfilePic" ||
                            path == "api/dicerecord";
        if (!authed) return Error(404, "Not found");
        auto user = impl_->VerifyToken(r.bearer);
        if (!user) return Error(401, "Please login again");
        // The user named in the query or form must be the one the token belongs to.
        for (const auto* fields : {&r.query, &r.form})
            for (const char* name : {"UserId", "userid", "userId"}) {
                // The field names are case-sensitive keys, hence the three spellings. A request
                // that names no user passes, and the handlers then work with the token's user.
                const std::string& v = Q(*fields, name);
                if (!v.empty() && v != *user) return Error(403, kMsgNotYours);
            }
        if (r.method == "GET" && path == "api/userledger") return impl_->LedgerList(r, *user);
        if (r.method == "GET" && path == "api/getgamenoticelist") return impl_->NoticeList(*user);
        if (r.method == "GET" && path == "api/upiintantinfo") {
            // UpiIntent takes its user from the query, so the token's user is written there, even
            // when the request left it out. The copy is needed because r is const.
            HttpRequest copy = r;
            copy.query["userid"] = *user;
            return impl_->UpiIntent(copy);
        }
        if (r.method == "POST" && path == "api/UploadProfilePic") return impl_->Upload(r, *user);
        if (r.method == "GET" && path == "api/dicerecord") {
            auto record = impl_->DiceRecordFor(*user, Q(r.query, "MatchId"));
            if (!record) return Error(404, "No record of this match is yours");
            return JsonAnswer(200, *record);
        }
        return Error(405, "Method not allowed");
    } catch (const std::exception& e) {
        spdlog::error("http {} failed: {}", logtext::LogText(r.path), logtext::LogText(e.what()));
        return Error(500, kMsgServerBusy);
    }
}

HttpAnswer Backend::Impl::ServePicture(const std::string& name) {
    // This check must stay ahead of the path being built, since the name comes straight from the
    // request.
    if (!IsStoredPictureName(name)) return Error(404, "Not found");
    std::ifstream in(b.config_.upload_dir / name, std::ios::binary);
    if (!in) return Error(404, "Not found");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The content type rests on the extension, which Upload chose from the format it wrote.
    return {200, name.ends_with(".png") ? "image/png" : "image/jpeg", bytes};
}

// Without an Image, the name must be one of the offered avatars; with one, the picture is decoded,
// encoded anew and stored as a file. Both ways end in the same update of the user's photo, and a
// replaced picture file is removed after that.
HttpAnswer Backend::Impl::Upload(const HttpRequest& r, const std::string& user_id) {
    const std::string& image = Q(r.form, "Image");
    const std::string avatar = Trim(Q(r.form, "AvtarName"));
    auto fail = [&](int status, const std::string& msg) {
        return JsonAnswer(status,
                          {{"Msg", msg}, {"status", false}, {"userId", user_id}, {"picUrl", ""}});
    };
    std::string pic;
    if (image.empty()) {
        bool known = false;
        // The test for an empty name matters: an avatar entry without imageUrl reads as "", which
        // would otherwise match a request that sent neither field.
        for (const auto& a : Content("avatars"))
            if (a.is_object() && a.value("imageUrl", "") == avatar && !avatar.empty()) known = true;
        if (!known) return fail(400, "Unknown avatar");
        pic = avatar;
    } else {
        // Base64 uses four characters for three bytes, and the 16 leave room for padding and a few
        // line breaks: a limit of 3,000 bytes lets 4,016 characters through. This rough test
        // spares decoding a huge text; the exact one follows on the decoded size.
        if (image.size() > b.config_.upload_bytes_max * 4 / 3 + 16)
            return fail(413, "The picture is larger than 2 MB");
        // Decoded data is shorter than its Base64 text, so a buffer of the text's length is large
        // enough; it is cut to the real size afterwards.
        std::string bytes(image.size(), '\0');
        std::size_t size = 0;
        // Spaces and line breaks are skipped. With no end pointer given, libsodium reports failure
        // if it stops before the end of the text, so trailing rubbish is refused too.
        if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                              image.data(), image.size(), " \r\n", &size, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0)
            return fail(400, "The picture is not valid Base64");
        bytes.resize(size);
        if (bytes.size() > b.config_.upload_bytes_max)
            return fail(413, "The picture is larger than 2 MB");
        // Only the decoded pixels are kept, written anew under a name of our choosing.
        const CleanPicture clean = Reencode(bytes);
        if (!clean.ok) return fail(415, clean.error);
        pic = NewId(16) + (clean.format == PictureFormat::Png ? ".png" : ".jpg");
        const auto target = b.config_.upload_dir / pic;
        // The bytes go to a temporary name first, so the final name does not appear while the file
        // is half written. A name ending in ".part" fails IsStoredPictureName and is not served.
        const auto temp = b.config_.upload_dir / (pic + ".part");
        {
            // The inner block closes the stream before the rename.
            std::ofstream out(temp, std::ios::binary);
            out.write(clean.bytes.data(), static_cast<std::streamsize>(clean.bytes.size()));
            if (!out) return fail(500, kMsgServerBusy);
        }
        std::error_code ec;
        // The error_code form does not throw, so a failed rename gets this method's own answer
        // with Msg and picUrl.
        std::filesystem::rename(temp, target, ec);
        if (ec) return fail(500, kMsgServerBusy);
    }
    std::string old;
    b.db_.Write([&](soci::session& sql) {
        // The old name is read before the update overwrites it; it is needed below to find the
        // replaced file.
        sql << "SELECT photo FROM users WHERE user_id = :u", soci::use(user_id), soci::into(old);
        sql << "UPDATE users SET photo = :p WHERE user_id = :u", soci::use(pic), soci::use(user_id);
        return true;
    });
    // An old value that is not a stored picture name, such as an avatar's address, is left alone.
    // A failed removal is ignored and the reply still reports success.
    if (IsStoredPictureName(old) && old != pic) {
        std::error_code ec;
        std::filesystem::remove(b.config_.upload_dir / old, ec);
    }
    return JsonAnswer(200, {{"Msg", "Profile picture updated"},
                            {"status", true},
                            {"userId", user_id},
                            {"picUrl", pic}});
}

// Uses the JSON text of the id: the number 3 gives "plan-3", the string "3" gives plan-"3" with
// its quotes, and a plan without PlanId gives "plan-0".
std::string Backend::Impl::PlanItemId(const json& plan) {
    return "plan-" + plan.value("PlanId", json(0)).dump();
}

// Searches the shop before the plans, so a shop entry wins if both have the id. The first match
// decides: if its price is unusable, the search ends with nothing. A plan without IsActive counts
// as active.
std::optional<Backend::Impl::SaleItem> Backend::Impl::FindSaleItem(const std::string& item_id) {
    if (item_id.empty()) return std::nullopt;
    // Coins and cost must both be numbers that convert to more than zero; otherwise the item
    // counts as not on sale, so no order can be opened for a free or negative amount.
    auto priced = [](const json& coins, const json& cost, bool upi) -> std::optional<SaleItem> {
        const auto c = coins.is_number() ? FromDouble(coins.get<double>()) : std::nullopt;
        const auto k = cost.is_number() ? FromDouble(cost.get<double>()) : std::nullopt;
        if (!c || !k || *c <= 0 || *k <= 0) return std::nullopt;
        return SaleItem{*c, *k, upi};
    };
    for (const auto& i : Content("shop"))
        if (i.is_object() && i.value("Id", "") == item_id)
            return priced(i.value("Coins", json()), i.value("Cost", json()), true);
    // A gold plan is priced in the plan's own currency, which the payment page takes and a UPI
    // link (rupees) does not.
    for (const auto& p : Content("plans"))
        if (p.is_object() && p.value("IsActive", true) && PlanItemId(p) == item_id)
            return priced(p.value("Coins", json()), p.value("PlanPrice", json()), false);
    return std::nullopt;
}

// Expects the caller to have put the signed-in user into the query, as HttpUnshaped does. The
// order is opened before the link is built, so the link's id belongs to a pending payment.
HttpAnswer Backend::Impl::UpiIntent(const HttpRequest& r) {
    const std::string& user = Q(r.query, "userid");
    const std::string& item_id = Q(r.query, "id");
    const auto item = FindSaleItem(item_id);
    if (!item || !item->upi)
        return JsonAnswer(
            404, {{"success", false}, {"message", "Unknown item"}, {"data", json::object()}});
    const std::string upi = Setting("upi_payee");
    if (upi.empty())
        return JsonAnswer(503, {{"success", false},
                                {"message", "UPI payments are not available"},
                                {"data", json::object()}});
    const std::string id = NewId(12);
    const long long coins = item->coins;
    const long long cost = item->cost;
    // Stands for the case that the write fails before OpenOrder can give a reason; OpenOrder
    // replaces it just for the hourly limit.
    std::string refusal = kMsgServerBusy;
    bool opened = false;
    b.db_.Write([&](soci::session& sql) {
        opened = OpenOrder(sql, id, user, item_id, coins, cost, Now(), refusal);
        return opened;
    });
    if (!opened)
        return JsonAnswer(429,
                          {{"success", false}, {"message", refusal}, {"data", json::object()}});
    // tr carries the payment_id of the row just opened, which ties the transfer to that order. The
    // amount is the server's cost, not a figure from the request.
    const std::string intent =
        "upi://pay?pa=" + upi + "&pn=Korvani&am=" + FormatAmount(cost) + "&tr=" + id + "&cu=INR";
    return JsonAnswer(200, {{"success", true},
                            {"message", "Success"},
                            {"data",
                             {{"payment_method", "upi"},
                              {"channel", "link"},
                              {"action", "custom"},
                              {"cf_payment_id", 0},
                              {"data",
                               {{"payload",
                                 {{"intentUrl", intent},
                                  {"bhim", ""},
                                  {"gpay", ""},
                                  {"paytm", ""},
                                  {"phonepe", ""},
                                  {"web", ""}}}}}}}});
}

// The ticket is the expiry time, a dot and a signature over user, item and expiry. With now at
// 1,000,000 and a lifetime of 600,000 ms it begins with "1600000.". The expiry is readable, but
// changing it breaks the signature.
std::string Backend::Impl::ShopTicket(const std::string& user_id, const std::string& item_id,
                                      std::int64_t now_ms) {
    const std::string expiry = std::to_string(now_ms + b.config_.shop_ticket_ttl_ms);
    return expiry + "." +
           SignHex(b.config_.payment_secret, "shop:" + user_id + ":" + item_id + ":" + expiry);
}

// Builds the signature again from the user and item of the request and the expiry in the ticket,
// so a ticket for another player or pack does not match. The signed text must stay the same as in
// ShopTicket.
bool Backend::Impl::ShopTicketValid(const std::string& ticket, const std::string& user_id,
                                    const std::string& item_id, std::int64_t now_ms) {
    const auto dot = ticket.find('.');
    // At most 15 characters may stand before the dot, so the digits fit a long long and stoll
    // below cannot overflow.
    if (dot == std::string::npos || dot > 15) return false;
    const std::string expiry = ticket.substr(0, dot);
    // A ticket whose expiry equals the current time is already refused.
    if (!IsDigits(expiry) || std::stoll(expiry) <= now_ms) return false;
    return ConstantTimeEqual(
        ticket.substr(dot + 1),
        SignHex(b.config_.payment_secret, "shop:" + user_id + ":" + item_id + ":" + expiry));
}

// Works on the caller's session, so the count and the insert belong to the same Write. It sets
// refusal just when it returns false.
bool Backend::Impl::OpenOrder(soci::session& sql, const std::string& payment_id,
                              const std::string& user_id, const std::string& item_id,
                              long long coins, long long cost, std::int64_t now_ms,
                              std::string& refusal) {
    int recent = 0;
    const long long hour_ago = now_ms - 3600 * 1000;
    // There is no filter on state, so cancelled and unfinished payments count as well. One made
    // exactly an hour ago no longer does.
    sql << "SELECT COUNT(*) FROM payments WHERE user_id = :u AND created_ms > :t",
        soci::use(user_id), soci::use(hour_ago), soci::into(recent);
    // With a maximum of 5, four recent orders let a fifth through, and five refuse the next.
    if (recent >= b.config_.orders_per_hour_max) {
        refusal = "Too many payments started, please try again later";
        return false;
    }
    const long long now = now_ms;
    // Coins and cost are copied into the row, so a later price change in the content leaves an
    // opened order as it was.
    sql << "INSERT INTO payments (payment_id, user_id, item_id, coins, cost, state, created_ms) "
           "VALUES (:p, :u, :i, :c, :k, 'pending', :t)",
        soci::use(payment_id), soci::use(user_id), soci::use(item_id), soci::use(coins),
        soci::use(cost), soci::use(now);
    return true;
}

// Checks the payment service, the item, the ticket and the session in turn, and writes nothing
// until all have passed. Each successful load opens a new pending order, so reloading the page
// counts towards the hourly limit.
HttpAnswer Backend::Impl::PaymentPage(const HttpRequest& r) {
    if (!payments)
        return Page(503, "Payments unavailable",
                    "<p>Card payments are not available on this server.</p>");
    const std::string& item_id = Q(r.query, "item");
    const std::string& user = Q(r.query, "userid");
    const auto item = FindSaleItem(item_id);
    if (!item) return Page(404, "Unknown item", "<p>This pack is not on sale.</p>");
    const long long now = Now();
    // Only the signed-in player the shop link was made for may open an order, and only while
    // that player still has a session: an address with a made-up user id opens nothing.
    if (!ShopTicketValid(Q(r.query, "ticket"), user, item_id, now))
        return Page(403, "Payment link expired",
                    "<p>Please open the shop from the game again.</p>");
    // Starts at zero so that a failed read counts as not signed in. The ticket alone is not
    // enough, because it stays valid after its player's session is revoked.
    int signed_in = 0;
    b.db_.Read([&](soci::session& sql) {
        sql << "SELECT COUNT(*) FROM sessions s JOIN users u ON u.user_id = s.user_id WHERE "
               "s.user_id = :u AND s.revoked = 0 AND s.expires_ms > :n AND u.is_active = 1",
            soci::use(user), soci::use(now), soci::into(signed_in);
    });
    if (!signed_in)
        return Page(403, "Please sign in", "<p>Please open the shop from the game again.</p>");
    // The price and the coins are the server's, whatever the address says.
    const PaymentOrder order{NewId(12), user, item_id, item->coins, item->cost};
    std::string refusal = kMsgServerBusy;
    bool opened = false;
    b.db_.Write([&](soci::session& sql) {
        opened =
            OpenOrder(sql, order.payment_id, user, item_id, order.coins, order.cost, now, refusal);
        return opened;
    });
    if (!opened) return Page(429, "Payment not started", "<p>" + HtmlEscape(refusal) + "</p>");
    // Page does not escape its body, so the provider has to escape any outside text in its own
    // HTML.
    return Page(200, "Korvani payment", payments->provider().CheckoutHtml(order));
}

// Settle decides about the payment; the rest just turns its result into a status and a page.
HttpAnswer Backend::Impl::PaymentCallback(const HttpRequest& r) {
    if (!payments) return Page(404, "Payment failed", "<p>Unknown payment.</p>");
    const SettleResult result = payments->Settle(r.form, Now(), NewId());
    int status = 200;
    // There is no default case, so a value added to SettleResult without a case of its own would
    // keep the initial 200 and be shown as a success.
    switch (result) {
        case SettleResult::Credited:
        case SettleResult::Cancelled:
        // A repeated callback gets the same 200 as the first, so a sender that tries again after
        // an error status has no reason to go on.
        case SettleResult::Replayed:
            status = 200;
            break;
        case SettleResult::Forged:
            status = 403;
            break;
        case SettleResult::Unknown:
            status = 404;
            break;
        case SettleResult::Mismatch:
            status = 409;
            break;
        case SettleResult::Failed:
            status = 500;
            break;
    }
    return Page(status, status == 200 ? "Korvani payment" : "Payment failed",
                "<p>" + HtmlEscape(SettleMessage(result)) +
                    "</p><p>You can close this page and return to the game.</p>");
}

}  // namespace korvani::api
