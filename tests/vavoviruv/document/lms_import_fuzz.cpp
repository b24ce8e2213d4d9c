// libFuzzer target: any bytes given to the editor's own .lms reader are refused with a reason
// or become a document, never a crash or an event of an intensity no output can show.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "data_model/events.h"
#include "data_model/file.h"
#include "vavoviruv/document/lms_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  modImportLMS::LmsContent content;
  try {
    content = modImportLMS::ParseFile(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const modImportLMS::LmsFormatError&) {
    return 0;
  }
  VelkinData3::File file;
  file.AutoRefresh = false;
  modImportLMS::BuildSequence(file, content);
  const auto& events = *file.Events();
  for (int32_t i = 0; i <= events.GetBounds(); ++i) {
    const int32_t s = events.StartIntensity(i), e = events.EndIntensity(i);
    if (s < 1 || s > 240 || e < 1 || e > 240) std::abort();
  }
  return 0;
}
