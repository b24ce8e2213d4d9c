// The tables a version 2 import builds, pinned to the bytes they had before the import's fast
// paths were written: a generated file with every awkward case at once (channels out of address
// order, taken and missing addresses, repeated names, effects out of time order and repeated,
// a reversed track list), so a faster staging, sort or channel insertion that changes a single
// row or key fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "data_model/file.h"
#include "importers/lor_two/import.h"
#include "tests/support/temp_home.h"

namespace LorTwoIntake {
namespace {

std::string Digest(std::string_view bytes) {
  uint64_t h = 1469598103934665603ull;
  for (const char c : bytes) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(h));
  return text;
}

struct Lcg {
  uint64_t state;
  uint32_t Below(uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  }
};

std::string WriteShow() {
  const std::string path = (velkin::test::FreshDir("lor-two-bytes") / "show.lms").string();
  std::ofstream out(path, std::ios::binary);
  Lcg rng{37};
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<sequence musicFilename=\"song.mp3\" musicTitle=\"Bytes\" musicAlbum=\"Pinned\">\n"
         "<channels>\n";
  constexpr int kChannels = 300;
  static const char* const kTypes[] = {"intensity", "Intensity", "twinkle", "SHIMMER", "strobe"};
  for (int c = 0; c < kChannels; ++c) {
    const int k = (c * 53) % kChannels;
    out << "<channel name=\"" << (c % 17 == 0 ? std::string("Same") : "Ch " + std::to_string(k))
        << "\" color=\"" << rng.Below(0x1000000) << "\" centiseconds=\"" << 3000 + c << "\"";
    if (c % 11 != 5) {  // some channels have no address of their own
      // Every 13th repeats an address already taken, so an earlier channel must move.
      const int a = c % 13 == 7 ? (k + 13) % kChannels : k;
      out << " unit=\"" << a / 16 + 1 << "\" circuit=\"" << a % 16 + 1 << "\"";
    }
    out << " savedIndex=\"" << c << "\">\n";
    const int effects = 20 + static_cast<int>(rng.Below(40));
    int t = 0;
    for (int e = 0; e < effects; ++e) {
      // Mostly forward in time, sometimes back, sometimes the same span again.
      if (rng.Below(6) != 0) t += static_cast<int>(rng.Below(60));
      if (rng.Below(9) == 0) t = static_cast<int>(rng.Below(3000));
      const int end = t + 1 + static_cast<int>(rng.Below(80));
      out << "<effect type=\"" << kTypes[rng.Below(5)] << "\" startCentisecond=\"" << t
          << "\" endCentisecond=\"" << end << "\"";
      switch (rng.Below(3)) {
        case 0: out << " intensity=\"" << rng.Below(101) << "\""; break;
        case 1:
          out << " startIntensity=\"" << rng.Below(101) << "\" endIntensity=\"" << rng.Below(101)
              << "\"";
          break;
        default: break;
      }
      out << "/>\n";
    }
    out << "</channel>\n";
  }
  out << "</channels>\n<tracks><track><channels>\n";
  for (int c = kChannels - 1; c >= 0; c -= 2) out << "<channel savedIndex=\"" << c << "\"/>\n";
  out << "</channels></track></tracks>\n</sequence>\n";
  return path;
}

TEST(LorTwoImportBytes, TablesKeepTheirBytes) {
  const auto file = Import().Process(WriteShow());
  std::string lookup;
  const std::string channels = file->Channels()->UndoData(lookup);
  const std::map<std::string, std::string> actual = {
      {"channels", Digest(channels)},
      {"channel lookup", Digest(lookup)},
      {"events", Digest(file->Events()->UndoData())},
      {"snap points", Digest(file->Timeline()->UndoData())},
      {"length", std::to_string(file->Length)},
  };
  const std::map<std::string, std::string> expected = {
      {"channels", "374445:b8d07920ae48e5ed"},
      {"channel lookup", "15653:c733641e59e4272d"},
      {"events", "2852217:14c790486c3fc96b"},
      {"snap points", "81601:70a0bb4f8066a5bd"},
      {"length", "3469788"},
  };
  for (const auto& [name, value] : actual) EXPECT_EQ(value, expected.at(name)) << name;
}

}  // namespace
}  // namespace LorTwoIntake
