// Any bytes as a font file: the table reader and the name lookup must stay inside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "vavoviruv/media/font_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vavoviruv::FontTables tables;
  vavoviruv::ReadFontTables(std::span<const uint8_t>(data, size), tables);
  for (uint16_t id = 0; id < 8; ++id) vavoviruv::NameString(tables, id, 0x0409);
  return 0;
}
