#pragma once

// A saved sequence file as stored: its bytes, and a copy rewritten the way an older save left it.

#include <filesystem>
#include <string>
#include <vector>

#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"

namespace velkin::test {

// Every byte of a file, as a string.
inline std::string FileBytes(const std::filesystem::path& p) {
  const auto b = velkin::app::ReadFileBytes(p);
  return std::string(b.begin(), b.end());
}

// A copy at `to` of the saved sequence at `from` whose channel rows carry `names` instead, as
// an older save that wrote "?" for every character Windows-1252 lacks would have left them.
inline void WithStoredNames(const std::filesystem::path& from, const std::filesystem::path& to,
                            const std::vector<std::string>& names) {
  namespace sf = VelkinData3::modSequenceFile;
  VelkinData3::Recordset header;
  header.Open(from);
  header.MoveFirst();
  VelkinData3::Recordset channels = sf::BytesToTable(header.GetString("channels"));
  channels.MoveFirst();
  for (const std::string& name : names) {
    channels.MoveNext();
    channels.SetValue("name", name);
  }
  header.SetValue("channels", sf::TableToBytes(channels));
  header.Save(to);
}

}  // namespace velkin::test
