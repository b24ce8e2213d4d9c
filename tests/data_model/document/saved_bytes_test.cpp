// Every file a save, backup, compile or load writes, and the event and channel tables a load
// builds, pinned to the bytes they had before the data model's fast paths were written. The
// show below is generated, so the pins are digests of its outputs; a change that reorders,
// drops or re-encodes a single byte anywhere fails here naming the output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data_model/event_command.h"
#include "data_model/event_record.h"
#include "data_model/file.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"
#include "tests/support/temp_home.h"

namespace {
using namespace VelkinData3;
namespace fs = std::filesystem;
namespace sf = VelkinData3::modSequenceFile;
namespace cmd = VelkinData3::EventCommand;

// Size and 64-bit FNV-1a of some bytes, as "size:digest".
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

std::string FileDigest(const fs::path& p) {
  const auto b = velkin::app::ReadFileBytes(p);
  return Digest(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

std::string CacheDigest(const char* name) { return FileDigest(sf::CachePath(name)); }

std::string EventTableDigest(const File& f) { return Digest(f.Events()->UndoData()); }

std::string ChannelTableDigest(const File& f) {
  std::string lookup;
  const std::string rows = f.Channels()->UndoData(lookup);
  return Digest(rows) + "+" + Digest(lookup);
}

// A fixed pseudo-random sequence: the same show on every machine and library.
struct Lcg {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint32_t>(n)); }
};

// 96 channels on three networks added out of address order, 12 of them RGB channels driving
// plain ones, events of every kind (edit-only negative ones too) given out of order with
// repeats, snap points out of order, drawings.
void BuildShow(File& f) {
  Lcg rng{20261214};
  f.Title = "Byte show";
  f.Author = "Zoë";
  f.AVFile = "/music/song.mp3";
  f.Length = 300 * 44100;
  f.Version = 1.1;
  f.EditCount = 5;
  constexpr int kChannels = 96;
  auto ch = f.Channels();
  auto address = [](int i, int32_t& n, int32_t& d, int32_t& c) {
    n = 1 + i / 48;
    d = 1 + i % 48 / 16;
    c = 1 + i % 16;
  };
  for (int k = 0; k < kChannels; ++k) {
    const int i = (k * 37) % kChannels;
    int32_t n, d, c;
    address(i, n, d, c);
    const int32_t row = ch->Add(n, d, c, "Ch " + std::to_string(i), ch->GetBounds() + 1);
    ch->SetColor(row, static_cast<int32_t>(rng.Next() & 0xFFFFFF));
    if (i >= kChannels - 12) {
      ch->SetDeviceType(row, 12);
      ch->SetSetting(row, 16, 1 + (i % 3));
      ch->SetSetting(row, 17, 1 + (i % 3));
      ch->SetSetting(row, 18, 1 + (2 * i) % 16);
      ch->SetSetting(row, 19, 1 + (2 * i + 1) % 16);
    } else {
      ch->SetDeviceType(row, 1 + i % 3);
      ch->SetSetting(row, i % 256, -i);
    }
  }
  std::vector<EventRecord> records;
  for (int i = 0; i < kChannels; ++i) {
    int32_t n, d, c;
    address(i, n, d, c);
    const bool rgb = i >= kChannels - 12;
    records.push_back({-1, n, d, c, rgb ? cmd::kRgb : cmd::kSetIntensity, 0, 0, 0, 0, 0});
    for (int k = 0; k < 160; ++k) {
      const int32_t sample = rng.Below(f.Length) / 441 * 441 + (k % 4 == 0 ? rng.Below(441) : 0);
      EventRecord r{sample, n, d, c, cmd::kSetIntensity, 0, 0, 0, 0, 0};
      if (rgb) {
        r.Command = cmd::kRgb;
        r.StartIntensity = static_cast<int32_t>(rng.Next() & 0xFFFFFF);
        r.EndIntensity = k % 3 == 0 ? r.StartIntensity : static_cast<int32_t>(rng.Next() & 0xFFFFFF);
        r.Setting = rng.Below(16);
      } else {
        switch (rng.Below(7)) {
          case 0: r.Command = cmd::kSetIntensity, r.StartIntensity = r.EndIntensity = rng.Below(241); break;
          case 1: r.Command = cmd::kFade, r.StartIntensity = rng.Below(241), r.EndIntensity = rng.Below(241); break;
          case 2: r.Command = cmd::kTwinkle, r.StartIntensity = 1, r.EndIntensity = 200, r.Setting = cmd::kOptionTwinkle; break;
          case 3: r.Command = cmd::kShimmer, r.StartIntensity = r.EndIntensity = 90, r.Setting = cmd::kOptionShimmer | cmd::kOptionRandom; break;
          case 4: r.Command = cmd::kFade, r.StartIntensity = 240, r.EndIntensity = 0, r.Setting = cmd::kOptionTwinkle; break;
          case 5: r.Command = cmd::kHold, r.StartIntensity = r.EndIntensity = 10; break;
          default: r.Command = cmd::kSetIntensity, r.StartIntensity = r.EndIntensity = 0; break;
        }
      }
      records.push_back(r);
    }
  }
  // Out of order, so the builder sorts; repeats at one key keep the first.
  for (size_t i = records.size() - 1; i > 0; --i) {
    std::swap(records[i], records[static_cast<size_t>(rng.Below(static_cast<int32_t>(i + 1)))]);
  }
  f.Events()->BulkCreate(records);
  for (int k = 0; k < 300; ++k) f.Timeline()->Add(rng.Below(f.Length));
  auto dr = f.DrawObjects();
  for (int k = 0; k < 20; ++k) {
    int32_t n, dv, c;
    address(rng.Below(kChannels), n, dv, c);
    const int32_t d = dr->Add(n, dv, c);
    if (d < 0) continue;
    dr->SetStyle(d, k % 5);
    dr->SetX1(d, rng.Below(1000));
    dr->SetY1(d, rng.Below(1000));
    dr->SetX2(d, rng.Below(1000));
    dr->SetY2(d, rng.Below(1000));
    dr->SetArcStartThousandths(d, rng.Below(6284));
    dr->SetArcEndThousandths(d, rng.Below(6284));
  }
}

// Runs the show through compile, save, backup and both loads, from a folder of its own so the
// file name stored in the sequence is always the same.
std::map<std::string, std::string> Outputs() {
  const fs::path dir = velkin::test::FreshDir("saved-bytes");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  std::map<std::string, std::string> out;
  {
    for (const char* tool : {sf::kToolCache, sf::kHistoryCache}) {
      std::error_code ec;
      fs::remove(sf::CachePath(tool), ec);
    }
    File f;
    BuildShow(f);
    out["built events"] = EventTableDigest(f);
    out["built channels"] = ChannelTableDigest(f);
    f.Compose();
    out["compose composed.tmp"] = CacheDigest(sf::kComposedFile);
    f.Save("show.qvs", FileTypeQVS);
    out["save show.qvs"] = FileDigest("show.qvs");
    for (const char* cache : {sf::kComposedFile, sf::kDataCache, sf::kChannelCache,
                              sf::kVectorCache, sf::kEventCache}) {
      out[std::string("save ") + cache] = CacheDigest(cache);
    }
    out["saved events"] = EventTableDigest(f);
    f.Save("work.bak", FileTypeBAK);
    out["backup work.bak"] = FileDigest("work.bak");
    out["backup dtcache.tmp"] = CacheDigest(sf::kDataCache);

    File g;
    g.Load("show.qvs", FileTypeQVS);
    out["load events"] = EventTableDigest(g);
    out["load channels"] = ChannelTableDigest(g);
    out["load composed.tmp"] = CacheDigest(sf::kComposedFile);
    g.Save("again.qvs", FileTypeQVS);
    out["resave again.qvs"] = FileDigest("again.qvs");

    File b;
    b.Load("work.bak", FileTypeBAK);
    out["restore events"] = EventTableDigest(b);
    out["restore channels"] = ChannelTableDigest(b);
  }
  fs::current_path(before);
  return out;
}

TEST(SavedBytesTest, EveryOutputKeepsItsBytes) {
  const std::map<std::string, std::string> expected = {
      {"backup dtcache.tmp", "542880:1be470aed0a812e5"},
      {"backup work.bak", "664221:a918054cccb38d39"},
      {"built channels", "120669:dfad77188112d12a+5045:e219b3fb204a8449"},
      {"built events", "2438573:9a07a6d2ac3776d3"},
      {"compose composed.tmp", "1721120:2697f3f11c4ebff3"},
      {"load channels", "120669:dfad77188112d12a+5045:e219b3fb204a8449"},
      {"load composed.tmp", "1568240:321ae3730bde206a"},
      {"load events", "2144377:32caa7cbd949306b"},
      {"restore channels", "120669:dfad77188112d12a+5045:e219b3fb204a8449"},
      {"restore events", "2144377:7ac3f5b3bbcfde05"},
      {"resave again.qvs", "1689590:04f0ac6b776e9ac5"},
      {"save chcache.tmp", "116072:d0690724efa77103"},
      {"save composed.tmp", "1568240:321ae3730bde206a"},
      {"save dtcache.tmp", "1568240:321ae3730bde206a"},
      {"save evcache.tmp", "1200:acbfdfeed5b44fd0"},
      {"save show.qvs", "1689589:b675bd5175fb39d1"},
      {"save vgcache.tmp", "1543:9dbd0f3251f53dde"},
      {"saved events", "2144377:3b73b2d444f440e8"},
  };
  const auto actual = Outputs();
  for (const auto& [name, digest] : actual) {
    const auto it = expected.find(name);
    ASSERT_NE(it, expected.end()) << name;
    EXPECT_EQ(digest, it->second) << name;
  }
  EXPECT_EQ(actual.size(), expected.size());
}

// The pins above hold only if the outputs do not vary from run to run on their own.
TEST(SavedBytesTest, OutputsAreTheSameOnEveryRun) { EXPECT_EQ(Outputs(), Outputs()); }

}  // namespace
