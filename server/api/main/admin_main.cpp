// korvani-admin: the operator's tool. It opens the backend's database directly (the server may
// keep running) and performs one action per run.
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "api/backend.h"
#include "api/database.h"

using namespace korvani::api;

// Declares the options of every subcommand, parses them, opens the database, builds a Backend and
// then runs the branch of the chosen subcommand. Exit status 0 means done, 1 means failure, and 2
// means the audit found something; parse errors return CLI11's own code.
int main(int argc, char** argv) {
    CLI::App app{"Korvani backend administration"};
    app.set_config("--config", "",
                   "the server's config file (its data-dir and database-url are used)");
    // The server's config file also holds keys this tool does not declare; they must not stop the
    // parse.
    app.allow_config_extras(true);
    // HOME can be unset, for example under a service manager; the path then starts at the current
    // directory.
    const char* home = std::getenv("HOME");
    std::string data_dir = std::string(home ? home : ".") + "/.local/share/korvani/server";
    std::string database_url;
    app.add_option("--data-dir", data_dir, "the server's data directory");
    app.add_option("--database-url", database_url,
                   "postgresql://... ; SQLite in the data directory when empty");
    // Exactly one subcommand per run. The chain of branches below and the variables shared between
    // subcommands depend on it.
    app.require_subcommand(1);

    // The default path is set at build time and replaced by --file.
    std::string seed_file = KORVANI_API_SEED_FILE;
    auto* seed =
        app.add_subcommand("seed", "load settings and lists from the seed file (replaces lists)");
    seed->add_option("--file", seed_file, "seed file");

    std::string title = "Maintenance", message, start, stop;
    bool forced = false;
    auto* maintenance = app.add_subcommand("set-maintenance", "announce a maintenance window");
    maintenance->add_option("--title", title);
    maintenance->add_option("--message", message)->required();
    maintenance->add_option("--start", start, "start text, e.g. 2026/12/24 02:00");
    maintenance->add_option("--stop", stop, "end text");
    maintenance->add_flag("--forced", forced, "players cannot go on until it is cleared");
    auto* clear_maintenance =
        app.add_subcommand("clear-maintenance", "end every maintenance announcement");

    // Empty means the option was not given; the branch for this subcommand then leaves that
    // setting as it is.
    std::string android, ios, android_link, ios_link, payment_active;
    auto* version = app.add_subcommand("set-app-version", "newest app versions and store links");
    version->add_option("--android", android, "e.g. 2.1");
    version->add_option("--ios", ios, "e.g. 2.1");
    version->add_option("--android-link", android_link);
    version->add_option("--ios-link", ios_link);
    version->add_option("--payment-active", payment_active, "true or false")
        ->check(CLI::IsMember({"true", "false"}));

    std::string setting_name, setting_value;
    auto* setting = app.add_subcommand("set-setting", "change one setting (see docs/backend.md)");
    setting->add_option("name", setting_name)->required();
    setting->add_option("value", setting_value)->required();

    // user is filled by grant, deactivate, activate and ledger alike, which works because only one
    // of them can be parsed in a run.
    std::string user, amount_text, purse_text = "deposit", key;
    auto* grant = app.add_subcommand("grant", "give gold to a player");
    grant->add_option("--user", user)->required();
    grant->add_option("--amount", amount_text)->required();
    grant->add_option("--purse", purse_text)
        ->check(CLI::IsMember({"deposit", "bonus", "winnings"}));
    grant->add_option("--key", key, "idempotency key: the same key grants once");

    auto* withdrawals =
        app.add_subcommand("withdrawals", "list withdrawals waiting for a decision");
    auto* payments = app.add_subcommand(
        "payments", "list payment orders held because the provider reported another amount");
    // Shared by approve and reject.
    std::string withdrawal_id;
    auto* approve = app.add_subcommand("approve", "approve a withdrawal (after paying it out)");
    approve->add_option("id", withdrawal_id)->required();
    auto* reject =
        app.add_subcommand("reject", "reject a withdrawal (the amount returns to winnings)");
    reject->add_option("id", withdrawal_id)->required();
    auto* deactivate = app.add_subcommand("deactivate", "disable an account and end its sessions");
    deactivate->add_option("user", user)->required();
    auto* activate = app.add_subcommand("activate", "enable an account again");
    activate->add_option("user", user)->required();
    auto* ledger = app.add_subcommand("ledger", "print a player's balances and history");
    ledger->add_option("user", user)->required();
    auto* audit = app.add_subcommand(
        "audit", "check that the ledger balances and that no stake is held for too long");
    // Built before parsing so that the audit option's default comes from the backend's own limit
    // instead of a second copy of the number. Whole seconds are kept: 7500 ms would become 7 s,
    // and 7000 ms when it is converted back below.
    BackendConfig config;
    std::int64_t match_duration_max_s = config.match_duration_max_ms / 1000;
    // Zero and negative durations are refused by the parser, so the limit handed to the backend is
    // at least one second.
    audit
        ->add_option("--match-duration-max-s", match_duration_max_s,
                     "a stake held longer than this is reported")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    std::string match_id;
    auto* refund = app.add_subcommand(
        "refund", "return the stakes of a match that cannot finish (one the audit lists)");
    refund->add_option("match", match_id)->required();
    auto* dice_stats = app.add_subcommand(
        "dice-stats",
        "per day: how often each face came up in online rolls, and the chi-square "
        "p-value of a fair die");
    bool dice_json = false;
    dice_stats->add_flag("--json", dice_json, "print the figures as JSON");
    std::string notice_user, notice_subject, notice_detail, notice_id;
    auto* notice = app.add_subcommand("notice", "put a notice in the players' inboxes");
    notice->add_option("--subject", notice_subject)->required();
    notice->add_option("--detail", notice_detail, "the notice's text");
    notice->add_option("--user", notice_user, "one player's inbox only (default: everyone's)");
    auto* notices = app.add_subcommand("notices", "list every notice, newest first");
    auto* delete_notice = app.add_subcommand("delete-notice", "remove a notice from every inbox");
    delete_notice->add_option("id", notice_id)->required();
    std::string content_name, content_file;
    auto* content = app.add_subcommand(
        "set-content", "replace one list the lobby shows (offers, banners, rules, ...)");
    content->add_option("name", content_name)->required();
    content->add_option("file", content_file, "a JSON file with the list")
        ->required()
        ->check(CLI::ExistingFile);
    // Returns from main on --help or a bad option, before the database is opened. The option
    // variables hold the user's values only from here on.
    CLI11_PARSE(app, argc, argv);

    // Keeps informational log lines from mixing with the results printed below, some of which are
    // JSON meant for other programs.
    spdlog::set_level(spdlog::level::warn);
    // Must succeed before SodiumRandom is used. libsodium returns 1 when it was already
    // initialised, so only a negative result is a failure.
    if (sodium_init() < 0) return 1;
    std::string error;
    auto db = Database::Open(database_url, data_dir, 1, error);
    if (!db) {
        std::cerr << "cannot open the database: " << error << "\n";
        return 1;
    }
    // The backend receives these objects by address. They are declared before it, so they are
    // destroyed after it and stay valid for its whole life.
    SystemClock clock;
    SodiumRandom random;
    OutboxSmsSender sms(std::filesystem::path(data_dir) / "sms-outbox.jsonl");
    RefusingSocialVerifier social;
    RefusingReceiptVerifier receipts;
    config.data_dir = data_dir;
    config.stake_sweep_ms = 0;  // refunds are the server's: this tool only reports
    // Set before the Backend is constructed, because StuckStakes takes only the current time and
    // gets its limit from the configuration.
    config.match_duration_max_ms = match_duration_max_s * 1000;
    Backend backend(*db, {&clock, &random, &sms, &social, &receipts}, config);
    // Prints the reason and yields exit status 1, so a branch can end with a single return.
    auto fail = [](const std::string& e) {
        std::cerr << "error: " << e << "\n";
        return 1;
    };

    if (seed->parsed()) {
        std::ifstream in(seed_file);
        // With exceptions turned off, broken JSON comes back as a discarded value instead of a
        // throw; a missing file gives no input and ends in the same message. Nothing is seeded in
        // either case.
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!in || j.is_discarded()) return fail("cannot read " + seed_file);
        if (!backend.Seed(j, error)) return fail(error);
        std::cout << "seeded from " << seed_file << "\n";
    } else if (maintenance->parsed()) {
        // New announcements are added to those already stored. A stored value that is not a JSON
        // array, unreadable text included, is replaced by a fresh list instead of failing the
        // command.
        auto list = nlohmann::json::parse(backend.GetSetting("maintenance", "[]"), nullptr, false);
        if (!list.is_array()) list = nlohmann::json::array();
        // The id is the position in the list: with two announcements stored, the new one gets "3".
        // clear-maintenance empties the whole list, so numbering starts again at "1".
        list.push_back({{"id", std::to_string(list.size() + 1)},
                        {"title", title},
                        {"msg", message},
                        {"startDate", start},
                        {"stopDate", stop},
                        {"type", "maintenance"},
                        {"isForcefully", forced}});
        backend.SetSetting("maintenance", list.dump());
        std::cout << "maintenance announced (" << list.size() << " active)\n";
    } else if (clear_maintenance->parsed()) {
        backend.SetSetting("maintenance", "[]");
        std::cout << "maintenance cleared\n";
    } else if (version->parsed()) {
        // Each setting is written only if its option was given, so one store link can be changed
        // without repeating the others. An empty string counts as not given and cannot clear a
        // setting.
        if (!android.empty()) backend.SetSetting("app_version", android);
        if (!ios.empty()) backend.SetSetting("app_version_ios", ios);
        if (!android_link.empty()) backend.SetSetting("android_link", android_link);
        if (!ios_link.empty()) backend.SetSetting("ios_link", ios_link);
        if (!payment_active.empty()) backend.SetSetting("payment_active", payment_active);
        std::cout << "app version settings saved\n";
    } else if (setting->parsed()) {
        backend.SetSetting(setting_name, setting_value);
        std::cout << setting_name << " = " << setting_value << "\n";
    } else if (grant->parsed()) {
        // No value means the text is not an amount. Zero and negative amounts are refused here as
        // well, so a grant cannot be used to take gold away.
        auto amount = ParseAmount(amount_text);
        if (!amount || *amount <= 0)
            return fail("amount must be more than zero with at most two decimals");
        // The parser has already limited the text to the three purse names, so the last case can
        // only be deposit.
        const Purse purse = purse_text == "bonus"      ? Purse::Bonus
                            : purse_text == "winnings" ? Purse::Winnings
                                                       : Purse::Deposit;
        if (!backend.GrantGold(user, *amount, purse, key, error)) return fail(error);
        std::cout << "granted " << FormatAmount(*amount) << " (" << purse_text << ") to " << user
                  << "\n";
    } else if (notice->parsed()) {
        // An empty id is the failure signal, with the reason left in error.
        const std::string id =
            backend.PublishNotice(notice_user, notice_subject, notice_detail, error);
        if (id.empty()) return fail(error);
        std::cout << "notice " << id << " published to "
                  << (notice_user.empty() ? "everyone" : notice_user) << "\n";
    } else if (notices->parsed()) {
        std::cout << backend.NoticesJson() << "\n";
    } else if (delete_notice->parsed()) {
        if (!backend.DeleteNotice(notice_id, error)) return fail(error);
        std::cout << "notice " << notice_id << " deleted\n";
    } else if (content->parsed()) {
        std::ifstream in(content_file);
        // Only the JSON syntax is checked here. Whether the list suits the given name is for
        // SetContent to accept or refuse through error.
        auto list = nlohmann::json::parse(in, nullptr, false);
        if (!in || list.is_discarded()) return fail("cannot read JSON from " + content_file);
        if (!backend.SetContent(content_name, list, error)) return fail(error);
        std::cout << content_name << " replaced (" << list.size() << " entries)\n";
    } else if (withdrawals->parsed()) {
        std::cout << backend.PendingWithdrawalsJson() << "\n";
    } else if (payments->parsed()) {
        std::cout << backend.HeldPaymentsJson() << "\n";
    } else if (approve->parsed() || reject->parsed()) {
        // One of the two subcommands was parsed, so approve->parsed() is itself the decision: true
        // approves, false rejects.
        if (!backend.DecideWithdrawal(withdrawal_id, approve->parsed(), error)) return fail(error);
        std::cout << "withdrawal " << withdrawal_id
                  << (approve->parsed() ? " approved\n" : " rejected\n");
    } else if (deactivate->parsed() || activate->parsed()) {
        // Works the same way: true enables the account, false disables it.
        if (!backend.SetActive(user, activate->parsed(), error)) return fail(error);
        std::cout << user << (activate->parsed() ? " activated\n" : " deactivated\n");
    } else if (ledger->parsed()) {
        std::cout << backend.LedgerJson(user) << "\n";
    } else if (dice_stats->parsed()) {
        const auto days = nlohmann::json::parse(backend.DiceStatsJson(), nullptr, false);
        // Anything that is not an array cannot be shown as a table, so it is printed as it is,
        // just as with --json. The early return keeps the table and its closing note out of that
        // output.
        if (dice_json || !days.is_array()) {
            std::cout << days.dump(2) << "\n";
            return 0;
        }
        // The column widths here must match the formats of the rows below: 10 for the day, 9 for
        // the rolls, 8 for each face, then 9 and 8.
        std::printf("%-10s %9s %8s %8s %8s %8s %8s %8s %9s %8s\n", "day", "rolls", "1", "2", "3",
                    "4", "5", "6", "chi2", "p");
        for (const auto& d : days) {
            // A missing field prints its default instead of ending the run with an exception.
            std::printf("%-10s %9lld", d.value("Day", "").c_str(), d.value("Rolls", 0LL));
            for (const auto& f : d["Faces"])
                std::printf(" %8lld", f.get<long long>());
            // The defaults 0 and 1 are the figures of a perfectly even distribution, so a day
            // without them does not look suspicious.
            std::printf(" %9.3f %8.4f\n", d.value("ChiSquare", 0.0), d.value("PValue", 1.0));
        }
        // Without any days the header has still been printed; this line explains why no rows
        // follow it.
        if (days.empty()) std::cout << "no online rolls recorded yet\n";
    } else if (refund->parsed()) {
        // The match's own refund: the stakes leave the escrow to the purses they came from, once.
        const auto answer = nlohmann::json::parse(
            backend.Internal("match/refund", nlohmann::json{{"MatchId", match_id}}.dump()), nullptr,
            false);
        // Anything but an object with Ok set to true counts as a refusal, including an answer that
        // is not valid JSON. The backend's Message is shown if there is one, otherwise just
        // "refused".
        if (!answer.is_object() || answer.value("Ok", false) != true)
            return fail(answer.is_object() ? answer.value("Message", "refused") : "refused");
        std::cout << "stakes of match " << match_id << " returned\n";
    } else if (audit->parsed()) {
        const auto a = backend.Audit();
        std::cout << "sum of all entries: " << FormatAmount(a.entries_sum)
                  << "\naccounts whose balance differs from their entries: "
                  << a.mismatched_accounts << "\nplayer accounts below zero: " << a.negative_players
                  << "\n";
        // Separate from the ledger's figures: a stake can sit in escrow for too long while all
        // sums still agree.
        const auto stuck = backend.StuckStakes(clock.NowMs());
        std::cout << "stakes held longer than a match lasts, or whose refund failed: "
                  << stuck.size() << "\n";
        for (const auto& s : stuck) {
            // An empty relay instance is printed as "(none)" so that the line keeps its shape.
            std::cout << "  match " << s.match_id << " room " << s.room_name << " relay "
                      << (s.relay_instance.empty() ? "(none)" : s.relay_instance) << " held "
                      << s.age_ms / 60000 << " min, " << FormatAmount(s.escrow) << " in escrow";
            if (!s.refund_error.empty()) std::cout << ", refund failed: " << s.refund_error;
            std::cout << "\n";
        }
        // All three figures must be zero. A zero total alone is not enough, since a stored balance
        // can differ from its entries while the entries still sum to zero.
        const bool ledger_ok =
            a.entries_sum == 0 && a.mismatched_accounts == 0 && a.negative_players == 0;
        // Status 2 lets a scheduled job tell an audit with findings from a run that failed with 1.
        // Stuck stakes give 2 even when the ledger itself balances.
        return ledger_ok && stuck.empty() ? 0 : 2;
    }
    return 0;
}
