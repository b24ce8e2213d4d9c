#pragma once

// Editing geometry of light objects: which object of a channel lies under the pointer, the edit
// box and its nine handles, dragging a handle, and writing the edited box back.
//
// Distances are in stored units (ten-thousandths of the picture's width for x, of its height for
// y), without correcting for the picture's aspect. Pointer positions are twips of the display.

#include <cstdint>
#include <optional>

#include "data_model/file.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/common/draw_object_record.h"
#include "vavoviruv/grid_view/light_objects.h"

namespace modGraphics {

double PointDistance(double x1, double y1, double x2, double y2);
// Distance from p to the segment a-b; 9999 for a segment without length.
int32_t SegmentDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t px, int32_t py);
// Distance from p to the outline of an ellipse of radius R and aspect A: positive outside,
// negative inside. A point level with (or straight above) the centre gets the limit angle.
int32_t EllipseDistance(int32_t cx, int32_t cy, int32_t radius, double aspect, int32_t px,
                        int32_t py);
// `handle` when p lies less than 200 twips from the handle point, else `previous`.
int32_t HandleNear(int32_t hx, int32_t hy, int32_t px, int32_t py, int32_t previous,
                   int32_t handle, int32_t size = 50);

// Display twips to stored units through a transform; nothing for a picture area without size.
std::optional<int32_t> DisplayToStored(int32_t value, double display_size, double offset,
                                       double scale);
// Stored units to display twips, as DrawPreviewObject places them.
int32_t StoredToDisplay(int32_t value, double display_size, double offset, double scale);

// The box of the edited object, in stored units. Left need not lie left of Right.
struct EditBoxValues {
  int32_t Left = -1;
  int32_t Right = -1;
  int32_t CentreX = -1;
  int32_t Top = -1;
  int32_t Bottom = -1;
  int32_t CentreY = -1;
  bool operator==(const EditBoxValues&) const = default;
};

// The edit of at most one object at a time.
class DrawObjectEditor {
 public:
  vavoviruv::DrawObjectRecord EditRecord;
  EditBoxValues EditBox;
  int32_t EditHandle = 0;  // 1..9 in a 3 x 3 grid, 5 moves the object; 0 none
  int32_t EditChannel = 0;
  int32_t EditIndex = -1;

  // The channel's object nearest to (x, y), strictly closer than `limit`, or -1. With `screen`
  // the point is display twips placed by `editor`; ties keep the lower row.
  static int32_t HitTestDrawObject(const VelkinData3::File& file, int32_t channel, int32_t x,
                                   int32_t y, bool screen, int32_t limit,
                                   const velkin::gdi::Surface& display,
                                   const PreviewTransform& editor);

  void BeginDrawObjectEdit(const VelkinData3::File& file, int32_t channel, int32_t row);
  // The box and its nine handles in white; nothing for an arc.
  void DrawSelectionHandles(velkin::gdi::Surface& display, const PreviewTransform& draw,
                            bool screen) const;
  // The handle under the pointer, or 0; the centre wins over the others.
  int32_t HitTestHandle(int32_t x, int32_t y, bool screen, const velkin::gdi::Surface& display,
                        const PreviewTransform& draw) const;
  // Moves the side, corner or centre of EditHandle to the pointer.
  void DragDrawObject(int32_t x, int32_t y, const velkin::gdi::Surface& display,
                      const PreviewTransform& editor);
  void RecentreEditBox();
  // Writes the box into object EditIndex: lines by their corner, other shapes by their centre.
  void StoreEditedDrawObject(VelkinData3::File& file) const;
  // Ends the edit: no handle, the box at -1.
  void EndEdit();
};

}  // namespace modGraphics
