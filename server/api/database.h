#pragma once
// Storage: a fixed pool of SOCI sessions to SQLite (a file in the data directory, WAL mode) or
// PostgreSQL (a postgresql:// URL), with the versioned migrations applied at open. Write() runs a
// callback inside one transaction and commits only when it returns true; on SQLite writers are
// serialised in-process (BEGIN IMMEDIATE under a mutex) so a busy database never fails a request,
// on PostgreSQL a deadlock, serialisation failure or lost insert race reruns the callback. SOCI
// errors stay inside this module's callers as exceptions and leave it as DbStatus values.
// Each session keeps the statements its hot calls run prepared (Prepared(), api/prepared.h): the
// parser and planner cost more than running most of our statements. On SQLite no commit waits for
// a WAL checkpoint: a thread of the database's own copies the WAL back into the file.
// Thread-safe; owned by the server (or the admin tool) for its whole run.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace soci {
class session;
class statement;
}  // namespace soci

namespace korvani::api {

enum class DbKind { Sqlite, Postgres };

// SQLite: whether a thread of the database's own runs the WAL checkpoints (Yes: no commit waits
// for one) or each commit past SQLite's threshold runs one itself (No: for a database that lives
// until the process's statics are gone, where a thread must not run on).
enum class CheckpointThread { Yes, No };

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
                                          std::size_t pool_size, std::string& error,
                                          CheckpointThread checkpoints = CheckpointThread::Yes);
    ~Database();

    DbKind kind() const { return kind_; }
    // fn(session) → true commits, false rolls back. Exceptions from fn roll back and turn into an
    // error status (after retries on PostgreSQL's transient failures).
    DbStatus Write(const std::function<bool(soci::session&)>& fn);
    DbStatus Read(const std::function<void(soci::session&)>& fn);

    // Announces, early in a request, that this thread will call Write() shortly (SQLite: the
    // group's leader waits up to kGroupGatherUs for the writes announced, so that they share its
    // commit instead of each paying one). Ends with the thread's next Write() or, when the
    // request turns out not to write, when the intent goes out of scope. One thread, one scope.
    class WriteIntent {
      public:
        explicit WriteIntent(Database& db);
        ~WriteIntent();
        WriteIntent(const WriteIntent&) = delete;
        WriteIntent& operator=(const WriteIntent&) = delete;

      private:
        Database& db_;
        WriteIntent* outer_;
    };
    int SchemaVersion();

    // The statement `query` prepared on `sql` (a session this database leased out), prepared on
    // first use and kept for the session's life; only the thread holding the lease may use it,
    // through RunPrepared / ForEachPrepared (api/prepared.h), which bind and unbind it.
    soci::statement& Prepared(soci::session& sql, const std::string& query);
    // After a run of a statement from Prepared(): a SQLite statement left before its last row
    // would hold its snapshot (and stall the WAL checkpoint) until its next run.
    void Finished(soci::statement& statement);

    // WAL pages after which the checkpoint thread makes writers wait for a full restart of the
    // WAL, so the file stays bounded when passive checkpoints never catch up.
    static constexpr int kWalPagesMax = 16384;
    static constexpr int kCheckpointIntervalMs = 100;

  private:
    Database() = default;
    soci::session* Acquire();
    void Release(soci::session* session);
    void Migrate();
    void Exec(soci::session& sql, const char* statement);
    // One transaction for one callback, retried on transient errors.
    DbStatus WriteAlone(const std::function<bool(soci::session&)>& fn);
    struct GroupWrite {
        const std::function<bool(soci::session&)>* fn;
        DbStatus status;
        bool done = false;  // guarded by group_mutex_
    };
    void RunGroup(const std::vector<GroupWrite*>& batch);
    void RunCheckpoints(std::unique_ptr<soci::session> sql);

    using StatementCache = std::unordered_map<std::string, std::unique_ptr<soci::statement>>;

    DbKind kind_ = DbKind::Sqlite;
    std::vector<std::unique_ptr<soci::session>> sessions_;
    // One per session, made at Open and never rehashed afterwards, so a lookup needs no lock;
    // each cache belongs to whoever holds its session's lease.
    std::unordered_map<soci::session*, StatementCache> prepared_;
    std::mutex pool_mutex_;
    std::condition_variable pool_cv_;
    std::vector<soci::session*> free_;  // guarded by pool_mutex_
    std::mutex sqlite_write_mutex_;
    // SQLite's group commit: writers waiting for the next transaction, and whether one of them
    // is writing one now.
    static constexpr std::size_t kGroupWritesMax = 64;
    // How long a leader waits at most for announced writers (a request's parsing and checks).
    static constexpr int kGroupGatherUs = 300;
    // Called under group_mutex_ by a thread that reaches Write with an intent outstanding.
    void IntentArrived();
    int writers_announced_ = 0;          // intents not yet in the queue; guarded by group_mutex_
    std::condition_variable gather_cv_;  // wakes a gathering leader
    std::mutex group_mutex_;
    std::condition_variable group_cv_;
    std::deque<GroupWrite*> group_queue_;  // guarded by group_mutex_
    bool group_leader_ = false;            // guarded by group_mutex_
    // SQLite: the checkpoint thread and its stop signal.
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_cv_;
    bool checkpoint_stop_ = false;  // guarded by checkpoint_mutex_
    std::thread checkpointer_;
};

// Names an error of PostgreSQL or SQLite as one of the kinds a writer reacts to.
bool IsTransientDbError(const std::string& what);

}  // namespace korvani::api
