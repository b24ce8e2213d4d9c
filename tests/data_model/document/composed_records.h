/*
 * Reads the compiled records back from the cache file, not from memory, so a compose has to run
 * first and a later write to that file changes what the next call returns.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "data_model/event_record.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"

namespace velkin::test {

// The compiled records the last compose left in "composed.tmp".
inline std::vector<VelkinData3::EventRecord> ComposedRecords() {
  namespace sf = VelkinData3::modSequenceFile;
  const std::vector<uint8_t> bytes = velkin::app::ReadFileBytes(sf::CachePath(sf::kComposedFile));
  return sf::BytesToRecords(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), 1);
}

}  // namespace velkin::test
