#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data_model/recordset.h"

namespace VelkinData3::adtg {

// What a saved recordset holds: its fields and its visible rows in file order.
struct AdtgTable {
  std::vector<FieldInfo> fields;
  std::vector<std::vector<RecordValue>> rows;
  // Only when fields are read in place: per row and column, the bytes of a text value of such
  // a field, left in the input (its cell then holds an empty text); empty elsewhere.
  std::vector<std::vector<std::span<const uint8_t>>> in_place;
};

// Parses one ADTG TableGram as ADO saves it. The bytes are outside input: every length and
// count is checked against what is there. Pending edits are applied (deleted rows dropped,
// changed rows carry their new values, inserted rows kept). Anything the suite cannot hold
// (other column types, hierarchical recordsets) or any inconsistency throws VelkinError
// (bad file format) naming the fault and its byte offset; nothing is returned then.
class AdtgReader {
 public:
  static AdtgTable Read(std::span<const uint8_t> bytes);
  // The same, with the text values of the named fields (case aside) left in `bytes` instead
  // of copied: for the long fields of a large file, read once and dropped.
  static AdtgTable Read(std::span<const uint8_t> bytes,
                        std::span<const std::string_view> in_place_fields);

 private:
  struct Column;
  class Impl;
};

}  // namespace VelkinData3::adtg
