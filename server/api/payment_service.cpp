/*
 * Builds a sandbox checkout page, checks the signed callback its buttons post, and books the
 * outcome once per order. The form goes through ReadCallback, which answers a notice only if the
 * signature fits; Settle then compares the notice with the stored order inside one Write call,
 * moves the order out of pending and posts the coins through the same session. The order's state
 * in the payments table keeps a second callback from crediting again. The write lambda leaves its
 * verdict in a SettleResult, which SettleMessage turns into the player's line.
 */
#include "api/payment_service.h"

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include "api/environment.h"
#include "api/html_text.h"
#include "common/log_text.h"

namespace korvani::api {

namespace {

// The reference points into the form or at the static empty string, so use it only while the form
// lives. A missing field reads the same as an empty one.
const std::string& Field(const std::map<std::string, std::string>& form, const char* name) {
    static const std::string empty;
    auto it = form.find(name);
    return it == form.end() ? empty : it->second;
}

constexpr std::size_t kPaymentIdBytesMax = 64;

}  // namespace

std::string SandboxPaymentProvider::Signature(const std::string& key, const std::string& payment_id,
                                              const std::string& outcome,
                                              const std::string& amount) {
    // Covers the id, the outcome and the amount together, so changing one of them in a posted form
    // breaks the signature. For an order p1 at 1250 minor units the signed text is
    // "sandbox:p1:completed:12.5".
    return SignHex(key, "sandbox:" + payment_id + ":" + outcome + ":" + amount);
}

std::string SandboxPaymentProvider::CheckoutHtml(const PaymentOrder& order) {
    const std::string amount = FormatAmount(order.cost);
    auto form = [&](const std::string& outcome, const std::string& label, const char* id) {
        // The id is escaped for the attribute but signed raw: the browser posts the unescaped
        // value, which is what ReadCallback signs again. Outcome and label go in as they are, so
        // they must stay plain literals.
        return "<form method=\"post\" action=\"callback\"><input type=\"hidden\" "
               "name=\"payment_id\" value=\"" +
               HtmlEscape(order.payment_id) +
               "\"><input type=\"hidden\" name=\"outcome\" value=\"" + outcome +
               "\"><input type=\"hidden\" name=\"amount\" value=\"" + amount +
               "\"><input type=\"hidden\" name=\"signature\" value=\"" +
               Signature(key_, order.payment_id, outcome, amount) + "\"><button id=\"" + id +
               "\" type=\"submit\" style=\"font-size:1.2em;margin:0.4em;padding:0.4em 1.6em\">" +
               label + "</button></form>";
    };
    return "<p>" + HtmlEscape(FormatAmount(order.coins)) + " coins for " + HtmlEscape(amount) +
           "</p><p><b>Sandbox payment: no real money moves.</b></p>" +
           form("completed", "Pay", "pay") + form("failed", "Cancel payment", "cancel");
}

std::optional<ProviderNotice> SandboxPaymentProvider::ReadCallback(
    const std::map<std::string, std::string>& form) {
    const std::string& id = Field(form, "payment_id");
    const std::string& outcome = Field(form, "outcome");
    const std::string& amount = Field(form, "amount");
    if (id.empty() || id.size() > kPaymentIdBytesMax) return std::nullopt;
    if (outcome != "completed" && outcome != "failed") return std::nullopt;
    const auto minor = ParseAmount(amount);
    if (!minor) return std::nullopt;
    // Signs the amount as it was posted, not the parsed number: "12.50" and "12.5" are the same
    // sum but give different signatures.
    if (!ConstantTimeEqual(Field(form, "signature"), Signature(key_, id, outcome, amount)))
        return std::nullopt;
    return ProviderNotice{
        id, outcome == "completed" ? PaymentOutcome::Completed : PaymentOutcome::Failed, *minor};
}

SettleResult PaymentService::Settle(const std::map<std::string, std::string>& form,
                                    std::int64_t now_ms, const std::string& txn_id) {
    const auto notice = provider_.ReadCallback(form);
    if (!notice) {
        spdlog::warn("payment callback refused: the provider does not vouch for it (order {})",
                     logtext::LogText(Field(form, "payment_id").substr(0, kPaymentIdBytesMax)));
        return SettleResult::Forged;
    }
    const std::string& id = notice->payment_id;
    // Failed stands until the lambda reaches another verdict, so a refused posting is reported as
    // such. The lambda returns true only where its update has to stay.
    SettleResult result = SettleResult::Failed;
    const auto status = db_.Write([&](soci::session& sql) {
        std::string user, state;
        long long coins = 0, cost = 0;
        sql << "SELECT user_id, state, coins, cost FROM payments WHERE payment_id = :p",
            soci::use(id), soci::into(user), soci::into(state), soci::into(coins), soci::into(cost);
        if (!sql.got_data()) {
            result = SettleResult::Unknown;
            return false;
        }
        if (state != "pending") {
            result = SettleResult::Replayed;
            return false;
        }
        // Compared before the outcome is looked at, so a cancellation that names the wrong amount
        // holds the order too.
        if (notice->amount != cost) {
            // The provider collected another sum than the order's price: credit nothing and hold
            // the order for the operator, so that no later callback credits it either.
            const long long reported = notice->amount;
            sql << "UPDATE payments SET state = 'mismatch', reported = :r WHERE payment_id = :p "
                   "AND state = 'pending'",
                soci::use(reported), soci::use(id);
            result = SettleResult::Mismatch;
            return true;
        }
        // Only the callback that finds the order pending settles it; a concurrent copy waits for
        // the row and then changes nothing.
        const std::string next =
            notice->outcome == PaymentOutcome::Completed ? "completed" : "failed";
        soci::statement claim = (sql.prepare << "UPDATE payments SET state = :s WHERE "
                                                "payment_id = :p AND state = 'pending'",
                                 soci::use(next), soci::use(id));
        claim.execute(true);
        // Two copies of a callback can both read pending above; the one whose UPDATE then matches
        // no row gets 0 here and must not post.
        if (claim.get_affected_rows() != 1) {
            result = SettleResult::Replayed;
            return false;
        }
        if (notice->outcome == PaymentOutcome::Failed) {
            result = SettleResult::Cancelled;
            return true;
        }
        // The two legs cancel out: a pack of 50000 minor units takes 50000 from kHouseCash and
        // adds 50000 to the player's deposit. The key is built from the order id alone, so each
        // attempt for one order carries the same one.
        Posting p{"payment:" + id,
                  "purchase",
                  user,
                  "Bought " + FormatAmount(coins) + " coins",
                  TransKind::Deposit,
                  {{kHouseCash, -coins}, {AccountId(user, Purse::Deposit), coins}}};
        const PostResult posted = ledger_.Post(sql, p, now_ms, txn_id);
        if (posted == PostResult::Duplicate) {
            result = SettleResult::Replayed;
            return false;
        }
        if (posted != PostResult::Done) return false;
        result = SettleResult::Credited;
        spdlog::info("payment {} completed for {}: {} coins", logtext::LogText(id),
                     logtext::LogText(user), FormatAmount(coins));
        return true;
    });
    // Checked before result is used: the lambda may have set Credited and the write still have
    // failed, and then the player must not be told of coins.
    if (!status.ok) {
        spdlog::error("payment {} could not be settled: {}", logtext::LogText(id),
                      logtext::LogText(status.error));
        return SettleResult::Failed;
    }
    switch (result) {
        case SettleResult::Unknown:
            spdlog::warn("payment callback for unknown order {}: nothing credited",
                         logtext::LogText(id));
            break;
        case SettleResult::Replayed:
            spdlog::warn("payment callback for order {} that was settled before: nothing credited",
                         logtext::LogText(id));
            break;
        case SettleResult::Mismatch:
            spdlog::error(
                "payment callback for order {} names amount {}, not its price: nothing credited, "
                "order held for the operator",
                logtext::LogText(id), FormatAmount(notice->amount));
            break;
        case SettleResult::Cancelled:
            spdlog::info("payment {} cancelled", logtext::LogText(id));
            break;
        default:
            break;
    }
    return result;
}

std::string SettleMessage(SettleResult result) {
    switch (result) {
        case SettleResult::Credited:
            return "Payment complete: the coins were added.";
        case SettleResult::Cancelled:
            return "The payment was cancelled.";
        case SettleResult::Replayed:
            return "This payment was settled before.";
        case SettleResult::Forged:
            return "The payment could not be confirmed.";
        case SettleResult::Unknown:
            return "Unknown payment.";
        case SettleResult::Mismatch:
            return "The amount paid does not match the order; please contact support.";
        case SettleResult::Failed:
            break;
    }
    // Failed ends up here, as would a value outside the enum. The switch has no default, so a
    // compiler can warn when a new result lacks its line.
    return "The payment could not be booked, please try again.";
}

}  // namespace korvani::api
