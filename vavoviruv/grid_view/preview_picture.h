#pragma once

// The display picture of a sequence: loaded (or the default picture in its place), brightened or
// darkened, and fitted into a buffer of another size for the light layout.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "platform/gdi/picture.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/grid_view/light_objects.h"

namespace modGraphics {

inline constexpr char kPictureMissingMessage[] =
    "The picture file saved in this sequence could not be located.  The picture has been changed "
    "to the default picture instead.";

// The picture of a sequence without one, or whose picture is gone.
std::filesystem::path DefaultPicturePath(const std::filesystem::path& program_folder);

struct DisplayPicture {
  velkin::gdi::PicturePtr picture;    // never null: black when nothing could be read
  std::vector<std::string> messages;  // boxes to show, in order
};

// Loads `file.Picture`. An empty name becomes the default picture silently, a missing file the
// default with a message; only these two change `file.Picture`. A picture that cannot be read
// gives the error message and the default picture (a black one when that fails too) and never
// stops the caller. The brightness (percent) is applied when it is not 100.
DisplayPicture LoadDisplayPicture(VelkinData3::File& file, const std::filesystem::path& default_path);

// The picture letterboxed into `buffer` at the buffer's size, black around it: one pixel in from
// where the aspect transform places it, the source read from its pixel (1, 1) with the column and
// row past its edge black. Returns the transform.
PreviewTransform FitPreviewPicture(const velkin::gdi::Picture& picture,
                                   velkin::gdi::Surface& buffer);

}  // namespace modGraphics
