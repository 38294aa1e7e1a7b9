// A backend for the fuzz targets: the real korvani::api::Backend over SQLite in memory (a file
// on tmpfs) with the seeded lists, a manual clock, a seeded random source and no outside
// providers, plus one player signed up and signed in the way a client does it (so the calls a
// player makes reach their handlers). Single-threaded use; one per fuzz process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/backend.h"
#include "api/database.h"
#include "api/environment.h"

namespace korvani::fuzz {

// Keeps only the last message: a long run sends millions of codes.
class LastMessageSender final : public api::SmsSender {
  public:
    bool Send(const api::TextMessage& message) override {
        last_ = message;
        return true;
    }
    const std::optional<api::TextMessage>& last() const { return last_; }

  private:
    std::optional<api::TextMessage> last_;
};

struct FuzzBackend {
    // Builds everything; aborts with a message when the backend cannot start (a broken harness
    // must not look like a quiet fuzz run).
    FuzzBackend();
    ~FuzzBackend();

    api::ManualClock clock;
    api::SeededRandom random{1};
    LastMessageSender sms;
    api::RefusingSocialVerifier social;
    api::RefusingReceiptVerifier receipts;
    // The advert tokens a fuzz input makes up go through the real check.
    api::SandboxAdVerifier adverts{"fuzz-advert-key", random};
    std::string dir;  // uploads and the outbox; removed at exit
    std::unique_ptr<api::Database> db;
    std::unique_ptr<api::Backend> backend;
    api::Caller player;  // empty user id when the sign-up did not work (then only anonymous)

    // The input with "$USER" and "$TOKEN" replaced by the player's id and session token, which
    // a fuzz input cannot know (seeds use them to reach the signed-in paths).
    std::string WithPlayer(std::string_view input) const;
};

// The state of the fuzz process's backend is reset this often, so a long run does not drift into
// a database where every call is refused (the player signed out, rate limits reached).
inline constexpr int kFuzzCallsPerBackend = 2000;

}  // namespace korvani::fuzz
