#pragma once

// The adapter database "adapters.dat" (SQLite), kept by tools outside the server: the server
// only reads Providers, makes sure the DMX adapter's provider row exists, and updates its own
// adapter's row in Adapters. It never creates the file. Every statement is prepared with its
// values bound by parameter name; the database is opened and closed around each operation;
// failures change nothing and are not reported (several servers share the file).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct sqlite3;

namespace velkin::lor_server {

// Rows of text; row 0 holds the column names.
using TextTable = std::vector<std::vector<std::string>>;

class AdapterDatabase {
 public:
  static constexpr const char* kKestroProtocol = "Kestro / LOR";

  // on_missing runs once, the first time an operation finds no database file.
  AdapterDatabase(std::filesystem::path path, std::function<void()> on_missing = {});

  // True when Providers lists this description with the protocol "Kestro / LOR".
  bool IsKestroProvider(const std::string& description);
  void SetAdapterStatus(const std::string& serial, int32_t status);
  void SetAdapterAttached(const std::string& serial, int32_t attached);
  void SetAdapterHandle(const std::string& serial, int32_t handle);

  // The typed stored queries; db is an open handle.
  static TextTable ProviderCount(sqlite3* db, const std::string& ft);
  static TextTable ProviderFind(sqlite3* db, const std::string& ft);
  static void EnsureDmxProvider(sqlite3* db);

  const std::filesystem::path& path() const { return path_; }

 private:
  // Opens the database (read-write, never creating it) and ensures the DMX provider row;
  // null when it cannot be opened.
  sqlite3* Open();
  void UpdateAdapter(const char* sql, const std::string& serial, int32_t value);

  std::filesystem::path path_;
  std::function<void()> on_missing_;
  bool missing_reported_ = false;
};

}  // namespace velkin::lor_server
