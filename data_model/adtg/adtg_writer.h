#pragma once

#include <cstdint>
#include <vector>

#include "data_model/recordset.h"

namespace VelkinData3::adtg {

// Encodes a recordset as the ADTG TableGram ADO writes for a committed client-side recordset:
// the same fixed blocks, one descriptor per field and one original-row element per row, in
// table order. Fields with default attributes are written nullable. Throws VelkinError, before
// producing anything, when the table cannot be stored (no fields, bad or repeated names, a text
// longer than its field, a value over 2 GB).
class AdtgWriter {
 public:
  static std::vector<uint8_t> Write(const Recordset& rs);
};

}  // namespace VelkinData3::adtg
