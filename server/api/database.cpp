#include "api/database.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <mutex>
#include <thread>
#include <vector>

#include "api/migrations.h"
#include "api/private_files.h"
#include "common/log_text.h"

namespace korvani::api {

namespace {

constexpr int kWriteAttemptsMax = 8;

class SessionLease {
  public:
    SessionLease(soci::session* s, std::function<void(soci::session*)> release)
        : session_(s), release_(std::move(release)) {}
    ~SessionLease() { release_(session_); }
    soci::session& operator*() { return *session_; }

  private:
    soci::session* session_;
    std::function<void(soci::session*)> release_;
};

// libpq keyword form of a postgresql:// URL (SOCI reads only that form):
// postgresql://[user[:password]@]host[:port][/dbname][?key=value&...]
std::string PgConnectString(const std::string& url) {
    std::string rest = url.substr(url.find("://") + 3);
    std::string params;
    if (auto q = rest.find('?'); q != std::string::npos) {
        params = rest.substr(q + 1);
        rest.resize(q);
    }
    std::string dbname;
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        dbname = rest.substr(slash + 1);
        rest.resize(slash);
    }
    std::string user, password;
    if (auto at = rest.rfind('@'); at != std::string::npos) {
        user = rest.substr(0, at);
        rest = rest.substr(at + 1);
        if (auto colon = user.find(':'); colon != std::string::npos) {
            password = user.substr(colon + 1);
            user.resize(colon);
        }
    }
    std::string host = rest, port;
    if (auto colon = rest.rfind(':');
        colon != std::string::npos && rest.find(']') == std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    auto quote = [](const std::string& v) {
        std::string out = "'";
        for (char c : v) {
            if (c == '\\' || c == '\'') out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string out;
    auto add = [&](const char* key, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += ' ';
        out += std::string(key) + "=" + quote(value);
    };
    add("host", host);
    add("port", port);
    add("user", user);
    add("password", password);
    add("dbname", dbname);
    std::size_t start = 0;
    while (start < params.size()) {
        auto end = params.find('&', start);
        if (end == std::string::npos) end = params.size();
        const std::string pair = params.substr(start, end - start);
        if (auto eq = pair.find('='); eq != std::string::npos)
            add(pair.substr(0, eq).c_str(), pair.substr(eq + 1));
        start = end + 1;
    }
    return out;
}

// Process-wide, before SQLite's first connection (later calls are refused by SQLite and change
// nothing): a session is leased to one thread at a time, so the connection mutex of SQLite's
// default (serialized) mode is pure cost; and its memory statistics, which we never read, put
// one process-wide mutex around every allocation of every session.
void ConfigureSqlite() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
        sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
}

}  // namespace

bool IsTransientDbError(const std::string& what) {
    // 40001 serialization_failure, 40P01 deadlock_detected, 23505 unique_violation (a concurrent
    // writer inserted the same key first: the rerun sees its row), SQLite busy or locked.
    for (const char* marker : {"40001", "40P01", "23505", "could not serialize", "deadlock",
                               "duplicate key", "database is locked", "busy"})
        if (what.find(marker) != std::string::npos) return true;
    return false;
}

std::unique_ptr<Database> Database::Open(const std::string& url,
                                         const std::filesystem::path& data_dir,
                                         std::size_t pool_size, std::string& error,
                                         CheckpointThread checkpoint_thread) {
    std::unique_ptr<Database> db(new Database());
    const bool postgres = url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
    db->kind_ = postgres ? DbKind::Postgres : DbKind::Sqlite;
    if (pool_size == 0) pool_size = 1;
    try {
        std::string connect;
        if (postgres) {
            connect = PgConnectString(url);
        } else {
            ConfigureSqlite();
            std::filesystem::path file = url.rfind("sqlite:", 0) == 0
                                             ? std::filesystem::path(url.substr(7))
                                             : data_dir / "korvani.db";
            if (file.has_parent_path() && !std::filesystem::exists(file.parent_path()) &&
                !MakePrivateDirectory(file.parent_path(), error))
                return nullptr;
            // SQLite gives the -wal and -shm files the database file's mode: create it
            // owner-only first, and tighten the files of an older installation.
            if (!MakePrivateFile(file, CreateIfMissing::Yes, error)) return nullptr;
            for (const char* suffix : {"-wal", "-shm", "-journal"})
                if (!MakePrivateFile(file.string() + suffix, CreateIfMissing::No, error))
                    return nullptr;
            connect = "db=" + file.string() + " timeout=10";
        }
        for (std::size_t i = 0; i < pool_size; ++i) {
            auto session = std::make_unique<soci::session>();
            if (postgres)
                session->open(*soci::factory_postgresql(), connect);
            else
                session->open(*soci::factory_sqlite3(), connect);
            if (!postgres) {
                *session << "PRAGMA journal_mode=WAL";
                // A commit is written to the WAL (the operating system's page cache) before it
                // is answered, so it survives the process being killed; only a crash of the
                // machine itself may lose the last commits (they are synced at checkpoints).
                *session << "PRAGMA synchronous=NORMAL";
                *session << "PRAGMA busy_timeout=10000";
                *session << "PRAGMA foreign_keys=ON";
                // Checkpoints run on the checkpoint thread, never inside a writer's commit.
                if (checkpoint_thread == CheckpointThread::Yes)
                    *session << "PRAGMA wal_autocheckpoint=0";
                // A write's savepoint journal (group commit) stays in memory, never a temp file.
                *session << "PRAGMA temp_store=MEMORY";
            }
            db->free_.push_back(session.get());
            db->prepared_[session.get()];
            db->sessions_.push_back(std::move(session));
        }
        db->Migrate();
        if (!postgres && checkpoint_thread == CheckpointThread::Yes) {
            auto checkpoints = std::make_unique<soci::session>();
            checkpoints->open(*soci::factory_sqlite3(), connect);
            *checkpoints << "PRAGMA busy_timeout=10000";
            *checkpoints << "PRAGMA wal_autocheckpoint=0";
            // A WAL that was restarted is cut back to this size instead of keeping its peak.
            *checkpoints << "PRAGMA journal_size_limit=67108864";
            Database* raw = db.get();
            db->checkpointer_ = std::thread(
                [raw, s = std::move(checkpoints)]() mutable { raw->RunCheckpoints(std::move(s)); });
        }
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return db;
}

Database::~Database() {
    if (checkpointer_.joinable()) {
        {
            std::lock_guard lock(checkpoint_mutex_);
            checkpoint_stop_ = true;
        }
        checkpoint_cv_.notify_all();
        checkpointer_.join();
    }
}

void Database::RunCheckpoints(std::unique_ptr<soci::session> sql) {
    std::unique_lock lock(checkpoint_mutex_);
    while (!checkpoint_stop_) {
        checkpoint_cv_.wait_for(lock, std::chrono::milliseconds(kCheckpointIntervalMs),
                                [&] { return checkpoint_stop_; });
        if (checkpoint_stop_) break;
        lock.unlock();
        try {
            // PASSIVE copies what no reader still needs and never blocks a writer; the fsyncs
            // happen here, outside every request.
            int busy = 0, log_pages = 0, copied = 0;
            *sql << "PRAGMA wal_checkpoint(PASSIVE)", soci::into(busy), soci::into(log_pages),
                soci::into(copied);
            if (log_pages > kWalPagesMax) {
                // Readers kept the checkpoint from catching up: let writers wait this once until
                // the WAL starts over.
                *sql << "PRAGMA wal_checkpoint(RESTART)", soci::into(busy), soci::into(log_pages),
                    soci::into(copied);
            }
        } catch (const std::exception& e) {
            spdlog::warn("WAL checkpoint failed: {}", logtext::LogText(e.what()));
        }
        lock.lock();
    }
    lock.unlock();
    try {
        *sql << "PRAGMA wal_checkpoint(PASSIVE)";
    } catch (const std::exception&) {
    }
}

soci::statement& Database::Prepared(soci::session& sql, const std::string& query) {
    StatementCache& cache = prepared_.at(&sql);
    if (auto it = cache.find(query); it != cache.end()) return *it->second;
    auto statement = std::make_unique<soci::statement>(sql);
    statement->alloc();
    // Kept only once prepared: a statement that failed to prepare is not reused.
    statement->prepare(query);
    return *cache.emplace(query, std::move(statement)).first->second;
}

void Database::Finished(soci::statement& statement) {
    if (kind_ != DbKind::Sqlite) return;
    auto* backend = static_cast<soci::sqlite3_statement_backend*>(statement.get_backend());
    if (backend && backend->stmt_) sqlite_api::sqlite3_reset(backend->stmt_);
}

void Database::Exec(soci::session& sql, const char* statement) {
    // SQLite: BEGIN and COMMIT cost a parse each time like any other statement. PostgreSQL
    // keeps transaction control out of its prepared statements.
    if (kind_ != DbKind::Sqlite) {
        sql << statement;
        return;
    }
    soci::statement& st = Prepared(sql, statement);
    struct Reset {
        Database& db;
        soci::statement& st;
        ~Reset() { db.Finished(st); }
    } reset{*this, st};
    // true: SOCI's SQLite back end steps a statement only when asked for a row.
    st.execute(true);
}

soci::session* Database::Acquire() {
    std::unique_lock lock(pool_mutex_);
    pool_cv_.wait(lock, [&] { return !free_.empty(); });
    auto* s = free_.back();
    free_.pop_back();
    return s;
}

void Database::Release(soci::session* session) {
    {
        std::lock_guard lock(pool_mutex_);
        free_.push_back(session);
    }
    pool_cv_.notify_one();
}

namespace {

// The innermost intent of this thread that has not reached Write yet (null: none).
struct ThreadIntent {
    Database* db = nullptr;
    bool pending = false;
};
thread_local ThreadIntent thread_intent;

}  // namespace

Database::WriteIntent::WriteIntent(Database& db) : db_(db), outer_(nullptr) {
    // Only the outermost intent of a thread counts: a nested one changes nothing.
    if (db_.kind_ != DbKind::Sqlite || thread_intent.db) return;
    std::lock_guard lock(db_.group_mutex_);
    ++db_.writers_announced_;
    thread_intent = {&db_, true};
    outer_ = this;
}

Database::WriteIntent::~WriteIntent() {
    if (outer_ != this) return;
    {
        std::lock_guard lock(db_.group_mutex_);
        if (thread_intent.pending) --db_.writers_announced_;
    }
    thread_intent = {};
    // A leader waiting for this write goes on without it.
    db_.gather_cv_.notify_one();
}

void Database::IntentArrived() {
    if (thread_intent.db != this || !thread_intent.pending) return;
    thread_intent.pending = false;
    --writers_announced_;
}

DbStatus Database::Write(const std::function<bool(soci::session&)>& fn) {
    if (kind_ != DbKind::Sqlite) return WriteAlone(fn);
    // Group commit: the writers that arrive while a transaction is being written queue up, and
    // one of them (the leader) runs the whole queue as one transaction, each callback inside a
    // savepoint of its own, so that each keeps its all-or-nothing while they share the cost of a
    // commit. Nobody's callback is answered before the commit that holds it.
    GroupWrite me{&fn, {}, false};
    std::unique_lock lock(group_mutex_);
    group_queue_.push_back(&me);
    IntentArrived();
    gather_cv_.notify_one();
    while (!me.done) {
        if (group_leader_) {
            group_cv_.wait(lock);
            continue;
        }
        group_leader_ = true;
        // Writers that announced themselves are a request's parsing away: waiting that long for
        // them lets one commit (the WAL write of every page the writes changed, most of them
        // the same pages) carry them all. A writer alone never waits.
        const auto gather_until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(kGroupGatherUs);
        while (writers_announced_ > 0 && group_queue_.size() < kGroupWritesMax &&
               gather_cv_.wait_until(lock, gather_until) != std::cv_status::timeout) {
        }
        std::vector<GroupWrite*> batch;
        while (!group_queue_.empty() && batch.size() < kGroupWritesMax) {
            batch.push_back(group_queue_.front());
            group_queue_.pop_front();
        }
        lock.unlock();
        try {
            RunGroup(batch);
        } catch (...) {
            // Whatever went wrong, the batch gets an answer and the next writer may lead.
            for (GroupWrite* w : batch)
                if (w->status.ok) w->status = {false, "the group commit failed"};
        }
        lock.lock();
        for (GroupWrite* w : batch)
            w->done = true;
        group_leader_ = false;
        group_cv_.notify_all();
    }
    return me.status;
}

void Database::RunGroup(const std::vector<GroupWrite*>& batch) {
    // Callbacks to run again in transactions of their own: one failed in a way a rerun may
    // cure (busy), or the shared transaction was lost under them.
    std::vector<GroupWrite*> alone;
    {
        SessionLease lease(Acquire(), [this](soci::session* s) { Release(s); });
        soci::session& sql = *lease;
        std::unique_lock writer(sqlite_write_mutex_);
        bool open = false;
        try {
            Exec(sql, "BEGIN IMMEDIATE");
            open = true;
        } catch (const std::exception&) {
        }
        std::vector<GroupWrite*> kept;  // answered once the commit is through
        for (std::size_t i = 0; open && i < batch.size(); ++i) {
            GroupWrite* w = batch[i];
            try {
                Exec(sql, "SAVEPOINT one_write");
                const bool keep = (*w->fn)(sql);
                if (!keep) Exec(sql, "ROLLBACK TO one_write");
                Exec(sql, "RELEASE one_write");
                kept.push_back(w);
                continue;
            } catch (const std::exception& e) {
                w->status = {false, e.what()};
            } catch (...) {
                w->status = {false, "a write failed with an exception of unknown type"};
            }
            try {
                Exec(sql, "ROLLBACK TO one_write");
                Exec(sql, "RELEASE one_write");
            } catch (const std::exception&) {
                // The transaction itself is gone (SQLite rolls it back whole on some errors):
                // everything of this batch runs again alone.
                open = false;
                try {
                    sql << "ROLLBACK";
                } catch (const std::exception&) {
                }
                alone.insert(alone.end(), kept.begin(), kept.end());
                kept.clear();
                alone.insert(alone.end(), batch.begin() + static_cast<std::ptrdiff_t>(i),
                             batch.end());
                break;
            }
            if (IsTransientDbError(w->status.error))
                alone.push_back(w);
            else
                spdlog::error("database write failed: {}", logtext::LogText(w->status.error));
        }
        if (open) {
            try {
                Exec(sql, "COMMIT");
                for (GroupWrite* w : kept)
                    w->status = {};
            } catch (const std::exception& e) {
                try {
                    sql << "ROLLBACK";
                } catch (const std::exception&) {
                }
                spdlog::warn("group commit failed, its writes run again alone: {}",
                             logtext::LogText(e.what()));
                alone.insert(alone.end(), kept.begin(), kept.end());
            }
        } else if (alone.empty()) {
            // BEGIN failed: every write takes its own turn, with the retries of WriteAlone.
            alone = batch;
        }
    }
    for (GroupWrite* w : alone)
        w->status = WriteAlone(*w->fn);
}

DbStatus Database::WriteAlone(const std::function<bool(soci::session&)>& fn) {
    SessionLease lease(Acquire(), [this](soci::session* s) { Release(s); });
    soci::session& sql = *lease;
    std::string last_error;
    for (int attempt = 0; attempt < kWriteAttemptsMax; ++attempt) {
        std::unique_lock<std::mutex> writer;
        if (kind_ == DbKind::Sqlite) writer = std::unique_lock(sqlite_write_mutex_);
        try {
            Exec(sql, kind_ == DbKind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (const std::exception& e) {
            last_error = e.what();
            if (!IsTransientDbError(last_error)) return {false, last_error};
            continue;
        }
        try {
            const bool commit = fn(sql);
            Exec(sql, commit ? "COMMIT" : "ROLLBACK");
            return {};
        } catch (const std::exception& e) {
            last_error = e.what();
            try {
                sql << "ROLLBACK";
            } catch (const std::exception&) {
            }
            if (!IsTransientDbError(last_error)) break;
            writer = {};
            std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
        }
    }
    spdlog::error("database write failed: {}", logtext::LogText(last_error));
    return {false, last_error};
}

DbStatus Database::Read(const std::function<void(soci::session&)>& fn) {
    SessionLease lease(Acquire(), [this](soci::session* s) { Release(s); });
    soci::session& sql = *lease;
    // On SQLite one read transaction per call: a consistent snapshot for all its statements and
    // one lock round instead of one per statement.
    const bool wrap = kind_ == DbKind::Sqlite;
    try {
        if (wrap) Exec(sql, "BEGIN");
        fn(sql);
        if (wrap) Exec(sql, "COMMIT");
        return {};
    } catch (const std::exception& e) {
        if (wrap) {
            try {
                sql << "ROLLBACK";
            } catch (const std::exception&) {
            }
        }
        spdlog::error("database read failed: {}", logtext::LogText(e.what()));
        return {false, e.what()};
    }
}

void Database::Migrate() {
    soci::session& sql = *sessions_.front();
    sql << "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
           "applied_ms BIGINT NOT NULL)";
    const auto& steps = Migrations();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int version = static_cast<int>(i) + 1;
        int applied = 0;
        sql << "SELECT COUNT(*) FROM schema_migrations WHERE version = :v", soci::use(version),
            soci::into(applied);
        if (applied) continue;
        soci::transaction txn(sql);
        for (const auto& statement : steps[i])
            sql << statement;
        const long long now = 0;
        sql << "INSERT INTO schema_migrations (version, applied_ms) VALUES (:v, :t)",
            soci::use(version), soci::use(now);
        txn.commit();
        spdlog::info("database migrated to version {}", version);
    }
}

int Database::SchemaVersion() {
    int version = 0;
    Read([&](soci::session& sql) {
        soci::indicator ind;
        sql << "SELECT MAX(version) FROM schema_migrations", soci::into(version, ind);
        if (ind != soci::i_ok) version = 0;
    });
    return version;
}

}  // namespace korvani::api
