/*
 * Builds the bytes of small sequence files for the import tests. The pieces nest: fields go into a
 * field list, field lists and records serve as parts, and File() puts a marker before each part.
 * Nothing is checked on the way, so a test can hand in damaged, short or empty pieces.
 */
#include "tests/importers/lor_one/lms_fixture.h"

#include "platform/base/le_bytes.h"

namespace lms_test {

std::string Marker() {
  std::string m;
  for (char c : std::string_view("goopblip37")) {
    m.push_back(c);
    m.push_back('\0');
  }
  return m;
}

std::string Field(std::u16string_view name, std::string_view rest) {
  velkin::le::Writer w;
  // The length counts bytes, not characters: "Santa" is written as 10.
  w.U16(static_cast<uint16_t>(name.size() * 2));
  w.Bytes(std::string_view("\x01\x02\x03\x04\x05\x06", 6));
  for (char16_t c : name) w.U16(c);
  w.Bytes(rest);
  w.U8(0x7e);  // the last byte, never part of the rest
  return std::string(w.data().begin(), w.data().end());
}

std::string ChannelField(std::u16string_view name, uint8_t unit, uint8_t circuit) {
  const char rest[] = {9, 9, 9, 9, static_cast<char>(unit), static_cast<char>(circuit), 9};
  return Field(name, std::string_view(rest, sizeof rest));
}

std::string FieldList(const std::vector<std::string>& fields) {
  // The explicit size keeps the zero byte, at which a plain literal would end.
  const std::string separator("\x11\x20\x01\x00", 4);
  std::string part = "head";
  for (const std::string& f : fields) part += separator + f;
  return part + separator + "tail";
}

std::string Records(const std::vector<Record>& records) {
  velkin::le::Writer w;
  for (const Record& r : records) {
    // 2 + 14 + 4 + 4 + 4 + 2 + 2 bytes make the 32 of one record.
    w.I16(r.type);
    for (int i = 0; i < 7; ++i) w.I16(static_cast<int16_t>(0x5a5a));
    w.I32(r.time);
    w.I32(-7);  // unused
    w.I32(r.channel_index);
    w.I16(r.start_level);
    w.I16(r.end_level);
  }
  return std::string(w.data().begin(), w.data().end());
}

std::string File(std::string_view head, const std::vector<std::string>& parts) {
  std::string file(head);
  for (const std::string& p : parts) file += Marker() + "\x01\x02\x03\x04" + p;
  return file;
}

std::string Sequence(const std::string& media, const std::string& channels,
                     const std::string& events, const std::string& info) {
  // The header is part 0, so events land in part 4 and info in part 7.
  return File("LMS header", {media, channels, "part 3", events, "part 5", "part 6", info, "end"});
}

}  // namespace lms_test
