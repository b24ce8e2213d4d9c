#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data_model/recordset.h"

namespace VelkinData3::test {

inline std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(VELKIN_TEST_FIXTURES) / name;
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// Runs f and returns the VelkinError it threw; fails the test when it throws nothing.
struct Caught {
  int32_t number = 0;
  std::string description;
};
Caught CatchError(const std::function<void()>& f);

// Every field definition and every cell, in table order, for whole-table comparisons.
struct TableDump {
  std::vector<FieldInfo> fields;
  std::vector<std::vector<RecordValue>> rows;
};
TableDump Dump(const Recordset& rs);
void ExpectSameTable(const TableDump& want, const TableDump& got);

}  // namespace VelkinData3::test
