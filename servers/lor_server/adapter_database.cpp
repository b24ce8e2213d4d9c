/*
 * Looks up providers and updates adapter rows in a SQLite file, with a fresh connection for each
 * operation. Open checks that the file exists, sets the lock wait and adds the provider row;
 * Execute then binds and runs the statement, and the caller closes the handle. A failure shows
 * only as a null handle or an empty table, so a lookup answers false and an update does nothing.
 * All that is remembered between operations is whether the missing file was reported.
 */
#include "servers/lor_server/adapter_database.h"

#include <sqlite3.h>

#include <memory>
#include <variant>

namespace velkin::lor_server {
namespace {

// Several servers start together and touch the same file; wait for a lock a while.
constexpr int kBusyTimeoutMs = 2000;

using Value = std::variant<std::string, int64_t>;
using Param = std::pair<const char*, Value>;

// Lets every early return in Execute finalize the statement; sqlite3_close refuses to close a
// connection that still has one.
struct Finalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Runs one statement with its values bound by name and collects the rows as text.
// An empty table means the statement failed.
TextTable Execute(sqlite3* db, const char* sql, std::initializer_list<Param> params) {
  // Stays empty: the failure paths return it, so rows collected before an error are dropped.
  TextTable table;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return table;
  std::unique_ptr<sqlite3_stmt, Finalize> stmt(raw);
  for (const auto& [name, value] : params) {
    const int index = sqlite3_bind_parameter_index(raw, name);
    // SQLite numbers parameters from 1, so 0 means the statement has no parameter of that name,
    // and it is not run.
    if (index == 0) return table;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend
    // on the caller's string.
    const int rc = std::holds_alternative<int64_t>(value)
                       ? sqlite3_bind_int64(raw, index, std::get<int64_t>(value))
                       : sqlite3_bind_text(raw, index, std::get<std::string>(value).c_str(), -1,
                                           SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return table;
  }
  const int columns = sqlite3_column_count(raw);
  std::vector<std::string> names;
  for (int i = 0; i < columns; ++i) {
    const char* n = sqlite3_column_name(raw, i);
    names.emplace_back(n ? n : "");
  }
  TextTable rows;
  // The names go in even when no row follows, so success has at least one entry and differs from
  // the empty table of a failure.
  rows.push_back(std::move(names));
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return table;
    std::vector<std::string> row;
    for (int i = 0; i < columns; ++i) {
      const auto* text = sqlite3_column_text(raw, i);
      // A NULL column becomes empty text, so callers cannot tell the two apart.
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A count read from row 1, column 0; 0 when it cannot be read.
int64_t CountOf(const TextTable& t) {
  // Row 0 holds the column name, so a count of 1 arrives as {"COUNT(*)"}, {"1"} and needs two
  // rows.
  if (t.size() < 2 || t[1].empty()) return 0;
  try {
    return std::stoll(t[1][0]);
  } catch (...) {
    return 0;
  }
}

}  // namespace

AdapterDatabase::AdapterDatabase(std::filesystem::path path, std::function<void()> on_missing)
    : path_(std::move(path)), on_missing_(std::move(on_missing)) {}

TextTable AdapterDatabase::ProviderCount(sqlite3* db, const std::string& ft) {
  return Execute(db, "SELECT COUNT(*) FROM Providers WHERE ft = :ft", {{":ft", ft}});
}

TextTable AdapterDatabase::ProviderFind(sqlite3* db, const std::string& ft) {
  return Execute(db, "SELECT ft, svc, proto FROM Providers WHERE ft = :ft", {{":ft", ft}});
}

// The name :ft stands twice in the SQL but is one parameter, so a single binding serves both
// places.
void AdapterDatabase::EnsureDmxProvider(sqlite3* db) {
  // One statement, so two servers starting together cannot both add the row.
  Execute(db,
          "INSERT INTO Providers (ft, svc, proto) SELECT :ft, :svc, :proto "
          "WHERE NOT EXISTS (SELECT 1 FROM Providers WHERE ft = :ft)",
          {{":ft", std::string("Velkin DMX Adapter")},
           {":svc", std::string("VelkinSvrDMX")},
           {":proto", std::string("DMX")}});
}

sqlite3* AdapterDatabase::Open() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path_, ec)) {
    // The flag is set even without a callback and is not cleared, but the file is looked for again
    // on each call, so one that appears later is used.
    if (!missing_reported_ && on_missing_) on_missing_();
    missing_reported_ = true;
    return nullptr;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it must still be closed; closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The result is ignored: a failed insert does not stop the operation that asked for the handle.
  EnsureDmxProvider(db);
  return db;
}

bool AdapterDatabase::IsKestroProvider(const std::string& description) {
  sqlite3* db = Open();
  if (!db) return false;
  bool accepted = false;
  if (CountOf(ProviderCount(db, description)) > 0) {
    const TextTable found = ProviderFind(db, description);
    // Index 2 is proto in the column order of ProviderFind, so changing that SELECT means changing
    // this. Only the first matching row counts, and the sizes are checked because the row may have
    // gone since the count.
    accepted = found.size() >= 2 && found[1].size() >= 3 && found[1][2] == kKestroProtocol;
  }
  sqlite3_close(db);
  return accepted;
}

// The SQL must name both :value and :serial, or Execute returns before running it. A serial
// without a row changes nothing; no row is added.
void AdapterDatabase::UpdateAdapter(const char* sql, const std::string& serial, int32_t value) {
  sqlite3* db = Open();
  if (!db) return;
  Execute(db, sql, {{":value", int64_t{value}}, {":serial", serial}});
  sqlite3_close(db);
}

void AdapterDatabase::SetAdapterStatus(const std::string& serial, int32_t status) {
  UpdateAdapter("UPDATE Adapters SET status = :value WHERE adapter_id = :serial", serial, status);
}

void AdapterDatabase::SetAdapterAttached(const std::string& serial, int32_t attached) {
  UpdateAdapter("UPDATE Adapters SET attached = :value WHERE adapter_id = :serial", serial,
                attached);
}

void AdapterDatabase::SetAdapterHandle(const std::string& serial, int32_t handle) {
  UpdateAdapter("UPDATE Adapters SET handle = :value WHERE adapter_id = :serial", serial, handle);
}

}  // namespace velkin::lor_server
