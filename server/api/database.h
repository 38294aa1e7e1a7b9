#pragma once
// Storage: a fixed pool of SOCI sessions to SQLite (a file in the data directory, WAL mode) or
// PostgreSQL (a postgresql:// URL), with the versioned migrations applied at open. Write() runs a
// callback inside one transaction and commits only when it returns true; on SQLite writers are
// serialised in-process (BEGIN IMMEDIATE under a mutex) so a busy database never fails a request,
// on PostgreSQL a deadlock, serialisation failure or lost insert race reruns the callback. SOCI
// errors stay inside this module's callers as exceptions and leave it as DbStatus values.
// Thread-safe; owned by the server (or the admin tool) for its whole run.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace soci {
class session;
}

namespace korvani::api {

enum class DbKind { Sqlite, Postgres };

struct DbStatus {
    bool ok = true;
    std::string error;
};

class Database {
  public:
    // url empty or "sqlite:PATH" → SQLite (default file korvani.db in data_dir); "postgresql://"
    // → PostgreSQL. Returns null and sets error on failure.
    static std::unique_ptr<Database> Open(const std::string& url,
                                          const std::filesystem::path& data_dir,
                                          std::size_t pool_size, std::string& error);
    ~Database();

    DbKind kind() const { return kind_; }
    // fn(session) → true commits, false rolls back. Exceptions from fn roll back and turn into an
    // error status (after retries on PostgreSQL's transient failures).
    DbStatus Write(const std::function<bool(soci::session&)>& fn);
    DbStatus Read(const std::function<void(soci::session&)>& fn);
    int SchemaVersion();

  private:
    Database() = default;
    soci::session* Acquire();
    void Release(soci::session* session);
    void Migrate();

    DbKind kind_ = DbKind::Sqlite;
    std::vector<std::unique_ptr<soci::session>> sessions_;
    std::mutex pool_mutex_;
    std::condition_variable pool_cv_;
    std::vector<soci::session*> free_;  // guarded by pool_mutex_
    std::mutex sqlite_write_mutex_;
};

// Names an error of PostgreSQL or SQLite as one of the kinds a writer reacts to.
bool IsTransientDbError(const std::string& what);

}  // namespace korvani::api
