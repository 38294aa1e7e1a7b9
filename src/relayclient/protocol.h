// The words of the relay protocol shared by the relay service and its client library: the
// protocol version, the operation names and the error codes. The message layouts are described in
// docs/relay-protocol.md; both sides must change together.
#pragma once

#include <string_view>

namespace korvani::relayclient {

// Bumped on every change a peer of the previous version could not read.
constexpr int kProtocolVersion = 1;

// Error codes carried by "error", "join_failed" and "join_random_failed". The room codes are the
// ones the game tests for; the small numbers are the protocol's own.
namespace error_code {
constexpr int kBadMessage = 1;            // not JSON, not an object, a member of the wrong type
constexpr int kUnknownOp = 2;             // an operation this relay does not know
constexpr int kNotAllowed = 3;            // not in this state (no hello yet, not in a room, busy)
constexpr int kNotSignedIn = 4;           // needs an authenticated connection
constexpr int kRateLimited = 5;           // too many messages per second
constexpr int kBackendUnavailable = 6;    // the backend could not be reached or failed
constexpr int kVersionRejected = 7;       // protocol or game version not served here
constexpr int kBusy = 8;                  // too many web calls in flight on this connection
constexpr int kServiceFull = 9;           // the relay's room or connection limit is reached
constexpr int kBadOptions = 10;           // room options out of range
constexpr int kNoMatchFound = 32760;      // a random join found no room
constexpr int kGameFull = 32765;          // the room has no free seat
constexpr int kGameClosed = 32764;        // the room takes no joins
constexpr int kGameExists = 32766;        // create: a room of that name exists
constexpr int kGameDoesNotExist = 32758;  // join: no room of that name
constexpr int kRejoinNotFound = 32748;    // rejoin: no inactive member for this user
constexpr int kPluginNotFound = 32751;    // create: the room names an unknown plug-in
}  // namespace error_code

// Texts of the "cause" member of "closing", the relay's last message before it closes.
namespace close_cause {
constexpr std::string_view kServerShutdown = "ServerShutdown";
constexpr std::string_view kVersionRejected = "VersionRejected";
constexpr std::string_view kHelloTimeout = "HelloTimeout";
constexpr std::string_view kSignInTimeout = "SignInTimeout";  // anonymous for too long
constexpr std::string_view kTooSlow = "TooSlow";
constexpr std::string_view kServiceFull = "ServiceFull";
}  // namespace close_cause

}  // namespace korvani::relayclient
