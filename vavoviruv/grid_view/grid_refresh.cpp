// One full redraw of the editing view into the back buffers, then one copy per visible picture.

#include <algorithm>
#include <exception>
#include <string>

#include "platform/base/velkin_error.h"
#include "platform/gdi/blit.h"
#include "vavoviruv/graphics/mod_graphics.h"
#include "vavoviruv/grid_view/grid_geometry.h"
#include "vavoviruv/grid_view/grid_view.h"
#include "vavoviruv/grid_view/trace_scope.h"

namespace vavoviruv {

using grid::Clip;
using grid::kTppx;
using grid::kTppy;
using grid::Round;
using velkin::gdi::Surface;

namespace {

constexpr int32_t kWhite = 0xFFFFFF;
// Blue sits in the top byte, so the OR lifts it to at least 122 and leaves the red and green of
// the cells below unchanged.
constexpr int32_t kSelection = 0x7A0000;  // (0, 0, 122), ORed over the cells
constexpr int32_t kUnknownLength = 99999999;

constexpr char kHintLine1[] = "Your sequence contains no channels.  You can add channels";
constexpr char kHintLine2[] =
    "by right clicking in the channel bar at the left and choosing 'Add New Channel'.";

// The legend's music font, until the audio view registers it, falls back to the default face.
constexpr char kLegendFont[] = "Arial";
constexpr char kMusicFont[] = "Velkin Music 0.2";

}  // namespace

// Puts "^ " before the trimmed note, then shrinks "^ ^" to "^", so a note with its own caret does
// not get two: "^C" becomes "^ ^C" and ends as "^C", while "C" gives "^ C". An empty or all-blank
// note leaves just "^ ".
std::string GridView::LegendNoteText(std::string_view note) {
  const auto first = note.find_first_not_of(' ');
  const auto last = note.find_last_not_of(' ');
  std::string text = "^ ";
  if (first != std::string_view::npos) text += note.substr(first, last - first + 1);
  // One pass from the left, like a text replace: a replacement is not scanned again.
  for (size_t at = text.find("^ ^"); at != std::string::npos; at = text.find("^ ^", at + 1)) {
    text.replace(at, 3, "^");
  }
  return text;
}

namespace {

void RemovePicture(Surface& surface) {
  if (surface.Picture()) surface.set_Picture(nullptr);
}

}  // namespace

GridView::GridView(GridViewHost& host, EditorState& state, const GridPictures& pictures)
    : host_(host), state_(state), pictures_(pictures) {}

// Built anew on each call, so a changed ViewStart or ViewSpan counts from the next X() on. Both
// must therefore be settled before a pass starts drawing.
modMath::GridView GridView::MathView() const {
  return {state_.ViewStart, state_.ViewSpan, pictures_.EditorDisplay.Width()};
}

int32_t GridView::X(int32_t sample) const { return modMath::SampleToX(sample, -1, MathView()); }

// A `generate_x` of 0 or more moves the view there and fills only the back buffers; -1 keeps the
// view and also copies the buffers to the visible pictures. With `no_refresh_wav` the waveform and
// its overlay are not drawn again, but the legend still is if there is an audio picture.
void GridView::RefreshGrid(int32_t generate_x, bool no_refresh_wav) {
  grid::TraceScope trace("Refresh Grid");
  try {
    if (state_.RedrawSuppressed) return;
    VelkinData3::File* file = host_.CurrentFile();
    if (!file || file->Timeline()->GetBounds() == -1) return;  // nothing to draw, not even the bar

    // A blocked grid, or a call nested in a running refresh, only repaints the screen from the
    // grid picture's image.
    if (!state_.RedrawBlocked && !state_.GridRefreshing) {
      if (generate_x >= 0) state_.ViewStart = generate_x;
      state_.GridRefreshing = true;

      Surface& bb = pictures_.EditorDisplayBackbuffer;
      bb.set_DrawStyle(velkin::gdi::kDrawStyleSolid);
      if (!host_.MediaRunning()) RemovePicture(bb);
      bb.Cls();
      bb.set_DrawMode(velkin::gdi::kDrawModeCopy);

      // These defaults come before any pass, because the row height below divides by ChannelsShown
      // and the positions of cells, snap lines and selection depend on FirstChannel, ViewStart and
      // ViewSpan.
      if (state_.FirstChannel < 1) state_.FirstChannel = 1;
      if (state_.ChannelsShown < 1) state_.ChannelsShown = EditorState::kDefaultChannelsShown;
      if (state_.ViewSpan < 1) state_.ViewSpan = EditorState::kDefaultViewSpan;
      // This writes to the open document itself, so the replacement length outlasts the redraw.
      if (file->Length == 0) file->Length = kUnknownLength;
      if (state_.ViewStart < 0) state_.ViewStart = 0;
      const int32_t row_height = Clip(
          Round(static_cast<double>(pictures_.EditorChannelButtons.Height()) / state_.ChannelsShown));

      RefreshChannelButtons(true);
      if (!no_refresh_wav) host_.ShowWaveform(state_.ViewStart, state_.ViewSpan);
      // Null means there is no audio picture; the legend and the waveform copy are then skipped.
      Surface* z = host_.AudioDrawing();
      PaintRuler(no_refresh_wav);
      // The order from here on is the stacking order: snap lines cross the cells, the selection
      // tints both, and the start marker inverts whatever is already there.
      PaintEventCells(row_height);
      DrawSnapLines();
      if (!no_refresh_wav) AudioOverlay();
      if (state_.GridSelection.Active) DrawSelection(row_height);
      // Channels are counted from row 1, so an upper bound of 0 still means that there are none.
      if (file->Channels()->GetBounds() < 1) DrawNoChannelHint();
      if (state_.PlayStartMarker > 0 && !state_.PlayRange.Active) DrawStartMarker();
      if (z) DrawAudioLegend(*z);
      if (generate_x == -1) CopyToScreen(z);
    }

    // Needed on both paths: it shows the image just copied by CopyToScreen, which leaves this one
    // picture unrefreshed, or the older image when drawing was skipped.
    pictures_.EditorDisplay.Refresh();
    state_.GridRefreshing = false;
    state_.ActiveCellRect = {};
  } catch (const velkin::VelkinError& e) {
    // The busy flag stays set: the next call only repaints, and the one after draws again.
    host_.ReportError(e.number(), e.source(), e.description());
  } catch (const std::exception& e) {
    // Exceptions of other kinds carry no error number, so they are all reported under the overflow
    // number with their own text.
    host_.ReportError(velkin::err::kOverflow, "frmMain.RefreshGrid", e.what());
  }
}

void GridView::DrawSnapLines() {
  VelkinData3::File& file = *host_.CurrentFile();
  const VelkinData3::Timeline& timeline = *file.Timeline();
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const int32_t first = timeline.FindLeft(state_.ViewStart);
  // A view that starts before the first snap point has none to its left, so the lines begin at
  // index 0. The last index keeps its -1 when no point lies at or before the view's end, and the
  // loop then draws nothing.
  state_.FirstVisibleSnap = first == -1 ? 0 : first;
  state_.LastVisibleSnap =
      timeline.FindLeft(Clip(static_cast<int64_t>(state_.ViewStart) + state_.ViewSpan));
  const int32_t bottom = pictures_.EditorDisplay.Height();
  for (int32_t j = state_.FirstVisibleSnap; j <= state_.LastVisibleSnap; ++j) {
    const int32_t x = X(timeline.SampleNumber(j));
    modGraphics::DrawSegment(bb, x, 0, x, bottom, kWhite);
  }
}

void GridView::DrawSelection(int32_t row_height) {
  const GridSelectionRecord& sel = state_.GridSelection;
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const int64_t width = pictures_.EditorDisplay.Width();
  const int64_t height = pictures_.EditorDisplay.Height();
  int64_t x1 = X(sel.StartSample);
  // The highlight reaches the snap point after the end sample.
  int64_t x2 = X(host_.SnapX(sel.EndSample, true));
  int64_t y1 = (static_cast<int64_t>(sel.FirstRow) - state_.FirstChannel) * row_height;
  // The + 1 takes in the whole last row. With FirstChannel 3, rows 4 to 5 and a row height of 300,
  // the box runs from 300 to 900.
  int64_t y2 = (static_cast<int64_t>(sel.LastRow) - state_.FirstChannel + 1) * row_height;
  x1 = std::max<int64_t>(x1, 0);
  y1 = std::max<int64_t>(y1, 0);
  x2 = std::min(x2, width);
  y2 = std::min(y2, height);
  bb.set_DrawMode(velkin::gdi::kDrawModeMerge);
  modGraphics::FillBox(bb, Clip(x1), Clip(y1), Clip(x2), Clip(y2), kSelection);
  bb.set_DrawMode(velkin::gdi::kDrawModeCopy);
}

void GridView::DrawNoChannelHint() {
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const double w = bb.Width(), h = bb.Height();
  const double tw1 = bb.TextWidth(kHintLine1);
  const double th1 = bb.TextHeight(kHintLine1);
  const double tw2 = bb.TextWidth(kHintLine2);
  // The box ends four pixels below the middle, where the second line starts.
  modGraphics::FillBox(bb, Clip(Round(w / 2 - tw2 / 2 - 2 * kTppx)),
                       Clip(Round(h / 2 - th1 - 4 * kTppy)),
                       Clip(Round(w / 2 + tw2 / 2 + 2 * kTppx)), Clip(Round(h / 2 + 4 * kTppy)),
                       0x000000);
  // Each line is centred by its own width. The first one ends two pixels above the middle, which
  // keeps it apart from the second.
  modGraphics::PrintAt(bb, Clip(Round(w / 2 - tw1 / 2)), Clip(Round(h / 2 - th1 - 2 * kTppy)),
                       kHintLine1, kWhite);
  modGraphics::PrintAt(bb, Clip(Round(w / 2 - tw2 / 2)), Clip(Round(h / 2)), kHintLine2, kWhite);
}

void GridView::DrawStartMarker() {
  Surface& bb = pictures_.EditorDisplayBackbuffer;
  const int64_t x = X(state_.PlayStartMarker);
  // Inverting keeps the two-pixel marker visible on black background and bright cells alike. Copy
  // mode must be restored, since later drawing on this buffer relies on it.
  bb.set_DrawMode(velkin::gdi::kDrawModeInvert);
  modGraphics::FillBox(bb, Clip(Round(x - kTppx)), 0, Clip(Round(x + kTppx)), bb.Height(), kWhite);
  bb.set_DrawMode(velkin::gdi::kDrawModeCopy);
}

// Dims a box near the right edge of the audio picture, frames it and prints three centred texts.
// An unknown display mode returns after the frame, leaving the box empty.
void GridView::DrawAudioLegend(Surface& z) {
  const int32_t w = z.Width(), h = z.Height();
  const int32_t left = w - 1500, right = w - 150, top = 75, bottom = h - 300;
  // ANDing with 0x55 per component darkens the picture without hiding it: 0xF0 becomes 0x50.
  z.set_DrawMode(velkin::gdi::kDrawModeMask);
  modGraphics::FillBox(z, left, top, right, bottom, 0x555555);
  z.set_DrawMode(velkin::gdi::kDrawModeCopy);
  modGraphics::DrawSegment(z, left, top, left, bottom, 0xAAAAAA);
  modGraphics::DrawSegment(z, right, top, right, bottom, 0xAAAAAA);
  modGraphics::DrawSegment(z, left, top, right, top, 0xAAAAAA);
  modGraphics::DrawSegment(z, left, bottom, right, bottom, 0xAAAAAA);

  std::string title, middle, note;
  int32_t title_offset = 830;
  std::string middle_measure;
  switch (state_.AudioDisplayMode) {
    case 0:
      title = "Amplitude", middle = "Peaks", note = "> 22 k";
      break;
    case 1:
      title = "Spectrogram", middle = "12 TET", note = "> 11 k";
      title_offset = 815, middle_measure = "12TET";
      break;
    case 2:
      title = "Music Note", middle = "Peaks", note = LegendNoteText(state_.CurrentMusicNote);
      break;
    default:
      return;
  }
  if (middle_measure.empty()) middle_measure = middle;
  // The offset is the distance of the text's centre from the right edge. The frame's own centre
  // lies at w - 825, so 830 is almost central: a text 600 wide starts at w - 1130. The width is
  // measured in the current font, so face, size and weight must be set before each call.
  const auto centred = [&](std::string_view measured, int32_t offset) {
    return Clip(Round(std::floor(w - offset - z.TextWidth(measured) / 2)));
  };
  z.set_FontName(kLegendFont);
  z.set_FontBold(true);
  // Our fixed face runs wider than the frame was laid out for: a title that would cover the
  // frame steps down in size until it fits inside.
  // Five pixels clear on each side, so the title does not run into the frame's sides.
  const double room = right - left - 10 * kTppx;
  // The size falls in half steps and stops at 7, even if the title is still wider than the room.
  double title_size = 10;
  z.set_FontSize(title_size);
  while (z.TextWidth(title) > room && title_size > 7) z.set_FontSize(title_size -= 0.5);
  modGraphics::PrintAt(z, centred(title, title_offset), 100, title, kWhite);
  z.set_FontSize(10);
  modGraphics::PrintAt(z, centred(middle_measure, 830), 700, middle, kWhite);
  z.set_FontName(kMusicFont);
  z.set_FontSize(12);
  z.set_FontBold(false);
  modGraphics::PrintAt(z, centred(note, 830), 400, note, kWhite);
}

// Sizes come in twips while BitBlt takes pixels, hence the division, which drops a partial pixel.
// `z` may be null, and then the waveform picture keeps its image.
void GridView::CopyToScreen(Surface* z) {
  const auto copy = [](Surface& to, const Surface& from, int32_t width, int32_t height) {
    const int32_t tppx = static_cast<int32_t>(Round(kTppx));
    velkin::gdi::BitBlt(to, 0, 0, width / tppx, height / tppx, from, 0, 0, velkin::gdi::kSrcCopy);
  };
  const Surface& bb = pictures_.EditorDisplayBackbuffer;
  copy(pictures_.EditorDisplay, bb, bb.Width(), bb.Height());
  host_.GridPictureRedrawn();
  if (z) {
    copy(pictures_.EditorWaveform, *z, host_.AudioViewWidth(), host_.AudioViewHeight());
    pictures_.EditorWaveform.Refresh();
  }
  const Surface& bar = pictures_.EditorChannelButtonsBackbuffer;
  copy(pictures_.EditorChannelButtons, bar, bar.Width(), bar.Height());
  pictures_.EditorChannelButtons.Refresh();
  const Surface& ruler = pictures_.EditorTimelineBackbuffer;
  copy(pictures_.EditorTimeline, ruler, ruler.Width(), ruler.Height());
  pictures_.EditorTimeline.Refresh();
}

}  // namespace vavoviruv
