#include "api/database.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <thread>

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
                                         std::size_t pool_size, std::string& error) {
    std::unique_ptr<Database> db(new Database());
    const bool postgres = url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
    db->kind_ = postgres ? DbKind::Postgres : DbKind::Sqlite;
    if (pool_size == 0) pool_size = 1;
    try {
        std::string connect;
        if (postgres) {
            connect = PgConnectString(url);
        } else {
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
                *session << "PRAGMA synchronous=NORMAL";
                *session << "PRAGMA busy_timeout=10000";
                *session << "PRAGMA foreign_keys=ON";
            }
            db->free_.push_back(session.get());
            db->sessions_.push_back(std::move(session));
        }
        db->Migrate();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return db;
}

Database::~Database() = default;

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

DbStatus Database::Write(const std::function<bool(soci::session&)>& fn) {
    SessionLease lease(Acquire(), [this](soci::session* s) { Release(s); });
    soci::session& sql = *lease;
    std::string last_error;
    for (int attempt = 0; attempt < kWriteAttemptsMax; ++attempt) {
        std::unique_lock<std::mutex> writer;
        if (kind_ == DbKind::Sqlite) writer = std::unique_lock(sqlite_write_mutex_);
        try {
            sql << (kind_ == DbKind::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        } catch (const std::exception& e) {
            last_error = e.what();
            if (!IsTransientDbError(last_error)) return {false, last_error};
            continue;
        }
        try {
            const bool commit = fn(sql);
            sql << (commit ? "COMMIT" : "ROLLBACK");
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
        if (wrap) sql << "BEGIN";
        fn(sql);
        if (wrap) sql << "COMMIT";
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
