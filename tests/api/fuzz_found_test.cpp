// Requests the fuzz targets (fuzz/) found that once took the backend down, each replayed through
// the real HTTP front. The server must answer every one with a clear refusal and keep serving.
#include <gtest/gtest.h>

#include "api_harness.h"

namespace korvani::api::test {
namespace {

struct FoundCase {
    const char* name;
    std::string call;  // the path below rpc/, as bytes
};

TEST(FuzzFound, ForwardedCallNamesThatAreNoCallNameAreRefused) {
    Harness h(Store::Sqlite);
    ASSERT_TRUE(h.ok()) << h.error();
    const SignedIn who = h.NewPlayer("9400000001");
    const std::vector<FoundCase> cases = {
        // web_call_fuzz: the unknown name was echoed into the reply, which cannot hold bytes that
        // are not UTF-8; the exception ended the process.
        {"not UTF-8", "createuser\x8dprofile"},
        {"cut multi-byte character", "getuserdata\xc3"},
        {"upper-case known name with a stray byte", "GETUSERDATA\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = h.client->Request("POST", "/rpc/" + c.call, R"({"Data":{}})",
                                               {{"X-Korvani-Internal", h.secret},
                                                {"Content-Type", "application/json"},
                                                {"X-Korvani-User", who.user_id},
                                                {"X-Korvani-Device", who.device},
                                                {"X-Korvani-Token", who.token}});
        ASSERT_EQ(r.status, 200) << r.body;
        const json reply = r.Json()["Replies"][0];
        EXPECT_EQ(reply["Status"], false);
        EXPECT_EQ(reply["Message"], "Unknown request");
        EXPECT_EQ(reply["Method"], "");
    }
    // Still serving, and a plain unknown name is still named in its answer.
    const json unknown = h.RpcRaw("nosuchcall", json::object(), who.user_id, who.device);
    EXPECT_EQ(unknown["Replies"][0]["Method"], "nosuchcall");
    EXPECT_EQ(h.Rpc("getuserdata", json::object(), who)["Status"], true);
}

}  // namespace
}  // namespace korvani::api::test
