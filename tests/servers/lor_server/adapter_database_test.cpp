/*
 * Checks AdapterDatabase against real SQLite files, each in a fresh directory. The tests call its
 * setters and IsKestroProvider, then read the tables back through Column, which opens its own
 * read-only connection, so they see what reached the file and not what the object remembers. The
 * fixture starts with two adapter rows and an empty Providers table; the last two tests do without
 * it, to use an absent file, one without the tables and one that is not a database.
 */
#include "servers/lor_server/adapter_database.h"

#include <gtest/gtest.h>

#include "tests/servers/lor_server/lor_test_support.h"
#include "tests/support/temp_home.h"

namespace {

using lor_test::Column;
using lor_test::MakeAdapterDatabase;
using lor_test::Sql;
using velkin::lor_server::AdapterDatabase;

class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    path = velkin::test::FreshDir("db") / "adapters.dat";
    MakeAdapterDatabase(path, {"A1B2C3D4", "E5F6G7H8"});
  }
  // Gives status, attached and handle in that order. The serial must have a row: Column returns an
  // empty vector when nothing matches, and [0] would then read past its end.
  std::vector<std::string> Row(const std::string& serial) {
    return {Column(path, "SELECT status FROM Adapters WHERE adapter_id='" + serial + "'")[0],
            Column(path, "SELECT attached FROM Adapters WHERE adapter_id='" + serial + "'")[0],
            Column(path, "SELECT handle FROM Adapters WHERE adapter_id='" + serial + "'")[0]};
  }

  std::filesystem::path path;
};

// The fixture adds no provider, so the single row counted at the end was put there by the calls
// below, and repeating them did not add a second.
TEST_F(Database, EveryOpenEnsuresTheDmxProviderRowOnce) {
  AdapterDatabase db(path);
  db.SetAdapterStatus("A1B2C3D4", 3);
  db.IsKestroProvider("Something");
  db.SetAdapterStatus("A1B2C3D4", 1);
  EXPECT_EQ(Column(path, "SELECT svc || '|' || proto FROM Providers WHERE ft='Velkin DMX Adapter'"),
            std::vector<std::string>{"VelkinSvrDMX|DMX"});
  EXPECT_EQ(Column(path, "SELECT COUNT(*) FROM Providers"), std::vector<std::string>{"1"});
}

// Acceptance needs the whole description to match and the row's proto to be 'Kestro / LOR': "Box"
// is only a prefix of a stored name, and "DMX Dongle" is stored but with proto DMX.
TEST_F(Database, ProvidersDecideWhichDescriptionsAreAccepted) {
  Sql(path,
      "INSERT INTO Providers VALUES ('O''Neil''s 485 Box', 'svc', 'Kestro / LOR');"
      "INSERT INTO Providers VALUES ('Box, rev=2', 'svc', 'Kestro / LOR');"
      "INSERT INTO Providers VALUES ('DMX Dongle', 'VelkinSvrDMX', 'DMX');");
  AdapterDatabase db(path);
  const std::pair<const char*, bool> cases[] = {
      {"O'Neil's 485 Box", true},  // the apostrophe is bound, not spliced into the SQL
      {"Box, rev=2", true},        // "," and "=" are plain text too
      {"Box", false},
      {"DMX Dongle", false},
      {"O'Neil's 485 Box' OR '1'='1", false},
      {"Velkin DMX Adapter", false},
  };
  for (const auto& [description, accepted] : cases) {
    EXPECT_EQ(db.IsKestroProvider(description), accepted) << description;
  }
}

TEST_F(Database, UpdatesTouchOnlyTheRowOfTheSerial) {
  AdapterDatabase db(path);
  db.SetAdapterStatus("A1B2C3D4", 3);
  db.SetAdapterHandle("A1B2C3D4", 7);
  db.SetAdapterAttached("A1B2C3D4", 0);
  // Spliced into the SQL, this serial would match both rows and set their status to 9; bound as a
  // value it matches none.
  db.SetAdapterStatus("A1B2C3D4' OR '1'='1", 9);
  EXPECT_EQ(Row("A1B2C3D4"), (std::vector<std::string>{"3", "0", "7"}));
  EXPECT_EQ(Row("E5F6G7H8"), (std::vector<std::string>{"0", "1", "0"}));
}

TEST(DatabaseAbsent, MissingFileIsReportedOnceAndNeverCreated) {
  const auto path = velkin::test::FreshDir("nodb") / "adapters.dat";
  int reported = 0;
  AdapterDatabase db(path, [&] { ++reported; });
  EXPECT_FALSE(db.IsKestroProvider("Anything"));
  db.SetAdapterStatus("A1B2C3D4", 3);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(DatabaseBroken, MissingTablesOrAForeignFileChangeNothingAndDoNotThrow) {
  const auto dir = velkin::test::FreshDir("brokendb");
  const auto empty_db = dir / "empty.dat";
  Sql(empty_db, "CREATE TABLE Other (x INTEGER);");
  AdapterDatabase db(empty_db);
  EXPECT_NO_THROW(db.SetAdapterStatus("A1B2C3D4", 3));
  EXPECT_FALSE(db.IsKestroProvider("Box"));
  // The one entry is the table Other, so neither call created the tables it missed.
  EXPECT_EQ(Column(empty_db, "SELECT COUNT(*) FROM sqlite_master"), std::vector<std::string>{"1"});

  const auto junk = dir / "junk.dat";
  {
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("this is not a database file at all, just text", f);
    std::fclose(f);
  }
  // SQLite reads the file header at the first statement, not at open, so the error comes up in the
  // calls below.
  AdapterDatabase junk_db(junk);
  EXPECT_NO_THROW(junk_db.SetAdapterStatus("A1B2C3D4", 3));
  EXPECT_FALSE(junk_db.IsKestroProvider("Box"));
}

}  // namespace
