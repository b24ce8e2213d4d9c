#pragma once

#include <cstdint>
#include <span>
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
  // Receives the encoded bytes in order. Begin comes first, with the exact total size.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void Begin(uint64_t total_bytes) = 0;
    virtual void Put(std::span<const uint8_t> piece) = 0;
  };

  static std::vector<uint8_t> Write(const Recordset& rs);
  // Streams the file: large values pass to the sink without being copied.
  static void Write(const Recordset& rs, Sink& sink);
};

}  // namespace VelkinData3::adtg
