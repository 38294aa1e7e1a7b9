#pragma once
// Gold bought for money. The backend opens an order for a shop pack at its own price; a payment
// provider collects the money on its checkout page and reports the outcome in a callback; the
// service credits the pack's coins only for a callback that the provider vouches for and that
// names an open order and exactly its price, once per order, in the same database transaction
// that marks the order paid. Anything else (a forged signature, a replayed or unknown order, an
// amount that is not the order's price) credits nothing and is logged.
//
// A real provider plugs in by implementing PaymentProvider: its checkout page (or a redirect to
// the provider's own site) for an order, and the check of its callback (the provider's signature
// or a server-to-server confirmation), answering the order id, the outcome and the amount paid.
// The built-in SandboxPaymentProvider moves no real money. Thread-safe: all state lives in the
// database. Owned by the backend.
#include <map>
#include <optional>
#include <string>

#include "api/database.h"
#include "api/ledger.h"
#include "api/money.h"

namespace korvani::api {

enum class PaymentOutcome { Completed, Failed };

// An order the backend opened, at the server's price.
struct PaymentOrder {
    std::string payment_id;
    std::string user_id;
    std::string item_id;
    Minor coins = 0;  // gold the pack gives
    Minor cost = 0;   // the price to collect
};

// What an authenticated provider callback says.
struct ProviderNotice {
    std::string payment_id;
    PaymentOutcome outcome = PaymentOutcome::Failed;
    Minor amount = 0;  // what the provider collected
};

class PaymentProvider {
  public:
    virtual ~PaymentProvider() = default;
    // The body (HTML, inside the backend's page frame) of the page that collects an order.
    virtual std::string CheckoutHtml(const PaymentOrder& order) = 0;
    // The fields the provider posted to "pay/callback"; nullopt when the provider does not
    // vouch for them (a forged or broken callback).
    virtual std::optional<ProviderNotice> ReadCallback(
        const std::map<std::string, std::string>& form) = 0;
};

// The development provider: its page's "Pay" and "Cancel payment" buttons post the outcome and
// the amount signed with the payment secret, as a real provider's callback is signed. Nobody
// pays anything, so the backend wires it only with --dev-sandbox-payments.
class SandboxPaymentProvider final : public PaymentProvider {
  public:
    explicit SandboxPaymentProvider(std::string key) : key_(std::move(key)) {}
    std::string CheckoutHtml(const PaymentOrder& order) override;
    std::optional<ProviderNotice> ReadCallback(
        const std::map<std::string, std::string>& form) override;
    // The signature of a callback's fields ("completed" or "failed", the amount as FormatAmount
    // writes it).
    static std::string Signature(const std::string& key, const std::string& payment_id,
                                 const std::string& outcome, const std::string& amount);

  private:
    std::string key_;
};

enum class SettleResult {
    Credited,   // the pack's coins went to the player's deposit
    Cancelled,  // the provider reported no payment; the order is closed
    Replayed,   // the order was settled before: nothing changes
    Forged,     // the provider does not vouch for the callback
    Unknown,    // no such order
    Mismatch,   // the amount is not the order's price: nothing credited, the order is held
    Failed,     // the database refused; nothing changed
};

class PaymentService {
  public:
    PaymentService(Database& db, Ledger& ledger, PaymentProvider& provider)
        : db_(db), ledger_(ledger), provider_(provider) {}

    PaymentProvider& provider() { return provider_; }
    // Handles one provider callback; `txn_id` names the ledger transaction a credit posts.
    SettleResult Settle(const std::map<std::string, std::string>& form, std::int64_t now_ms,
                        const std::string& txn_id);

  private:
    Database& db_;
    Ledger& ledger_;
    PaymentProvider& provider_;
};

// The player-facing line of a settle result, as the callback page shows it.
std::string SettleMessage(SettleResult result);

}  // namespace korvani::api
