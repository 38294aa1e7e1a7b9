// Wallet calls: balances, payout details, withdrawals, gifts, shop and plans, the referral bonus.
// Every amount comes from the server's own lists or is checked against them.
#include <spdlog/spdlog.h>

#include "api/backend_impl.h"
#include "common/log_text.h"

namespace korvani::api {

namespace {

// "CurrentGold" and "Gold" carry the same total, so a client that reads either key sees one
// figure; the three purses beside them are its breakdown.
json BalancesJson(const std::string& user_id, const Balances& b) {
    return {{"UserId", user_id},
            {"CurrentGold", ToDouble(b.Total())},
            {"WinningBal", ToDouble(b.winnings)},
            {"BonusBal", ToDouble(b.bonus)},
            {"DepositBal", ToDouble(b.deposit)},
            {"Gold", ToDouble(b.Total())}};
}

// A gift's idempotency key as a client may choose it (the room's "SendGift" takes the same set).
bool GiftKeyText(const std::string& key) {
    // An empty key passes this check, so the caller has to treat "no key" as a case of its own.
    if (key.size() > 64) return false;
    // The ranges are compared by hand rather than with std::isalnum: the result does not depend on
    // the locale, and a byte outside ASCII simply fails instead of being passed on as a negative
    // value.
    for (char c : key)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-' || c == ':'))
            return false;
    return true;
}

}  // namespace

// The percent is scaled like an amount, so 2.5% arrives as 250 when a unit has 100 minor units.
// For 123.45: 12345 × 250 = 3086250, plus 5000 is 3091250, divided by 10000 gives 309, a fee of
// 3.09. The withdrawal code calls it only with an amount that PositiveAmount has accepted.
Minor WithdrawalFee(Minor amount, Minor fee_percent_minor) {
    // amount × percent / 100 in hundredths, rounded half away from zero, as the wallet shows it.
    const Minor scaled = amount * fee_percent_minor;
    // The 100 undoes the percent and kMinorPerUnit undoes the scale of the setting, which leaves
    // the result in the minor units of the amount.
    const Minor divisor = 100 * kMinorPerUnit;
    return (scaled + divisor / 2) / divisor;
}

// Fills the route table with a handler, an access level and a list of parameter names for each
// call. The local helpers `withdraw` and `page_url` are captured by copy, because the handlers run
// long after this function has returned and its locals are gone.
void Backend::Impl::RegisterWallet() {
    routes["userwalletbalance"] = {
        [this](CallContext& ctx) -> Reply {
            Balances bal;
            b.db_.Read([&](soci::session& sql) { bal = b.ledger_.Read(sql, ctx.user_id); });
            // This is the percentage itself, not a charge: a setting of 250 is shown as 2.5. The
            // charge for a given request is worked out by WithdrawalFee when that request is made.
            const Minor fee = SettingMinor("withdrawal_fee_percent", 0);
            return Ok("Success", {{"WinningBal", ToDouble(bal.winnings)},
                                  {"BonusBal", ToDouble(bal.bonus)},
                                  {"DepositBal", ToDouble(bal.deposit)},
                                  {"Gold", ToDouble(bal.Total())},
                                  {"MinWithdrawal",
                                   ToDouble(SettingMinor("min_withdrawal", 100 * kMinorPerUnit))},
                                  {"Fee", static_cast<float>(ToDouble(fee))}});
        },
        Access::Player,
        {}};

    // All three columns change in one UPDATE, so a stored account is never a mix of old and new
    // parts. A withdrawal copies these details into its own row, so saving new ones here does not
    // redirect a request that is already waiting.
    routes["setbankdetail"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string holder = Trim(ctx.P("AcHolderName"));
            const std::string number = Trim(ctx.P("AcNumber"));
            std::string ifsc = Trim(ctx.P("IFSC"));
            // The code is raised to upper case before it is checked, so the check, the stored
            // value and the answer all see the same spelling. The cast to unsigned char is needed
            // because std::toupper is undefined for negative values.
            for (auto& c : ifsc)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (holder.empty() || number.empty() || ifsc.empty())
                return Fail("All fields are required!");
            if (!ValidName(holder, 2, 60)) return Fail("Invalid account holder name");
            // The number stays text from the request to the column binding, which keeps leading
            // zeros; 6 and 20 digits are both still accepted.
            if (!IsDigits(number) || number.size() < 6 || number.size() > 20)
                return Fail("Invalid account number");
            if (!ValidIfsc(ifsc)) return Fail("Invalid IFSC Code!");
            // Write may run this callback again after a transient database error, so it has to be
            // repeatable; setting the same values twice is. Returning true asks for a commit,
            // false for a rollback.
            b.db_.Write([&](soci::session& sql) {
                sql << "UPDATE users SET ac_holder = :h, ac_number = :n, ifsc = :i WHERE user_id = "
                       ":u",
                    soci::use(holder), soci::use(number), soci::use(ifsc), soci::use(ctx.user_id);
                return true;
            });
            // The answer echoes the trimmed and upper-cased values rather than the raw input, so
            // the client can show the form that was put into the UPDATE.
            return Ok("Bank details saved", {{"UserId", ctx.user_id},
                                             {"AcHolderName", holder},
                                             {"AcNumber", number},
                                             {"IFSC", ifsc}});
        },
        Access::Player,
        {}};

