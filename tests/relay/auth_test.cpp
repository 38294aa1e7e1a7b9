// Connecting, signing in and web calls: the relay binds each connection to the user the backend
// vouches for and forwards that identity, never one the client names.
#include "relay_harness.h"

#include "relayclient/protocol.h"

namespace korvani::relay::testing {
namespace {

namespace code = relayclient::error_code;

// Builds the body of a web call as text. The method name appears here and again as an argument of
// WebRpc, so a test can make the two differ.
std::string Request(const std::string& method, json data) {
    return json{{"Method", method}, {"ActionCode", 0}, {"Data", std::move(data)}}.dump();
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class RelayAuth : public RelayTest {};

TEST_F(RelayAuth, AnonymousConnectionForwardsOnlySignInCalls) {
    StartRelay();
    Probe* p = Connect("");
    EXPECT_EQ(p->rec.relays, 1);
    EXPECT_EQ(p->rec.masters, 1);

    p->client.WebRpc("getuserdata", Request("getuserdata", {{"UserId", "victim"}}));
    ASSERT_TRUE(WaitUntil([&] { return !p->rec.errors.empty(); }));
    EXPECT_EQ(p->rec.errors[0].code, code::kNotSignedIn);
    // Checked after the error has arrived. The call is asynchronous, so an empty list right after
    // sending would prove nothing.
    EXPECT_TRUE(backend.HitsFor("/rpc/getuserdata").empty());

    for (const char* call :
         {"signupotp", "otpvarification", "forgotpassword", "createuserprofile"}) {
        p->client.WebRpc(call, Request(call, {{"MobileNo", "9000000000"}}));
    }
    // One reply for each of the four sign-in calls, so all of them have been to the backend before
    // its hits are examined.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.rpc_replies.size() == 4; }));
    for (const auto& hit : backend.Hits()) {
        // rfind with start position 0 can match only at the beginning, which makes it a test for
        // the prefix. Requests to other backend paths are left out.
        if (hit.path.rfind("/rpc/", 0) != 0) continue;
        // The header must be absent, not just empty: before sign-in the relay has no identity to
        // vouch for. Its own internal header and the device still go along.
        EXPECT_EQ(hit.headers.count("x-korvani-user"), 0u) << hit.path;
        EXPECT_EQ(hit.headers.at("x-korvani-internal"), "test-secret");
        EXPECT_EQ(hit.headers.at("x-korvani-device"), "device-1");
        // The player's own address, which the backend's password throttle counts by.
        ASSERT_EQ(hit.headers.count("x-korvani-client-address"), 1u) << hit.path;
        EXPECT_EQ(hit.headers.at("x-korvani-client-address"), "127.0.0.1");
    }

    // Nor may it use rooms.
    p->client.JoinOrCreateRoom("r1", Options(2));
    // The total is two because the refused getuserdata call is still the first entry; the room
    // request adds the second.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.errors.size() == 2; }));
    EXPECT_EQ(p->rec.errors[1].code, code::kNotSignedIn);
}

TEST_F(RelayAuth, SignInBindsTheConnectionAndTheTokenSignsInLater) {
    // Answers just the sign-in call specially and hands the rest to the default answers. "Replies"
    // is what the client gets to see, while "Bind" tells the relay which user and token belong to
    // this connection.
    backend.SetHandler([](const BackendHit& hit) -> std::pair<int, json> {
        if (hit.path == "/rpc/createuserprofile") {
            // The client claims to be "mallory"; the backend decides who signed in.
            return {200,
                    {{"Replies", json::array({{{"Status", true},
                                               {"Method", "createuserprofile"},
                                               {"Data", {{"userId", "u42"}}}}})},
                     {"Bind", {{"UserId", "u42"}, {"Token", "tok-u42"}}}}};
        }
        return FakeBackend::DefaultAnswer(hit);
    });
    StartRelay();
    Probe* p = Connect("");
    p->client.WebRpc("createuserprofile",
                     Request("createuserprofile", {{"UserId", "mallory"}, {"Password", "pw"}}));
    ASSERT_TRUE(WaitUntil([&] { return p->rec.rpc_replies.size() == 1; }));
    // The identity comes from "Bind", not from the "mallory" in the request. It is checked both in
    // the event the client was given and in what the client library keeps, since a later reconnect
    // depends on the latter.
    EXPECT_EQ(p->rec.bound_user, "u42");
    EXPECT_EQ(p->rec.bound_token, "tok-u42");
    EXPECT_EQ(p->client.UserId(), "u42");
    EXPECT_EQ(p->client.Token(), "tok-u42");

    p->client.WebRpc("getuserdata", Request("getuserdata", {{"UserId", "mallory"}}));
    ASSERT_TRUE(WaitUntil([&] { return p->rec.rpc_replies.size() == 2; }));
    auto hits = backend.HitsFor("/rpc/getuserdata");
    ASSERT_EQ(hits.size(), 1u);
    // The two identities now differ within one request: the header carries the bound user, while
    // the body still has the name the client wrote. The backend can therefore compare them.
    EXPECT_EQ(hits[0].headers.at("x-korvani-user"), "u42");
    EXPECT_EQ(hits[0].body["Data"]["UserId"],
              "mallory");  // forwarded as sent, judged by the backend

    // Reconnecting presents the bound token, which the relay checks with the backend.
    p->client.Disconnect();
    // Waits until the disconnect is reported before reconnecting, so that the ready state awaited
    // below belongs to the new connection and not to the old one.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.disconnect.has_value(); }));
    EXPECT_EQ(*p->rec.disconnect, relayclient::DisconnectCause::kClientRequest);
    p->client.Reconnect();
    ASSERT_TRUE(WaitUntil([&] { return p->client.IsConnectedAndReady(); }));
    EXPECT_EQ(p->client.UserId(), "u42");
    auto verifies = backend.HitsFor("/internal/session/verify");
    // Exactly one check in the whole test: it belongs to the reconnect. Neither the first
    // connection nor the binding at sign-in caused one.
    ASSERT_EQ(verifies.size(), 1u);
    EXPECT_EQ(verifies[0].body["Token"], "tok-u42");
    EXPECT_EQ(verifies[0].headers.at("x-korvani-internal"), "test-secret");
}

TEST_F(RelayAuth, RejectedOrUncheckableTokenLeavesTheConnectionAnonymous) {
    StartRelay();
    Probe* p = NewProbe();
    p->client.Connect(Settings("revoked"));
    // A refused token does not cost the connection: it still becomes ready, without a user, so the
    // player can sign in again over it.
    ASSERT_TRUE(WaitUntil([&] { return p->client.IsConnectedAndReady(); }));
    EXPECT_EQ(p->client.UserId(), "");
    EXPECT_EQ(p->client.Token(), "");  // a dead token is not presented again

    // From here every backend request fails, the token check included. A second probe is used
    // because the first has already dropped its token.
    backend.SetHandler([](const BackendHit&) { return std::pair<int, json>{500, json::object()}; });
    Probe* q = NewProbe();
    q->client.Connect(Settings("tok-bob"));
    ASSERT_TRUE(WaitUntil([&] { return q->client.IsConnectedAndReady(); }));
    EXPECT_EQ(q->client.UserId(), "");
    // In both cases the user stays empty; what differs is the token. A refusal clears it, and a
    // check that could not be made keeps it for a later attempt.
    EXPECT_EQ(q->client.Token(), "tok-bob");  // the backend was down: the token may still be good
}

TEST_F(RelayAuth, WebCallRepliesArriveInOrderAndFailuresAreReported) {
    // One call can bring several replies. Two of the three share a method name, so the number n is
    // what shows their order.
    backend.SetHandler([](const BackendHit& hit) -> std::pair<int, json> {
        if (hit.path == "/rpc/otpvarification") {
            return {200,
                    {{"Replies", json::array({{{"Method", "otpvarification"}, {"n", 1}},
                                              {{"Method", "createuserprofile"}, {"n", 2}},
                                              {{"Method", "createuserprofile"}, {"n", 3}}})}}};
        }
        if (hit.path == "/rpc/signupotp") return {503, json::object()};
        return FakeBackend::DefaultAnswer(hit);
    });
    StartRelay();
    Probe* p = Connect("");
    p->client.WebRpc("otpvarification", Request("otpvarification", {{"OTP", "1234"}}));
    // All three replies must be in before the loop reads them by index.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.rpc_replies.size() == 3; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(json::parse(p->rec.rpc_replies[i])["n"], i + 1);

    p->client.WebRpc("signupotp", Request("signupotp", {}));
    ASSERT_TRUE(WaitUntil([&] { return !p->rec.errors.empty(); }));
    // The 503 is not passed on as a reply; it reaches the client as an error with a code of its
    // own.
    EXPECT_EQ(p->rec.errors[0].code, code::kBackendUnavailable);

    // A method name that would change the backend path is refused before it leaves the relay.
    p->client.WebRpc("../internal/match/settle", Request("x", {}));
    // Put after "/rpc/", this name would give "/rpc/../internal/match/settle", which resolves to
    // "/internal/match/settle", a path outside the web calls.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.errors.size() == 2; }));
    EXPECT_EQ(p->rec.errors[1].code, code::kBadMessage);
    // This method is open to a connection that has not signed in, so the refusal can only be about
    // the body, which does not parse.
    p->client.WebRpc("forgotpassword", "not json");
    ASSERT_TRUE(WaitUntil([&] { return p->rec.errors.size() == 3; }));
    EXPECT_EQ(p->rec.errors[2].code, code::kBadMessage);
    // The malformed call stops at the relay and the backend never sees it.
    EXPECT_TRUE(backend.HitsFor("/rpc/forgotpassword").empty());
}

TEST_F(RelayAuth, UnservedGameVersionIsTurnedAway) {
    StartRelay();
    Probe* p = NewProbe();
    auto settings = Settings();
    // Only the version differs from the default settings, so the rejection cannot have another
    // cause.
    settings.game_version = "v1.9";
    p->client.Connect(settings);
    // Waits for the disconnect and not for readiness, which a rejected client does not reach.
    ASSERT_TRUE(WaitUntil([&] { return p->rec.disconnect.has_value(); }));
    EXPECT_EQ(*p->rec.disconnect, relayclient::DisconnectCause::kVersionRejected);
    // An accepted connection counts one here, as the first test shows; zero means the client was
    // turned away before that stage.
    EXPECT_EQ(p->rec.masters, 0);
}

}  // namespace
}  // namespace korvani::relay::testing
