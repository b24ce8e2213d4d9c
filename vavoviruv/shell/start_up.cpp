/*
 * Gathers small start-up jobs that work on files, settings and drawing surfaces handed in or
 * looked up, and keep no state between calls. Most failures turn into a plain answer, such as -1,
 * an empty path or false, so a caller can go on without the file or program concerned.
 */
#include "vavoviruv/shell/start_up.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/gdi/surface.h"
#include "vavoviruv/common/mod_registry.h"
#include "vavoviruv/graphics/mod_graphics.h"

namespace modMain {

// The first byte is the low one: 01 00 gives 1, and FF FF gives -1, the same answer as a missing
// file.
int16_t ReadEngineFlag(const std::filesystem::path& folder) {
  std::ifstream in(folder / "ftdinets.dat", std::ios::binary);
  unsigned char b[2];
  if (!in || !in.read(reinterpret_cast<char*>(b), 2)) return -1;
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

std::string VersionCaption(int32_t major, int32_t minor, int32_t revision) {
  return "Version: " + std::to_string(major) + "." + std::to_string(minor) + " Revision " +
         std::to_string(revision);
}

std::string ProgramVersionCaption() {
  return VersionCaption(VELKIN_VERSION_MAJOR, VELKIN_VERSION_MINOR, VELKIN_VERSION_PATCH);
}

void PaintSwatches(const Swatches& s, const std::function<double()>& rnd) {
  constexpr int32_t kWhite = 0xFFFFFF;
  for (velkin::gdi::Surface* p :
       {&s.twinkle, &s.shimmer, &s.solid, &s.random_shimmer, &s.random_twinkle}) {
    p->Cls();
  }
  int32_t h = 0, n = 0;
  // The plain swatch always, the random one unless the run just ended.
  auto step = [&](auto&& draw_on) {
    if (n <= h) {
      draw_on(s.random_twinkle);
    } else {
      // Picks the next run length, 1 to 6, and leaves this step blank. The count then goes on from
      // 1, so h = 3 draws at n = 1, 2 and 3 and skips at 4.
      h = static_cast<int32_t>(std::nearbyint(rnd() * 5 + 1));
      n = 0;
    }
    ++n;
  };
  // The strokes lean 10 to the right, so starting left of the edge also covers the lower left
  // corner: the one from x = -5 ends at 5.
  for (int32_t x = -20; x <= 500; x += 5) {
    auto pair = [x](velkin::gdi::Surface& p) {
      modGraphics::DrawSegment(p, x, 0, x + 10, 20, kWhite);
      modGraphics::DrawSegment(p, x + 1, 0, x + 11, 20, kWhite);
    };
    pair(s.twinkle);
    step(pair);
  }
  // h and n carry over from the loop above, so a run begun there continues here.
  for (int32_t x = -20; x <= 500; x += 4) {
    auto line = [x](velkin::gdi::Surface& p) { modGraphics::DrawSegment(p, x, 0, x, 20, kWhite); };
    line(s.shimmer);
    if (n <= h) {
      line(s.random_shimmer);
    } else {
      h = static_cast<int32_t>(std::nearbyint(rnd() * 5 + 1));
      n = 0;
    }
    ++n;
  }
  modGraphics::FillBox(s.solid, 0, 0, static_cast<int32_t>(s.solid.ScaleWidth()),
                       static_cast<int32_t>(s.solid.ScaleHeight()), kWhite);
}

bool UsableProgramPath(const std::string& path) {
  if (path.empty()) return false;
  const std::filesystem::path p(path);
  std::error_code ec;
  if (!p.is_absolute() || !std::filesystem::is_regular_file(p, ec)) return false;
  using std::filesystem::perms;
  const perms mode = std::filesystem::status(p, ec).permissions();
  // A failed status reports all permission bits as set, so ec is tested first. The bits say that
  // someone may run the file, access that this process may.
  return !ec && (mode & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none &&
         ::access(p.c_str(), X_OK) == 0;
}

std::string HardwareUtilityPath() {
  try {
    const auto value = modRegistry::RegReadValue(modRegistry::Root::kLocalMachine,
                                                 modRegistry::kHardwareUtilityKey, "");
    const std::string path = velkin::registry::RegValueText(value);
    return UsableProgramPath(path) ? path : std::string();
  } catch (...) {
    return {};
  }
}

}  // namespace modMain

namespace modFirstRun {

bool FirstRunSetup(const std::filesystem::path& folder) {
  const auto flag = folder / kFlagFile;
  std::ifstream in(flag);
  if (!in) return false;
  std::string field;
  std::getline(in, field);
  in.close();
  // Only the text before the first comma counts: "-1,5" reads as -1 and sets off the rewrite,
  // while text without a leading number returns false.
  const size_t comma = field.find(',');
  if (comma != std::string::npos) field.resize(comma);
  char* end = nullptr;
  const long value = std::strtol(field.c_str(), &end, 10);
  if (end == field.c_str() || value >= 0) return false;
  std::error_code ec;
  std::filesystem::remove(flag, ec);
  std::ofstream out(flag, std::ios::binary | std::ios::trunc);
  out << "0\r\n";
  return true;
}

}  // namespace modFirstRun