    routes["setpaytmdetail"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string holder = Trim(ctx.P("PaytmHolderName"));
            const std::string number = Trim(ctx.P("PaytmNo"));
            if (holder.empty() || number.empty()) return Fail("All fields are required!");
            if (!ValidName(holder, 2, 60)) return Fail("Invalid Paytm holder name");
            // Exactly ten digits: a country prefix or a plus sign is refused, not stripped.
            if (!IsDigits(number) || number.size() != 10) return Fail("Invalid Paytm number");
            b.db_.Write([&](soci::session& sql) {
                sql << "UPDATE users SET paytm_holder = :h, paytm_number = :n WHERE user_id = :u",
                    soci::use(holder), soci::use(number), soci::use(ctx.user_id);
                return true;
            });
            return Ok("Paytm details saved");
        },
        Access::Player,
        {}};

    routes["setupiid"] = {[this](CallContext& ctx) -> Reply {
                              const std::string upi = Trim(ctx.P("UPIId"));
                              if (upi.empty()) return Fail("Please enter UPI Id");
                              if (!ValidUpi(upi)) return Fail("Please enter a valid UPI Id");
                              b.db_.Write([&](soci::session& sql) {
                                  sql << "UPDATE users SET upi_id = :v WHERE user_id = :u",
                                      soci::use(upi), soci::use(ctx.user_id);
                                  return true;
                              });
                              return Ok("UPI Id saved");
                          },
                          Access::Player,
                          {}};

    // Both withdrawal calls move the amount from winnings to the pending account; the operator
    // pays it out (approve) or returns it (reject).
    auto withdraw = [this](CallContext& ctx, const std::string& call,
                           const std::string& amount_text, const std::string& method,
                           std::string& error, Balances& after) -> bool {
        // PositiveAmount writes the reason into `error` itself, so an empty result needs no
        // message here.
        auto amount = PositiveAmount(amount_text, error);
        if (!amount) return false;
        const Minor min = SettingMinor("min_withdrawal", 100 * kMinorPerUnit);
        // The comparison is strict, so a request for exactly the minimum goes through.
        if (*amount < min) {
            error = "Require minimum amount!";
            return false;
        }
        // The fee is only recorded with the request; the full amount leaves the winnings now, and
        // DecideWithdrawal splits it later. At 2%, a request for 100.00 takes 100.00 from the
        // player and notes a fee of 2.00.
        const Minor fee = WithdrawalFee(*amount, SettingMinor("withdrawal_fee_percent", 0));
        // Built outside the callback, so that a rerun of the callback presents the same key to the
        // ledger.
        const std::string idem = IdemKey(ctx, call);
        // Write reports ok for a callback that returned false, since a rollback on request is no
        // database error. `done` is what tells a successful request, or a recognised repeat, from
        // a refusal.
        bool done = false;
        const auto status = b.db_.Write([&](soci::session& sql) {
            auto u = LoadUser(sql, "user_id", ctx.user_id);
            if (!u) return false;
            // A text copy of the payout details as they are at this moment. It is stored in the
            // withdrawal row and is what the operator's list shows.
            std::string details;
            if (method == "BANK") {
                if (u->ac_number.empty() || u->ifsc.empty()) {
                    error = "Need to add Bank Detail!";
                    return false;
                }
                details = u->ac_holder + " / " + u->ac_number + " / " + u->ifsc;
            } else if (method == "UPI") {
                if (u->upi_id.empty()) {
                    error = "Please enter UPI Id";
                    return false;
                }
                details = u->upi_id;
            } else if (method == "PAYTM") {
                if (u->paytm_number.empty()) {
                    error = "Need to add Paytm Detail!";
                    return false;
                }
                details = u->paytm_holder + " / " + u->paytm_number;
            } else {
                details = method;
            }
            // The balances are locked before the checks below. With the checks first, two requests
            // of one player could both find nothing pending and both go on to post.
            const Balances bal = b.ledger_.LockBalances(sql, {ctx.user_id})[ctx.user_id];
            // A repeat of a request that already went through is answered as a success with the
            // current balances, and returns false because there is nothing to write. This must
            // come before the pending check: otherwise the repeat would find the row of its own
            // first try and be refused.
            if (b.ledger_.TxnExists(sql, idem)) {
                after = bal;
                done = true;
                return false;
            }
            // One request waits for the operator at a time: the wallet shows one pending
            // amount, and a second request cannot race the first past the balance check.
            int pending = 0;
            sql << "SELECT COUNT(*) FROM withdrawals WHERE user_id = :u AND state = 'pending'",
                soci::use(ctx.user_id), soci::into(pending);
            if (pending > 0) {
                error = kMsgWithdrawalPending;
                return false;
            }
            // Only the winnings count, whatever lies in the bonus and deposit purses. Asking for
            // all of the winnings is allowed.
            if (bal.winnings < *amount) {
                error = "Insufficient balance to withdrawal!";
                return false;
            }
            // The two entries cancel out: what leaves the player's winnings is held on the house's
            // withdrawal account until the operator decides.
            Posting p{idem,
                      "withdrawal",
                      ctx.user_id,
                      "Withdrawal requested",
                      TransKind::Withdrawal,
                      {{AccountId(ctx.user_id, Purse::Winnings), -*amount},
                       {kHouseWithdrawals, *amount}}};
            // Every result but Done ends in a rollback, so no withdrawal row can exist without the
            // posting that funds it.
            if (b.ledger_.Post(sql, p, ctx.now_ms, NewId()) != PostResult::Done) {
                error = "Insufficient balance to withdrawal!";
                return false;
            }
            const std::string id = NewId(8);
            // SOCI binds to variables by reference, so the values need names and a type it can
            // bind for as long as the statement runs.
            const long long a = *amount, f = fee, now = ctx.now_ms;
            // The fee is fixed in the row, so a later change of the percentage does not touch a
            // waiting request. A decided_ms of 0 stands until the decision sets the time.
            sql << "INSERT INTO withdrawals (withdrawal_id, user_id, amount, fee, method, details, "
                   "state, created_ms, decided_ms) VALUES (:i, :u, :a, :f, :m, :d, 'pending', :c, "
                   "0)",
                soci::use(id), soci::use(ctx.user_id), soci::use(a), soci::use(f),
                soci::use(method), soci::use(details), soci::use(now);
            // Worked out from the locked balances instead of being read again, as only the
            // winnings moved: 500.00 less a request of 200.00 is answered as 300.00.
            after = bal;
            after.winnings -= *amount;
            done = true;
            spdlog::info("withdrawal {} requested by {}: {}", id, logtext::LogText(ctx.user_id),
                         FormatAmount(*amount));
            return true;
        });
        // A failed transaction overrides any text the callback left behind, because an earlier
        // attempt may have set a refusal that no longer says why the call failed.
        if (!status.ok) error = kMsgServerBusy;
        return status.ok && done;
    };

    routes["withdrawalrequest"] = {
        [withdraw](CallContext& ctx) -> Reply {
            // Here the method has to match in upper case exactly; "goldwithdrawalrequest" is the
            // call that accepts other spellings.
            const std::string method = ctx.P("Method");
            if (method != "BANK" && method != "UPI" && method != "PAYTM")
                return Fail("Select Payment Method");
            const std::string paytm = ctx.P("IsPaytmAc");
            if (!paytm.empty() && paytm != "True" && paytm != "False")
                return Fail("Invalid IsPaytmAc");
            std::string error;
            Balances after;
            if (!withdraw(ctx, "withdrawalrequest", ctx.P("Amount"), method, error, after))
                return Fail(error);
            return Ok("Withdrawal request submitted", BalancesJson(ctx.user_id, after));
        },
        Access::Player,
        {}};

    // Static, so that the handler can use it without a capture and the pointer stays valid after
    // RegisterWallet returns.
    static constexpr const char* kMsgUnknownMethod =
        "Unknown payment method: choose Bank, UPI or Paytm";
    // The same withdrawal under other parameter names. It passes its own call name for the
    // idempotency key, accepts the method in any letter case ("upi" becomes "UPI"), and repeats
    // the message inside the data as "msg".
    routes["goldwithdrawalrequest"] = {
        [withdraw](CallContext& ctx) -> Reply {
            const std::string method = Trim(ctx.P("paymentMethod"));
            const std::string email = Trim(ctx.P("msg"));
            if (ctx.P("gold").empty()) return Fail("Enter Gold Amount");
            if (!ValidEmail(email)) return Fail("Enter Valid Email Id");
            if (method.empty() || method.size() > 32) return Fail("Select Payment Method");
            std::string error;
            Balances after;
            std::string m = method;
            for (auto& c : m)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // The operator pays out only to these; free text here would reach the payout list.
            if (m != "BANK" && m != "UPI" && m != "PAYTM")
                return Fail(kMsgUnknownMethod,
                            {{"userId", ctx.user_id}, {"msg", kMsgUnknownMethod}});
            // A refusal names no gold: the balances were not read on the way to it, and a
            // "0" there would be taken for the player's gold.
            if (!withdraw(ctx, "goldwithdrawalrequest", ctx.P("gold"), m, error, after))
                return Fail(error, {{"userId", ctx.user_id}, {"msg", error}});
            // "gold" is the total of all purses after the request, as formatted text, not just the
            // winnings that are left.
            const std::string msg = "Withdrawal request submitted";
            return Ok(
                msg,
                {{"userId", ctx.user_id}, {"gold", FormatAmount(after.Total())}, {"msg", msg}});
        },
        Access::Player,
        {}};

    routes["getemojicost"] = {[this](CallContext&) -> Reply {
                                  json costs = Content("gift_costs");
                                  // json::value throws on anything but an object, so missing or
                                  // malformed content is replaced by an empty object and both
                                  // prices read as 0.
                                  if (!costs.is_object()) costs = json::object();
                                  return Ok("Success",
                                            {{"ChatCost", costs.value("ChatCost", 0)},
                                             {"EmojiCost", costs.value("EmojiCost", 0)}});
                              },
                              Access::Player,
                              {}};

    // Checks the gift type and the price the client saw, settles on an idempotency key and hands
    // the gift to the internal "gift" call. No ledger posting is made in this handler.
    routes["sendemoji"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string type = ctx.P("GiftType");
            if (type != "Chat" && type != "Emoji") return Fail("Unknown gift type");
            json costs = Content("gift_costs");
            // The listed price is in whole units, so the comparison below multiplies it: a price
            // of 5 matches a "Cost" of 5, which ParseAmount turns into 500 at 100 minor units per
            // unit.
            const long long price =
                costs.is_object() ? costs.value(type == "Chat" ? "ChatCost" : "EmojiCost", 0LL) : 0;
            // "Cost" is optional and serves only to catch a client with an outdated price list. It
            // is not passed on with the gift, so a client cannot set the price through it.
            if (ctx.Has("Cost")) {
                auto cost = ParseAmount(Trim(ctx.P("Cost")));
                if (!cost || *cost != price * kMinorPerUnit)
                    return Fail("The gift price has changed, please try again");
            }
            std::string to = ctx.P("ToUserId");
            if (to.empty()) to = ctx.user_id;
            // One key per gift: the client's own ("GiftKey", so a call it resends after a lost
            // answer pays nothing more), else the relay's request id. The room's "SendGift"
            // presents it, finds the payment and shows the gift once.
            std::string key = Trim(ctx.P("GiftKey"));
            // Only a key chosen by the client goes through this check; a blank one falls through
            // to the generated keys.
            if (!key.empty() && !GiftKeyText(key)) return Fail("Invalid gift key");
            // The relay's request id is cut to 48, which with the four characters of "web:" makes
            // 52 and stays under the 64 that GiftKeyText allows. Without a request id the key is
            // new on each call, so a resend cannot be matched to the first try.
            if (key.empty())
                key = ctx.caller.request_id.empty()
                          ? NewId(16)
                          : "web:" + Utf8Prefix(ctx.caller.request_id, 48);
            json r = json::parse(InternalCall("gift", {{"FromUserId", ctx.user_id},
                                                       {"ToUserId", to},
                                                       {"GiftType", type},
                                                       {"RoomName", ctx.P("RoomName")},
                                                       {"IdempotencyKey", key}}));
            // An answer without "Ok" counts as a refusal.
            if (!r.value("Ok", false))
                return Fail(r.value("Message", "Insufficient Chips to send gift! Please buy chips"),
                            {{"UserId", ctx.user_id}, {"Gold", 0}, {"Status", false}});
            // The key goes back even when it was generated here, because the client needs it to
            // present the payment to the room.
            return Ok("Gift sent", {{"UserId", ctx.user_id},
                                    {"Gold", r["Gold"]},
                                    {"Status", true},
                                    {"Cost", r["Cost"]},
                                    {"GiftKey", key}});
        },
        Access::Player,
        {"ToUserId"}};

    // The client appends the player's id to a page address; the ticket lets the page open an
    // order for this player only.
    auto page_url = [this](const CallContext& ctx, const std::string& item_id) {
        // The address ends in an open "userid=" on purpose, so the parameter has to stay last. The
        // ticket is made from the player, the item and the current time, so each list answer
        // carries tickets of its own.
        return b.config_.public_base_url + "pay/shop?item=" + item_id +
               "&ticket=" + ShopTicket(ctx.user_id, item_id, ctx.now_ms) + "&userid=";
    };
    routes["getshopitem"] = {[this, page_url](CallContext& ctx) -> Reply {
                                 json items = json::array();
                                 for (const auto& item : Content("shop")) {
                                     if (!item.is_object()) continue;
                                     // A copy takes the added address, so the player's ticket is
                                     // never written into the shop content itself.
                                     json out = item;
                                     out["Url"] = page_url(ctx, item.value("Id", ""));
                                     items.push_back(out);
                                 }
                                 return Ok("Success", items);
                             },
                             Access::Player,
                             {}};

    // A plan is bought through the store (with its receipt, "planpurchasedetail") or on the
    // payment page at its `Url`, under its `ItemId`.
    routes["getplanlist"] = {[this, page_url](CallContext& ctx) -> Reply {
                                 json plans = json::array();
                                 for (const auto& plan : Content("plans")) {
                                     if (!plan.is_object()) continue;
                                     json out = plan;
                                     // The id and the address both come from PlanItemId, so the
                                     // item named in the list is the one the page is opened for.
                                     out["ItemId"] = PlanItemId(plan);
                                     out["Url"] = page_url(ctx, PlanItemId(plan));
                                     plans.push_back(out);
                                 }
                                 return Ok("Success", plans);
                             },
                             Access::Player,
                             {}};

    // The receipt is verified before the transaction starts, so a rerun of the database callback
    // does not repeat the verification. The amount credited comes from the plan list; the client
    // sends just the plan id and the receipt.
    routes["planpurchasedetail"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string plan_id = Trim(ctx.P("planId"));
            const std::string receipt = ctx.P("receipt");
            json plan;
            // dump() gives the JSON text of the id: the number 3 becomes 3 and matches "3", while
            // a string id would keep its quotes and not match. If two plans share an id, the later
            // one is taken.
            for (const auto& p : Content("plans"))
                if (p.is_object() && p.contains("PlanId") && p["PlanId"].dump() == plan_id)
                    plan = p;
            if (plan.is_null()) return Fail("Unknown plan");
            if (!b.env_.receipts) return Fail("In-app purchases are not available on this server");
            auto receipt_id = b.env_.receipts->Verify(plan.value("StoreKey", ""), receipt);
            if (!receipt_id) return Fail("The purchase could not be verified");
            // A plan whose coins are missing, zero or negative is refused here, before anything is
            // posted.
            auto coins = FromDouble(plan.value("Coins", 0.0));
            if (!coins || *coins <= 0) return Fail("Unknown plan");
            Balances after;
            bool ok = false;
            const auto s = b.db_.Write([&](soci::session& sql) {
                // The key is built from the receipt alone, without player or plan, so one receipt
                // is credited once no matter who sends it again or for which plan.
                Posting p{
                    "plan:" + *receipt_id,
                    "purchase",
                    ctx.user_id,
                    "Bought " + plan.value("PlanName", std::string("gold")),
                    TransKind::Deposit,
                    {{kHouseCash, -*coins}, {AccountId(ctx.user_id, Purse::Deposit), *coins}}};
                const auto r = b.ledger_.Post(sql, p, ctx.now_ms, NewId());
                // A duplicate means the receipt was credited before. The client gets a success
                // with the current balance, while the callback returns false because this attempt
                // added nothing.
                ok = r == PostResult::Done || r == PostResult::Duplicate;
                after = b.ledger_.Read(sql, ctx.user_id);
                return r == PostResult::Done;
            });
            if (!s.ok || !ok) return Fail(kMsgServerBusy);
            return Ok("Gold added",
                      {{"gold", FormatAmount(after.Total())}, {"userId", ctx.user_id}});
        },
        Access::Player,
        {}};

    routes["redeemreffercode"] = {
        [this](CallContext& ctx) -> Reply {
            const std::string code = Trim(ctx.P("RefferCode"));
            if (code.empty()) return Fail("Enter code", {{"Status", false}, {"Msg", "Enter code"}});
            Reply reply;
            // Read once outside the callback, so both players get the same bonus and a rerun does
            // not pick up a changed setting.
            const Minor bonus = SettingMinor("referral_bonus", 50 * kMinorPerUnit);
            const auto s = b.db_.Write([&](soci::session& sql) {
                auto me = LoadUser(sql, "user_id", ctx.user_id);
                auto referrer = LoadUser(sql, "referral_code", code);
                std::string msg;
                if (!me) return false;
                if (!me->referred_by.empty())
                    msg = "A referral code was already used";
                else if (!referrer || referrer->user_id == ctx.user_id)
                    msg = "Invalid referral code";
                // Past this point `referrer` is set: a missing one has produced a message above,
                // and the code below dereferences it without another check.
                if (!msg.empty()) {
                    reply = Fail(msg, {{"Status", false}, {"Msg", msg}});
                    return false;
                }
                // Only the redemption that finds no referrer stored wins: a concurrent one
                // waits for the row and then changes nothing, so the stored referrer is the
                // one paid below.
                soci::statement claim =
                    (sql.prepare << "UPDATE users SET referred_by = :r WHERE user_id = :u AND "
                                    "referred_by = ''",
                     soci::use(referrer->user_id), soci::use(ctx.user_id));
                // The argument true makes SOCI's SQLite back end really step the statement;
                // without it the UPDATE would not run and the row count below would mean nothing.
                claim.execute(true);
                if (claim.get_affected_rows() != 1) {
                    msg = "A referral code was already used";
                    reply = Fail(msg, {{"Status", false}, {"Msg", msg}});
                    return false;
                }
                // Both keys carry the id of the player who redeems. If u7 uses the code of u3,
                // they are "referral:u7:referrer" and "referral:u7:referee": u3 can earn again
                // from other players, but u7 counts once in each role.
                for (const auto& [who, role] :
                     {std::pair{referrer->user_id, std::string("referrer")},
                      std::pair{ctx.user_id, std::string("referee")}}) {
                    // With a bonus of zero the referral is still recorded, but no empty postings
                    // are made.
                    if (bonus == 0) break;
                    Posting p{"referral:" + ctx.user_id + ":" + role,
                              "referral",
                              who,
                              "Referral bonus",
                              TransKind::Game,
                              {{kHousePromo, -bonus}, {AccountId(who, Purse::Bonus), bonus}}};
                    const auto r = b.ledger_.Post(sql, p, ctx.now_ms, NewId());
                    // A refused posting rolls back the whole redemption, including the referrer
                    // stored above and a bonus already posted to the other player, so the code
                    // stays usable.
                    if (r != PostResult::Done && r != PostResult::Duplicate) return false;
                }
                const std::string m = "Referral bonus of " + FormatAmount(bonus) + " added";
                reply = Ok(m, {{"Status", true}, {"Msg", m}});
                return true;
            });
            // The callback may have filled `reply` with a success before its commit failed, so a
            // failed transaction must not return it.
            if (!s.ok) return Fail(kMsgServerBusy, {{"Status", false}, {"Msg", kMsgServerBusy}});
            return reply;
        },
        Access::Player,
        {}};
}

