// The web-call body: one or more forwarded calls dispatched by the real backend (the envelope,
// the parameter checks and every handler's reading of its parameters) against an in-memory
// SQLite database, as the relay forwards them for a connection.
//
// Input: calls separated by a line "===". Each call is a line "<who> <name>" and then the body
// exactly as the relay sends it (usually {"Data":{...}}). <who> is "a" for an anonymous
// connection, "p" for the signed-in player, "x" for the player's id with a stale token, or "i"
// for the referee's and relay's internal API (the name is the path below internal/). "$USER"
// and "$TOKEN" stand for the player's id and session token.
//
// Besides not crashing: every reply must be a JSON object, and the ledger must stay balanced
// whatever the calls did.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_backend.h"

namespace {

using json = nlohmann::json;
using korvani::fuzz::FuzzBackend;

constexpr int kCallsPerInputMax = 8;

std::unique_ptr<FuzzBackend> g_backend;
int g_calls = 0;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "web call fuzz: %s: %s\n", what, detail.substr(0, 2000).c_str());
    std::abort();
}

void ExpectObject(const std::string& call, const std::string& text) {
    const json j = json::parse(text, nullptr, false);
    if (!j.is_object()) Fail("reply is not a JSON object", call + " -> " + text);
}

void OneCall(FuzzBackend& f, std::string_view part) {
    const auto eol = part.find('\n');
    const std::string_view head = part.substr(0, eol);
    const std::string body(eol == std::string_view::npos ? "" : part.substr(eol + 1));
    if (head.size() < 3 || head[1] != ' ') return;
    const std::string name(head.substr(2));
    korvani::api::Caller caller;
    switch (head[0]) {
        case 'a':
            caller.device_id = "fuzz-device-2";
            break;
        case 'p':
            caller = f.player;
            break;
        case 'x':
            caller = f.player;
            caller.token = "stale-token";
            break;
        case 'i':
            ExpectObject(name, f.backend->Internal(name, body));
            return;
        default:
            return;
    }
    caller.request_id = "fuzz-" + std::to_string(g_calls);
    const auto outcome = f.backend->Rpc(name, body, caller);
    if (outcome.replies.empty()) Fail("no reply", name);
    for (const auto& reply : outcome.replies)
        ExpectObject(name, reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!g_backend || g_calls >= korvani::fuzz::kFuzzCallsPerBackend) {
        g_backend.reset();
        g_backend = std::make_unique<FuzzBackend>();
        g_calls = 0;
    }
    FuzzBackend& f = *g_backend;
    const std::string text =
        f.WithPlayer(std::string_view(reinterpret_cast<const char*>(data), size));
    std::string_view input(text);
    for (int n = 0; n < kCallsPerInputMax && !input.empty(); ++n) {
        const auto cut = input.find("\n===\n");
        OneCall(f, input.substr(0, cut));
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 5);
        // Codes, cool-downs and sessions expire with the clock; each call comes a second later.
        f.clock.AdvanceMs(1000);
        ++g_calls;
    }
    const auto audit = f.backend->Audit();
    if (audit.entries_sum != 0 || audit.mismatched_accounts != 0 || audit.negative_players != 0)
        Fail("the ledger is out of balance",
             std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
