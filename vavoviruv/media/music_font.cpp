#include "vavoviruv/media/music_font.h"

#include "platform/base/velkin_error.h"

namespace modTypes {

std::unique_ptr<vavoviruv::CFontPreview> CreateFontPreview(
    const std::filesystem::path& program_folder) {
  auto preview = std::make_unique<vavoviruv::CFontPreview>();
  try {
    preview->set_FontFile(program_folder / "velkin music.ttf");
  } catch (const velkin::VelkinError&) {
    // The lists then show the names in a standard face.
  }
  return preview;
}

void ReleaseFontPreview(std::unique_ptr<vavoviruv::CFontPreview>& preview) { preview.reset(); }

}  // namespace modTypes