// Settles one waiting request. The ledger posting, the new state and the notice share one
// transaction, so the player is never told of a decision whose money did not move.
bool Backend::DecideWithdrawal(const std::string& withdrawal_id, bool approve, std::string& error) {
    bool done = false;
    const long long now = impl_->Now();
    const auto s = db_.Write([&](soci::session& sql) {
        std::string user, state;
        long long amount = 0, fee = 0;
        sql << "SELECT user_id, state, amount, fee FROM withdrawals WHERE withdrawal_id = :i",
            soci::use(withdrawal_id), soci::into(user), soci::into(state), soci::into(amount),
            soci::into(fee);
        if (!sql.got_data()) {
            error = "no such withdrawal";
            return false;
        }
        // A decision is final: only "pending" can be left, so a second approval, or a rejection
        // after an approval, stops here with the current state in the message.
        if (state != "pending") {
            error = "withdrawal already " + state;
            return false;
        }
        // Approval and rejection share one key, so the ledger can hold one decision for a
        // withdrawal, whichever comes first.
        Posting p{"withdrawal:" + withdrawal_id + ":decision",
                  approve ? "payout" : "payout-rejected",
                  user,
                  approve ? "Withdrawal paid" : "Withdrawal rejected, amount returned",
                  TransKind::Withdrawal,
                  {{kHouseWithdrawals, -amount}}};
        if (approve) {
            // The entries must add up to zero. For 100.00 with a fee of 2.00: 100.00 leaves the
            // holding account, 98.00 goes to cash and 2.00 to commission.
            p.entries.push_back({kHouseCash, amount - fee});
            p.entries.push_back({kHouseCommission, fee});
        } else {
            // A rejection returns the full amount; the recorded fee is not charged.
            p.entries.push_back({AccountId(user, Purse::Winnings), amount});
        }
        // A duplicate is refused here too, unlike in the purchase and referral calls: a posting
        // already made for a row still marked pending is reported, not passed over.
        if (ledger_.Post(sql, p, now, impl_->NewId()) != PostResult::Done) {
            error = "ledger refused the decision";
            return false;
        }
        const std::string next = approve ? "approved" : "rejected";
        sql << "UPDATE withdrawals SET state = :s, decided_ms = :t WHERE withdrawal_id = :i",
            soci::use(next), soci::use(now), soci::use(withdrawal_id);
        // The player hears of the decision in the inbox.
        impl_->PostNotice(
            sql, user, approve ? "Withdrawal paid" : "Withdrawal rejected",
            approve ? "Your withdrawal of " + FormatAmount(amount - fee) + " has been paid."
                    : "Your withdrawal of " + FormatAmount(amount) +
                          " was rejected; the amount is back in your winnings.",
            now);
        done = true;
        return true;
    });
    // Refusals inside the callback leave the status ok and keep their own text; only a database
    // failure replaces it.
    if (!s.ok) error = s.error;
    return s.ok && done;
}

