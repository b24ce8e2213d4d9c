#pragma once

// Small builders shared by the server's tests: records, datagrams and an adapter database.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "transport/unit_command_record.h"

namespace lor_test {

using Bytes = std::vector<uint8_t>;
using modPlayback::UnitCommandRecord;

inline UnitCommandRecord Rec(int unit, int circuit, int32_t flags, int32_t v1 = 0, int32_t v2 = 0,
                             int32_t duration = 0) {
  UnitCommandRecord r;
  r.Unit = static_cast<int16_t>(unit);
  r.Circuit = static_cast<int16_t>(circuit);
  r.Flags = flags;
  r.Value1 = v1;
  r.Value2 = v2;
  r.Duration = duration;
  return r;
}

// Records back to back, plus the trailing byte the players add.
inline Bytes Datagram(const std::vector<UnitCommandRecord>& records, bool trailing_byte = true) {
  Bytes out;
  for (const auto& r : records) {
    const auto b = r.ToBytes();
    out.insert(out.end(), b.begin(), b.end());
  }
  if (trailing_byte) out.push_back(0);
  return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline std::string Hex(const Bytes& b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (const uint8_t x : b) {
    if (!s.empty()) s += ' ';
    s += kHex[x >> 4];
    s += kHex[x & 15];
  }
  return s;
}

// Runs SQL on a database file (created when missing); fails the test on an error.
inline void Sql(const std::filesystem::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// First column of every row a query returns, as text ("NULL" for null).
inline std::vector<std::string> Column(const std::filesystem::path& db_path,
                                       const std::string& sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return out;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(stmt, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

// The database as the adapter tools make it: both tables, one row per listed adapter.
inline void MakeAdapterDatabase(const std::filesystem::path& db_path,
                                const std::vector<std::string>& serials) {
  Sql(db_path,
      "CREATE TABLE Adapters (adapter_id TEXT, status INTEGER, attached INTEGER, "
      "handle INTEGER);"
      "CREATE TABLE Providers (ft TEXT, svc TEXT, proto TEXT);");
  for (const auto& s : serials) {
    Sql(db_path, "INSERT INTO Adapters VALUES ('" + s + "', 0, 1, 0);");
  }
}

}  // namespace lor_test
