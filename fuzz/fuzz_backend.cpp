#include "fuzz_backend.h"

#include <sodium.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

namespace korvani::fuzz {

namespace {

using json = nlohmann::json;

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "fuzz backend: %s\n", why.c_str());
    std::abort();
}

// The digits after " is " in a code message ("... code is 123456.").
std::string CodeOf(const std::optional<api::TextMessage>& m) {
    if (!m) return {};
    const auto at = m->text.find(" is ");
    if (at == std::string::npos) return {};
    std::string code;
    for (std::size_t i = at + 4; i < m->text.size() && m->text[i] >= '0' && m->text[i] <= '9'; ++i)
        code += m->text[i];
    return code;
}

json FirstReply(const api::RpcOutcome& out) {
    if (out.replies.empty()) return json();
    return json::parse(out.replies.front(), nullptr, false);
}

}  // namespace

FuzzBackend::FuzzBackend() {
    if (sodium_init() < 0) Die("libsodium");
    spdlog::set_level(spdlog::level::off);
    // The database file lives in memory (tmpfs) where there is one: a single ":memory:"
    // connection is no option, since a handler may read on a second connection while it writes.
    std::string pattern =
        std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
        "/korvani-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) Die("no temporary directory");
    dir = pattern;
    std::string error;
    // No checkpoint thread either, for the same reason as the sweeper below.
    db = api::Database::Open("", dir, 4, error, api::CheckpointThread::No);
    if (!db) Die("database: " + error);
    api::BackendConfig config;
    config.data_dir = dir;
    config.payment_secret = "fuzz-payment-secret";
    config.pwhash_ops = crypto_pwhash_OPSLIMIT_MIN;
    config.pwhash_mem_bytes = crypto_pwhash_MEMLIMIT_MIN;
    // No lease sweeper thread: it runs by the wall clock, not by the inputs, and the backend here
    // is a global that outlives the libraries' own statics at exit (the thread then read SOCI's
    // freed column-type table).
    config.stake_sweep_ms = 0;
    backend = std::make_unique<api::Backend>(
        *db, api::Environment{&clock, &random, &sms, &social, &receipts, &adverts}, config);
    std::ifstream in(KORVANI_API_SEED_FILE);
    const json seed = json::parse(in, nullptr, false);
    if (seed.is_discarded() || !backend->Seed(seed, error)) Die("seed: " + error);

    // Sign up and verify, as the client does through the relay.
    const std::string mobile = "9800000001", device = "fuzz-device";
    api::Caller anonymous{"", device, "", ""};
    const json signup = FirstReply(backend->Rpc("createuserprofile",
                                                json{{"Data",
                                                      {{"registerType", "Signup"},
                                                       {"userName", "fuzzer"},
                                                       {"Nickname", "fz"},
                                                       {"password", "secret1"},
                                                       {"emailid", "fuzz@example.com"},
                                                       {"MobileNo", mobile},
                                                       {"ReferralCode", ""},
                                                       {"deviceId", device},
                                                       {"deviceType", "Android"}}}}
                                                    .dump(),
                                                anonymous));
    const std::string user =
        signup.is_object() && signup["Data"].is_object() ? signup["Data"].value("UserId", "") : "";
    clock.AdvanceMs(1000);
    const auto verified = backend->Rpc(
        "otpvarification",
        json{{"Data", {{"UserId", user}, {"MobileNo", mobile}, {"OTP", CodeOf(sms.last())}}}}
            .dump(),
        anonymous);
    if (verified.bind_user_id.empty()) {
        std::fprintf(stderr, "fuzz backend: the player could not sign up; only anonymous calls\n");
        return;
    }
    player = api::Caller{verified.bind_user_id, device, verified.bind_token, ""};
    std::string grant_error;
    backend->GrantGold(player.user_id, 100000, api::Purse::Deposit, "fuzz-start", grant_error);
}

std::string FuzzBackend::WithPlayer(std::string_view input) const {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size();) {
        if (input.compare(i, 5, "$USER") == 0) {
            out += player.user_id;
            i += 5;
        } else if (input.compare(i, 6, "$TOKEN") == 0) {
            out += player.token;
            i += 6;
        } else {
            out += input[i++];
        }
    }
    return out;
}

FuzzBackend::~FuzzBackend() {
    backend.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace korvani::fuzz