// Lists the waiting requests oldest first, with the fee and the payout details as they were fixed
// at the time of the request.
std::string Backend::PendingWithdrawalsJson() {
    json out = json::array();
    db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows =
            (sql.prepare
             << "SELECT withdrawal_id, user_id, amount, fee, method, details, "
                "created_ms FROM withdrawals WHERE state = 'pending' ORDER BY created_ms");
        // Columns are read by position, so a change to the SELECT list has to be matched by these
        // indexes.
        for (const auto& r : rows)
            out.push_back({{"Id", r.get<std::string>(0)},
                           {"UserId", r.get<std::string>(1)},
                           {"Amount", FormatAmount(RowInt(r, 2))},
                           {"Fee", FormatAmount(RowInt(r, 3))},
                           {"Method", r.get<std::string>(4)},
                           {"Details", r.get<std::string>(5)},
                           {"Requested", TimeText(RowInt(r, 6))}});
    });
    // Names and details are player text. With the replace handler, invalid UTF-8 turns into a
    // replacement character; the default handler would throw, and one bad row would cost the
    // operator the whole list.
    return out.dump(2, ' ', false, json::error_handler_t::replace);
}

// Lists the payments in state "mismatch", oldest first, with the expected price and the reported
// amount side by side for comparison. It only reads; nothing here releases or credits a payment.
std::string Backend::HeldPaymentsJson() {
    json out = json::array();
    db_.Read([&](soci::session& sql) {
        soci::rowset<soci::row> rows =
            (sql.prepare << "SELECT payment_id, user_id, item_id, coins, cost, reported, "
                            "created_ms FROM payments WHERE state = 'mismatch' ORDER BY "
                            "created_ms");
        for (const auto& r : rows)
            out.push_back({{"Id", r.get<std::string>(0)},
                           {"UserId", r.get<std::string>(1)},
                           {"Item", r.get<std::string>(2)},
                           {"Coins", FormatAmount(RowInt(r, 3))},
                           {"Price", FormatAmount(RowInt(r, 4))},
                           {"Reported", FormatAmount(RowInt(r, 5))},
                           {"Opened", TimeText(RowInt(r, 6))}});
    });
    return out.dump(2, ' ', false, json::error_handler_t::replace);
}

}  // namespace korvani::api
