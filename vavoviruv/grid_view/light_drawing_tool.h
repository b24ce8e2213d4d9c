#pragma once

// The light-layout drawing mode's picture and the mouse machine of the drawing tool: the user
// draws a channel's lights as shapes over the display picture, moves or resizes a shape by its
// handles, or deletes one.

#include <cstdint>
#include <string>

#include "data_model/file.h"
#include "platform/gdi/surface.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/grid_view/light_object_editing.h"
#include "vavoviruv/grid_view/light_objects.h"

namespace vavoviruv {

// What the drawing mode and its tool reach of the main window.
class LightDrawingHost {
 public:
  virtual ~LightDrawingHost() = default;
  virtual VelkinData3::File& CurrentFile() = 0;
  virtual velkin::gdi::Surface& EditorDisplay() = 0;
  virtual velkin::gdi::Surface& EditorDisplayBackbuffer() = 0;
  // Fits the display picture to the grid picture (sets the editor placement) and gives the
  // fitted picture; null when there is none.
  virtual velkin::gdi::PicturePtr ResizePreviewPicture() = 0;
  // One more pass of the editor loop, run at once inside the current one.
  virtual void RunNestedPass() = 0;
  virtual void DoEvents() = 0;
  virtual void DrawPointerCursor() = 0;
};

// The status line of the drawing mode.
std::string DrawingStatusText(const VelkinData3::File& file, int32_t channel);

class LightDrawingTool {
 public:
  static constexpr int32_t kPickLimit = 170;  // stored units

  LightDrawingTool(LightDrawingHost& host, EditorState& state);

  // The layout of `channel` into the back buffer: the fitted picture, the other channels'
  // objects dimmed (floods as grey outlines), the channel's own on top in full colour, and with
  // `show_status` the status line.
  void DrawChannelPreview(int32_t channel, bool show_status);

  // One step of the tool's mouse machine; the left button is State.MouseButton 1 and the pointer
  // State.PointerTwips.
  void Step();

  modGraphics::DrawObjectEditor& Editor() { return editor_; }
  modGraphics::PreviewTransforms& Transforms() { return transforms_; }

 private:
  void CopyBackBuffer(bool refresh);
  void Press();
  void Drag();
  void Release();
  bool RealChannel(int32_t channel);
  void StoreShape(int32_t channel);
  modGraphics::PreviewTransform EditorTransform() const;

  LightDrawingHost& host_;
  EditorState& state_;
  modGraphics::DrawObjectEditor editor_;
  modGraphics::PreviewTransforms transforms_;
};

}  // namespace vavoviruv
