#pragma once

// The editing view of the main window: the event grid with its cells, snap lines, selection and
// start marker, the time ruler, the channel bar, and the marks over the audio strip. Everything
// is drawn into hidden back buffers and copied to the visible pictures in one step.
//
// Coordinates are twips (15 to a pixel) unless a picture is in pixel scale. Positions are worked
// out in 64 bits and clipped to the pictures, so a grid of any width draws to its right edge.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vavoviruv/common/mod_math.h"
#include "vavoviruv/editing/editor_seams.h"
#include "vavoviruv/editing/editor_state.h"
#include "vavoviruv/grid_view/grid_view_host.h"

namespace vavoviruv {

class GridView : public GridPainter {
 public:
  GridView(GridViewHost& host, EditorState& state, const GridPictures& pictures);

  // Redraws the whole view. `generate_x` >= 0 renders off screen from that sample (it becomes
  // ViewStart) and copies nothing to the screen; -1 is the on-screen refresh. `no_refresh_wav`
  // leaves the audio strip's song and overlay alone.
  void RefreshGrid(int32_t generate_x, bool no_refresh_wav) override;

  // The channel bar into its back buffer and, unless `back_buffer_only`, onto the screen; also
  // the row separators of the grid back buffer unless redraws are blocked.
  void RefreshChannelButtons(bool back_buffer_only) override;

  // The snap lines, play range and start marker over the audio strip.
  void AudioOverlay();

  // Row geometry of the channel bar and grid, in twips.
  int32_t ChannelRowHeight() override;
  int32_t ChannelRowTop(int32_t row) override;

  // One cell per visible event into the grid back buffer; RowHeight in twips.
  void PaintEventCells(int32_t row_height);

  // The time ruler: clears the ruler back buffer and draws every tick level the zoom allows.
  void PaintRuler(bool no_refresh_wav);
  // One tick level on the ruler, the grid and (unless `no_audio`) the audio strip.
  void PaintTimes(int32_t interval, int32_t colour, bool show_labels, bool no_audio);
  // The level's ticks in view, up to the sequence's length. Element 0 holds 0 and is no tick.
  std::vector<int32_t> GetTimes(int32_t interval) const;

  // Which tick levels a zoom draws and labels.
  struct RulerLevel {
    int32_t interval;
    int32_t colour;
    bool drawn;
    bool labelled;
  };
  static std::vector<RulerLevel> RulerLevels(int64_t units, int64_t view_span);

  // The music-note legend: "^ " and the trimmed note, with every "^ ^" made "^".
  static std::string LegendNoteText(std::string_view note);

 private:
  struct Row;
  struct CellSpan;

  modMath::GridView MathView() const;
  int32_t X(int32_t sample) const;

  void PaintRowCells(int32_t row, const Row& geometry);
  void PatternCopy(const velkin::gdi::Surface& strip, const Row& geometry, int64_t w, int64_t e,
                   const velkin::gdi::Surface& source, uint32_t rop);
  void FlatCell(int32_t row, const Row& geometry, const CellSpan& cell);
  void RampCell(int32_t row, const Row& geometry, const CellSpan& cell);
  void RgbCell(const Row& geometry, const CellSpan& cell);

  void DrawSnapLines();
  void DrawSelection(int32_t row_height);
  void DrawNoChannelHint();
  void DrawStartMarker();
  void DrawAudioLegend(velkin::gdi::Surface& z);
  void CopyToScreen(velkin::gdi::Surface* z);

  GridViewHost& host_;
  EditorState& state_;
  GridPictures pictures_;
  // What the scratch picture of two-colour cells holds, so runs of alike cells prepare it once.
  const velkin::gdi::Surface* negative_strip_ = nullptr;
  int32_t negative_colour_ = -1;
};

}  // namespace vavoviruv
