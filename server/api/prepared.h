#pragma once
// Running a statement a session keeps prepared (Database::Prepared): the same into / use
// elements as `sql << query, ...`, bound for this run only and unbound afterwards, so one
// prepared statement serves every call with its own variables. For the statements of the hot
// calls (sign-in checks, profiles, stakes and settlements); anything else stays `sql << ...`.
#include <soci/soci.h>

#include <string>
#include <utility>

#include "api/database.h"

namespace korvani::api {

struct PreparedRun {
    bool got_data = false;        // a row arrived in the intos
    long long affected_rows = 0;  // rows an INSERT, UPDATE or DELETE changed
};

namespace detail {

// Unbinds and resets the statement however the run ends (an exception included).
class PreparedUse {
  public:
    PreparedUse(Database& db, soci::statement& st) : db_(db), st_(st) {}
    ~PreparedUse() {
        try {
            st_.bind_clean_up();
        } catch (...) {
        }
        db_.Finished(st_);
    }
    PreparedUse(const PreparedUse&) = delete;
    PreparedUse& operator=(const PreparedUse&) = delete;

  private:
    Database& db_;
    soci::statement& st_;
};

}  // namespace detail

// Runs `query` once, the first row (if any) landing in the intos.
template <class... Elements>
PreparedRun RunPrepared(Database& db, soci::session& sql, const std::string& query,
                        Elements&&... elements) {
    soci::statement& st = db.Prepared(sql, query);
    detail::PreparedUse use(db, st);
    (st.exchange(std::forward<Elements>(elements)), ...);
    st.define_and_bind();
    PreparedRun run;
    run.got_data = st.execute(true);
    run.affected_rows = st.get_affected_rows();
    return run;
}

// Runs `query` and calls row() after each row has landed in the intos.
template <class Row, class... Elements>
void ForEachPrepared(Database& db, soci::session& sql, const std::string& query, Row&& row,
                     Elements&&... elements) {
    soci::statement& st = db.Prepared(sql, query);
    detail::PreparedUse use(db, st);
    (st.exchange(std::forward<Elements>(elements)), ...);
    st.define_and_bind();
    for (bool more = st.execute(true); more; more = st.fetch())
        row();
}

}  // namespace korvani::api
