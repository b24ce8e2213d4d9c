#pragma once

// The editor's music-note font for the whole run: created by the main window, released with it.

#include <filesystem>
#include <memory>

#include "vavoviruv/media/c_font_preview.h"

namespace modTypes {

// A CFontPreview for "velkin music.ttf" in the program folder; any error (a missing or damaged
// file) is ignored and leaves the face unavailable.
std::unique_ptr<vavoviruv::CFontPreview> CreateFontPreview(
    const std::filesystem::path& program_folder);

// Releases it: the font is removed again unless it was installed beforehand.
void ReleaseFontPreview(std::unique_ptr<vavoviruv::CFontPreview>& preview);

}  // namespace modTypes
