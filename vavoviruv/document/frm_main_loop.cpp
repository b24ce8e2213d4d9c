// frmMain: the editor loop, the pointer feedback on the grid, the menu commands and the small
// timers, mounted on the window's controls. The procedures themselves live in vavoviruv/editing
// over State; this file gives them the window: keys, the pointer, the pictures and the menus.
// What other subsystems have not mounted yet is reached through the window's stand-ins.

#include <QPainter>
#include <QWidget>
#include <cctype>
#include <cmath>
#include <QPixmap>
#include <QCursor>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/key_state.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/window_helpers.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/colour.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/editing/audio_strip_mouse.h"
#include "vavoviruv/editing/editor_loop.h"
#include "vavoviruv/editing/event_lines.h"
#include "vavoviruv/editing/selection_fill.h"
#include "vavoviruv/editing/menu_commands.h"
#include "vavoviruv/editing/outside_programs.h"
#include "vavoviruv/editing/recent_tools.h"
#include "vavoviruv/editing/pointer_feedback.h"
#include "vavoviruv/editing/small_timers.h"
#include "vavoviruv/editing/tool_machines.h"
#include "platform/forms/menu_item.h"
#include "platform/forms/mouse_pointer.h"
#include "vavoviruv/grid_view/light_drawing_tool.h"
#include "vavoviruv/media/frm_video.h"
#include "vavoviruv/media/viewer.h"
#include "vavoviruv/playback/com_ports.h"
#include "vavoviruv/playback/playback_engine.h"

namespace forms = velkin::forms;
namespace gdi = velkin::gdi;
using namespace vavoviruv;

namespace {

// A rectangle outline over its parent that lets the mouse through, as a shape control does.
class ShapeWidget : public QWidget {
 public:
  // The widget is a child of the control it outlines, so its coordinates are the parent's and Qt
  // deletes it with the parent if it is still there then.
  ShapeWidget(QWidget* parent, QColor colour, int width)
      : QWidget(parent), colour_(colour), width_(width) {
    // Without this the outline would take the presses and moves meant for the grid underneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt is told not to fill the widget before painting, so the inside of the outline keeps
    // showing the grid.
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QPen(colour_, width_));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on the rectangle it draws, so the rectangle is pulled in to keep the full
    // stroke inside the widget. For a widget of 10 by 10 and a pen of 2, half is 1 and the
    // rectangle is 8 by 8 at (1, 1), whose stroke covers 0 to 10. An odd pen needs one pixel more
    // at the right and bottom: width 1 gives 9 by 9 at (0, 0).
    const int half = width_ / 2;
    p.drawRect(rect().adjusted(half, half, -half - (width_ % 2), -half - (width_ % 2)));
  }

 private:
  QColor colour_;
  int width_;
};

// A palette button's back colour; the picture is drawn again over the new background.
void SetButtonColour(forms::PictureBox& b, int32_t colour) {
  // ShowSelectedTool goes over the whole palette, so a button that already has the colour is left
  // alone and is not drawn again.
  if (b.BackColor() == colour) return;
  // The picture is fetched before the colour changes, because it has to be set once more after it.
  const gdi::PicturePtr picture = b.Picture();
  b.set_BackColor(colour);
  b.set_Picture(picture);
}

// These colours hold red in the low byte and blue in the third, the reverse of the usual web
// order. 0x80FFFF is therefore red 255, green 255, blue 128, a pale yellow, and 0x0000FF is pure
// red.
QColor FromVbColour(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

// Every seam of the editing code, answered by the window.
class FrmMainEditing final : public InputSource,
                             public GridGeometry,
                             public GridPainter,
                             public SnapGrid,
                             public TransportControls,
                             public LightDrawingMode,
                             public EditorWindows,
                             public CurrentDocument,
                             public PointerSurfaces,
                             public DocumentCommands,
                             public EditCommands,
                             public MenuWindows,
                             public EngineChecks,
                             public ChannelPreview,
                             public Heartbeat,
                             public ToolHost,
                             public HistorySlots,
                             public HistoryButtonHost {
 public:
  // The repeated *this hands this one object to the parts as each interface they ask for, so their
  // questions come back here and go on to the window. State is shared by reference to the window's
  // own. The window is also read while the parts are built: Playback(), ProgramFolder() and
  // StripHost() must already answer when ConnectEditing creates this object.
  explicit FrmMainEditing(frmMain& w)
      : w_(w),
        programs_(w.Playback().Launcher(), PostToUiThread),
        pointer_(w.State, {*this, *this, *this, *this, *this, *this, *this}),
        lines_({*this, *this, *this, w, forms::Dialogs()}),
        fill_(w.State, {*this, *this, lines_}),
        tools_(w.State, {*this, *this, *this, pointer_, lines_, fill_, *this}),
        loop_(w.State, {*this, *this, tools_, *this, *this, *this, *this, pointer_}),
        commands_(w.State,
                  {*this, *this, *this, programs_, *this, *this, *this, *this, forms::Dialogs()},
                  w.ProgramFolder()),
        timers_(w.State, {*this, *this, *this, w}),
        strip_(w.State, {*this, *this, *this, w.StripHost()}) {}

  EditorLoop& loop() { return loop_; }
  PointerFeedback& pointer() { return pointer_; }
  MenuCommands& commands() { return commands_; }
  SmallTimers& timers() { return timers_; }
  EventLines& lines() { return lines_; }
  SelectionFill& fill() { return fill_; }
  GridToolMachines& tools() { return tools_; }
  AudioStripMouse& strip() { return strip_; }

  // One pass, then the pictures repaint when the cursor moved.
  void Timer1_Timer() {
    if (!w_.CurrentFile()) return;  // before the first load there is no document
    const auto before = Drawn();
    loop_.Timer1_Timer();
    // The drawn sample, row and tool are compared with their values from before the pass. A tick
    // that leaves the three as they were costs no repaint, which matters because this runs on a
    // timer.
    if (Drawn() != before) Repaint();
  }
  // Used for mouse presses and releases, which should take effect at once and not at the next
  // tick. It repaints without comparing, since a press can change the picture while the cursor
  // stays where it is.
  void RunPassNow() {
    if (!w_.CurrentFile()) return;
    loop_.RunPassNow();
    Repaint();
  }
  void Repaint() {
    w_.EDITOR_DISPLAY->Refresh();
    if (auto* strip = StripBox()) strip->Refresh();
  }

  // --- InputSource
  // Presses that went to a menu or another window are not the grid's.
  int16_t GetAsyncKeyState(int32_t code) override { return forms::MainWindowKeyState(code); }
  bool PressedWithShift(int32_t code) override {
    return forms::KeyState::Instance().PressedWithShift(code);
  }
  bool IsForeground() override { return forms::IsForeground(); }
  void Sleep(int32_t ms) override { velkin::app::SleepMs(ms); }
  void WaitKeysReleased(bool include_shift) override { forms::WaitKeysReleased(include_shift); }
  void DiscardInput() override { forms::KeyState::Instance().Discard(); }
  void DoEvents() override { forms::DoEvents(); }

  // --- GridGeometry
  PixelPoint CursorPos() override {
    const QPoint p = forms::CursorPos();
    return {p.x(), p.y()};
  }
  // The grid's top left corner in screen pixels, the same space as CursorPos. Subtracting the two
  // gives the pointer's place on the grid: a cursor at x 500 with the origin at x 120 is 380
  // pixels in.
  PixelPoint GridScreenOrigin() override {
    const QPoint p = w_.EDITOR_DISPLAY->widget()->mapToGlobal(QPoint(0, 0));
    return {p.x(), p.y()};
  }
  // Sizes are in twips while the two points above are in pixels. Code that compares a pointer
  // offset with the grid's size must first multiply by TwipsPerPixelX or TwipsPerPixelY.
  int32_t GridWidth() override { return w_.EDITOR_DISPLAY->Width(); }
  int32_t GridHeight() override { return w_.EDITOR_DISPLAY->Height(); }
  int32_t TwipsPerPixelX() override { return gdi::kTwipsPerPixel; }
  int32_t TwipsPerPixelY() override { return gdi::kTwipsPerPixel; }
  void FocusGrid() override { w_.EDITOR_DISPLAY->SetFocus(); }

  // --- GridPainter
  void RefreshGrid(int32_t generate_x, bool no_wav) override { w_.RefreshGrid(generate_x, no_wav); }
  void RefreshChannelButtons(bool back_only) override { w_.RefreshChannelButtons(back_only); }
  int32_t ChannelRowHeight() override {
    // With no channels shown the division below would have no meaning, so the height is 0 and
    // callers have to expect that value. Otherwise the back buffer's height is shared out and
    // rounded, a half going to the even number: 9600 over 40 channels gives 240.
    if (w_.State.ChannelsShown <= 0) return 0;
    return static_cast<int32_t>(std::nearbyint(
        static_cast<double>(w_.EDITOR_CHANNELBUTTONS_BACKBUFFER->Height()) /
        w_.State.ChannelsShown));
  }
  int32_t ChannelRowTop(int32_t row) override {
    // Rows count from the first visible channel. With FirstChannel 3 and a row height of 240, row
    // 5 starts at 480 and row 2 at -240, which is above the picture.
    return (row - w_.State.FirstChannel) * ChannelRowHeight();
  }

  // --- SnapGrid
  int32_t SnapX(int32_t sample, bool cell_end) override { return lines_.SnapX(sample, cell_end); }

  // --- ToolHost
  void SetGridPointer(int32_t shape, int32_t icon) override {
    if (shape == pointer_shape_ && icon == pointer_icon_) return;  // every pass asks
    // The request is remembered before it is carried out, so an icon that cannot be found is
    // looked up once and not again until a different pointer is asked for.
    pointer_shape_ = shape;
    pointer_icon_ = icon;
    QWidget* grid = w_.EDITOR_DISPLAY->widget();
    if (shape == forms::vbCustom) {
      if (const QCursor* cursor = w_.PointerIcon(icon)) {
        forms::ApplyMousePointer(grid, shape, cursor);
        return;
      }
      // PointerIcon had no cursor for this icon, so the grid gets built-in shape 2 and does not
      // keep the previous tool's pointer.
      forms::ApplyMousePointer(grid, 2);
      return;
    }
    forms::ApplyMousePointer(grid, shape);
  }
  void SaveUndo() override { w_.SaveUndo(true); }
  void AddToHistory() override { w_.AddToHistory(); }
  void ShowGridContextMenu() override { forms::PopupMenu(w_.mnuGridContext); }
  void ShowEventOptions(bool rgb) override { w_.ShowEventOptions(rgb); }
  void ShowToolOptions(int32_t tool) override {
    w_.ShowToolOptions(tool, true);
    w_.State.ToolMode = 0;  // the modal dialog has closed
  }
  // The chosen palette tool is the one red button: a recent-tool button picked before goes
  // back to rest.
  void ShowSelectedTool(int32_t tool) override {
    w_.cmdTool.ForEach([&](int32_t index, forms::PictureBox& b) {
      // Index 0 is passed over because AddTool numbers its buttons from Count() + 1, so that
      // element has no tool. The others are red when ToolOfButton names the chosen tool and light
      // blue when it does not.
      if (index == 0) return;
      const int32_t colour =
          w_.State.ToolOfButton[static_cast<size_t>(index)] == tool ? 0x0000FF : 0xFFBB90;
      SetButtonColour(b, colour);
    });
    for (int32_t i = 1; i <= 12; ++i) SetColor(i, kIdleButtonColour);
  }
  void ArmResetToolMode() override { w_.tmrResetToolMode.set_Enabled(true); }
  void EnterLightDrawing() override { w_.mnuDrawLightsForChannel_Click(); }
  // The light-drawing tool ends each of its steps with the pointer cursor itself.
  bool RunLightDrawingStep() override {
    w_.LightTool().Step();
    return true;
  }
  int32_t AmplitudeAt(int32_t start, int32_t length, int32_t style, int32_t note) override {
    auto* view = w_.AudioView();
    // Without an audio view there is nothing to measure, and the answer is 240, the same level
    // that AddTool gives the ramp tool as its default end.
    return view ? view->GetAmplitudeAt(start, length, style, note) : 240;
  }
  int32_t NoteNumber(std::string_view name) override {
    auto* view = w_.AudioView();
    return view ? view->NoteNumber(name) : 0;
  }
  int32_t WavCopyFPS() override { return modParameters::Params().WavCopyFPS; }
  int32_t WavCopyRenderStyle() override { return modParameters::Params().WavCopyRenderStyle; }
  void ShowStatus(std::string_view status, std::string_view sub_status) override {
    w_.lblStatus->set_Caption(std::string(status));
    w_.lblSubStatus->set_Caption(std::string(sub_status));
    // The range and the value are reset before the frame becomes visible, so the bar does not open
    // showing where the previous operation ended.
    w_.pbrStatus->set_Min(0);
    w_.pbrStatus->set_Max(100);
    w_.pbrStatus->set_Value(0);
    w_.frmStatus->set_Visible(true);
  }
  int32_t Progress() override { return w_.pbrStatus->Value(); }
  void SetProgress(int32_t percent) override { w_.pbrStatus->set_Value(percent); }
  void HideStatus() override { w_.frmStatus->set_Visible(false); }
  // The refresh is left to the timer. Its handler in ConnectHandlers switches the timer off and
  // skips the drawing while a file operation runs or the light-drawing mode is on, so callers may
  // arm it without testing for either.
  void ArmRefreshGrid() override { w_.tmrRefreshGrid.set_Enabled(true); }
  bool HistoryButtonVisible(int32_t index) override {
    return w_.cmdHistory.Exists(index) && w_.cmdHistory(index).Visible();
  }
  void HistoryClick(int32_t index) override {
    if (!w_.cmdHistory.Exists(index)) return;
    // The qualified name is needed: inside this class a plain HistoryClick means the member
    // itself, which hides the free function that does the work. This object is passed to it as the
    // set of slots.
    vavoviruv::HistoryClick(w_.State, *this, index);
    // The reverse of ShowSelectedTool: once a recent tool is picked, the palette buttons go back
    // to the idle colour, so the two groups do not both show a choice.
    w_.cmdTool.ForEach([](int32_t i, forms::PictureBox& b) {
      if (i > 0) SetButtonColour(b, kIdleButtonColour);
    });
  }

  // --- HistorySlots over cmdHistory(1..12)
  VelkinData3::EventRecord Record(int32_t index) override {
    // A slot can be missing, since RunReset and Form_Unload unload the buttons and Form_Load
    // builds them again. Through these methods a missing slot reads as an empty record, hidden and
    // in the idle colour, and writing to it does nothing.
    return w_.cmdHistory.Exists(index) ? w_.cmdHistory(index).Record() : VelkinData3::EventRecord{};
  }
  void SetRecord(int32_t index, const VelkinData3::EventRecord& record) override {
    if (!w_.cmdHistory.Exists(index)) return;
    // The button stores what the current command holds.
    const VelkinData3::EventRecord saved = w_.State.CurrentCommand;
    // SetCommand takes no argument and reads the command through its host, which answers with
    // State.CurrentCommand. The record is therefore lent to State for the one call and the user's
    // own command is put back afterwards. The saved value has to be a copy; a reference would
    // change along with State.
    w_.State.CurrentCommand = record;
    w_.cmdHistory(index).SetCommand();
    w_.State.CurrentCommand = saved;
  }
  bool Visible(int32_t index) override {
    return w_.cmdHistory.Exists(index) && w_.cmdHistory(index).Visible();
  }
  void SetVisible(int32_t index, bool visible) override {
    if (w_.cmdHistory.Exists(index)) w_.cmdHistory(index).set_Visible(visible);
  }
  int32_t Color(int32_t index) override {
    return w_.cmdHistory.Exists(index) ? w_.cmdHistory(index).Color() : kIdleButtonColour;
  }
  void SetColor(int32_t index, int32_t colour) override {
    if (w_.cmdHistory.Exists(index)) w_.cmdHistory(index).set_Color(colour);
  }

  // --- HistoryButtonHost
  VelkinData3::EventRecord& CurrentCommand() override { return w_.State.CurrentCommand; }
  void RenderHistoryPicture(forms::PictureBox& picture, double start, double end,
                            int32_t command) override {
    w_.RenderHistoryPicture(picture, start, end, command);
  }
  void WaitButtonsReleased() override {
    // The body runs before the test, so MouseButton is polled at least once and a stale value does
    // not end the wait early. DoEvents in the loop lets the release arrive and keeps the window
    // alive, which also means that other handlers can run before this returns.
    do {
      loop_.PollInput();
      forms::DoEvents();
    } while (w_.State.MouseButton != 0);
  }

  // --- TransportControls
  // The loop idles while the song plays, and while a run is prepared: an edit then would not be
  // in the show, and Space would reach both the loop and the run.
  int32_t MediaState(int32_t timeout_ms) override {
    if (w_.State.PlayState != 0) return static_cast<int32_t>(velkin::media::MediaState::kRunning);
    auto& player = w_.VideoForm().Player();
    // A player with nothing loaded is reported as stopped without being asked, so timeout_ms is
    // used only when there is media to query.
    if (!player.IsLoaded()) return static_cast<int32_t>(velkin::media::MediaState::kStopped);
    return static_cast<int32_t>(player.GetState(timeout_ms));
  }
  void ShowLoopPicture() override {
    // FittedPicture reads the picture's size, so it must not be given null. When the icon is
    // missing the play button keeps the picture it has.
    if (auto picture = w_.Icon(30)) w_.cmdPlay->set_Picture(frmMain::FittedPicture(picture, *w_.cmdPlay));
  }
  // Raising the button's own event makes a key press in the loop run the same handlers as a click
  // on the button.
  void PlayClick() override { w_.cmdPlay->Click.Raise(); }
  void LightsClick() override { w_.cmdLights->Click.Raise(); }
  void MonitorClick() override { w_.cmdMonitor->Click.Raise(); }

  // --- LightDrawingMode
  bool Active() override { return w_.State.InDrawingMode; }
  void Enter() override { w_.mnuDrawLightsForChannel_Click(); }
  void Leave() override { w_.cmdDoneLines_Click(); }

  // --- EditorWindows
  void ShowAudioView() override { w_.ShowAudioViewAndRefresh(); }
  std::string_view RenderedNoteName() override {
    if (auto* view = w_.AudioView()) return view->LastRenderedNote();
    return {};
  }

  // --- CurrentDocument
  VelkinData3::File& CurrentFile() override { return *w_.CurrentFile(); }

  // --- PointerSurfaces
  gdi::Surface& Display() override { return w_.EDITOR_DISPLAY->surface(); }
  gdi::Surface& DisplayBackBuffer() override { return w_.EDITOR_DISPLAY_BACKBUFFER->surface(); }
  // Before there is an audio strip this returns the same surface as StripCopy, so code that draws
  // on one and copies from the other is then working on a single picture.
  gdi::Surface& Strip() override {
    if (auto* strip = StripBox()) return strip->surface();
    return w_.EDITOR_WAVEFORM->surface();
  }
  gdi::Surface& StripCopy() override { return w_.EDITOR_WAVEFORM->surface(); }
  ShapeRect ActiveCell() override {
    auto& s = *w_.shpActiveCell;
    return {s.Left(), s.Top(), s.Width(), s.Height()};
  }
  void SetActiveCell(const ShapeRect& r) override {
    // A cell cut off by the edge can come out with a negative size. It is clamped, so a width of
    // -15 becomes 0 and the outline collapses instead of getting an invalid size.
    w_.shpActiveCell->Move(r.Left, r.Top, std::max(r.Width, 0), std::max(r.Height, 0));
  }
  void SetActiveCellTimer(bool on) override { w_.tmrActiveCell.set_Enabled(on); }

  // --- DocumentCommands
  void New() override { w_.mnuNew_Click(); }
  void Open() override { w_.mnuOpen_Click(); }
  void Save() override { w_.mnuSave_Click(); }
  void SaveAs() override { w_.mnuSaveAs_Click(); }
  // The window's handler has its own guard as well: it returns at once while another plug-in
  // import is running or State.FileBusy is set. The importer menu items built by BuildImporterMenu
  // call that handler directly and rely on it.
  void RunImporter(int32_t index) override { w_.mnuImporterPlugins_Click(index); }
  void ImportChannels() override { w_.mnuImportChannels_Click(); }
  void Properties() override { w_.mnuProperties_Click(); }
  // The window may still be open after this call. Form_QueryUnload cancels the close when the user
  // does not go on from the save prompt.
  void Close() override { w_.Unload(); }

  // --- EditCommands (the event editing and the editing tools mount them)
  void Undo() override { w_.EditUndo(); }
  void Redo() override { w_.EditRedo(); }
  void CopySelection() override { w_.EditCopy(); }
  void CutSelection() override { w_.EditCut(); }
  void ShowPaste() override { w_.ShowPasteOptions(); }
  void ShowShiftTiming() override { w_.ShowShiftTiming(); }
  void ShowSplitCells() override { w_.ShowSplitCells(); }
  void DeleteSelection() override { w_.EditDeleteSelection(); }

  // --- MenuWindows
  void ShowAdapterNetworks() override { w_.ShowAdapterNetworks(); }
  void ShowComNetworks() override {
    // The COM tables of the program, which the playback engine opens its ports by.
    w_.ShowComNetworks(w_.Playback().Ports(), &w_.tmrHeartbeatTimer);
  }
  void ShowPlaybackOptions() override { w_.ShowPlaybackOptions(); }
  void ShowMonitorAssignment() override { w_.ShowMonitorAssignment(); }
  void ShowMemorySettings() override { w_.ShowMemorySettings(); }
  void ShowD2XXRamp() override { w_.ShowD2XXRamp(); }
  void ShowAbout() override { w_.ShowAbout(); }
  void ShowVideoPreview() override { w_.ShowVideoPreview(); }
  void ShowDataSpy() override { w_.ShowDataSpy(); }

  // --- EngineChecks
  void SetEngineChecks(bool d2xx) override {
    // The two items act as a pair with exactly one checked, as Form_Load sets them from
    // State.UseD2XXEngine. This changes the marks alone; the setting itself is not touched here.
    w_.mnuUseD2XX->set_Checked(d2xx);
    w_.mnuUseVCP->set_Checked(!d2xx);
  }

  // --- ChannelPreview
  void ClearDisplay() override {
    w_.EDITOR_DISPLAY->set_Picture(nullptr);
    w_.EDITOR_DISPLAY->Cls();
  }
  void ReloadPicture() override { w_.ReloadPicture(); }
  void ResizePreviewPicture() override { w_.ResizePreviewPicture(); }
  void DrawChannelPreview(int32_t channel, bool show_channel_data) override {
    w_.DrawChannelPreview(channel, show_channel_data);
  }
  void ShowBackBuffer() override {
    // The copied area is the back buffer's size, in pixels because BitBlt does not work in twips.
    // The Refresh after it brings the new contents of the surface to the screen.
    auto& back = w_.EDITOR_DISPLAY_BACKBUFFER->surface();
    gdi::BitBlt(w_.EDITOR_DISPLAY->surface(), 0, 0, back.PixelWidth(), back.PixelHeight(), back,
                0, 0, gdi::kSrcCopy);
    w_.EDITOR_DISPLAY->Refresh();
  }

  // --- Heartbeat: the playback engine's COM ports
  void SendHeartbeats() override { w_.Playback().SendHeartbeats(w_.PlaybackHostWindow()); }

 private:
  // What decides whether a timer pass repaints. The comparison is generated from the fields, so a
  // field added here and filled in Drawn becomes one more reason to repaint.
  struct DrawnCursor {
    int32_t sample, row, tool;
    bool operator==(const DrawnCursor&) const = default;
  };
  DrawnCursor Drawn() const {
    return {w_.State.DrawnPointerSample, w_.State.DrawnPointerRow, w_.State.CursorTool};
  }
  // The audio strip's drawing: the audio view's picture, or the stand-in picture before it.
  forms::PictureBox* StripBox() {
    // The result can be null: without an audio view, WAVSpy may be absent or some other kind of
    // control, and the cast then fails quietly. Callers test for null before they use it.
    if (auto* view = w_.AudioView()) return &view->Drawing();
    return dynamic_cast<forms::PictureBox*>(w_.WAVSpy.get());
  }

  frmMain& w_;
  // The order of these members matters. C++ builds them as declared: pointer_, lines_ and fill_
  // are handed to tools_, and tools_ to loop_, so each stands before its users. Destruction goes
  // the other way, and a part is gone before the ones it refers to. Moving a declaration changes
  // this whatever order the constructor's list has.
  InstalledOutsidePrograms programs_;
  PointerFeedback pointer_;
  EventLines lines_;
  SelectionFill fill_;
  GridToolMachines tools_;
  EditorLoop loop_;
  MenuCommands commands_;
  SmallTimers timers_;
  AudioStripMouse strip_;
  // No pointer has been applied yet. The -1 values make the first request differ from the
  // remembered one, so SetGridPointer carries it out.
  int32_t pointer_shape_ = -1;
  int32_t pointer_icon_ = -1;
};

// These accessors dereference editing_ without a test, so they may be called only after
// ConnectEditing has created it.
EditorLoop& frmMain::Loop() { return editing_->loop(); }
GridToolMachines& frmMain::PaletteTools() { return editing_->tools(); }
PointerFeedback& frmMain::Pointer() { return editing_->pointer(); }
MenuCommands& frmMain::Commands() { return editing_->commands(); }
vavoviruv::HistorySlots& frmMain::HistoryButtons() { return *editing_; }
// The call makes a round trip: a grid tool asks its ToolHost, that asks the window, and the free
// function named here then works on the buttons through the same object's HistorySlots methods.
void frmMain::AddToHistory() { vavoviruv::AddToHistory(State, *editing_); }

// A palette button: its tool, hotkey and default command, and its press selects the tool (a
// right press on a tool with options opens them too).
void frmMain::AddTool(const std::string& caption, int32_t tool_id, velkin::gdi::PicturePtr picture,
                      bool in_tool_cycle, const std::string& key) {
  // The id is used as an index into ButtonOfTool and CommandDefaults further down. One outside 0
  // to 255 is dropped here, before a button has been loaded for it.
  if (tool_id < 0 || tool_id > 255) return;
  const int32_t n = cmdTool.Count() + 1;
  forms::PictureBox& b = cmdTool.Load(n);
  // Two columns: an even n stands at 100, an odd n at 625.
  b.set_Left((n % 2) * 525 + 100);
  // An even n and the odd n after it share a row, and rows are 540 apart. With ToolTop at -690, n
  // = 2 gives 270 + 540 - 690 = 120, n = 3 gives 0 + 810 - 690 = 120, and n = 4 gives 270 + 1080 -
  // 690 = 660. Form_Load raises ToolTop between calls to leave its gaps.
  b.set_Top(static_cast<int32_t>(540 * 0.5 * ((n - 1) % 2) + n * 540 / 2.0 + ToolTop));
  if (picture) b.set_Picture(FittedPicture(picture, b));
  b.set_Visible(true);
  b.set_ToolTipText(caption + " (Keyboard \"" + key + "\")");
  // The two tables are each other's inverse and must be filled together. If a tool is added twice,
  // both buttons lead to it but ButtonOfTool names the later one.
  if (n < 256) {
    State.ToolOfButton[static_cast<size_t>(n)] = tool_id;
    State.ButtonOfTool[static_cast<size_t>(tool_id)] = static_cast<int16_t>(n);
  }
  if (!key.empty()) {
    // Only the first character counts, stored in upper case: "p" becomes entry 80, while "+" stays
    // 43. The inner cast is needed because toupper is undefined for a negative char. When two
    // tools share a key, the later one gets it.
    const auto code = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(key[0])));
    State.KeyToTool[code] = tool_id;
  }
  VelkinData3::EventRecord defaults;
  defaults.Command = tool_id;
  // Tools not named here keep the values of a fresh record. The palette is built again at a reset,
  // so these defaults then replace whatever CommandDefaults held for the tool.
  if (tool_id == 33 || tool_id == 36 || tool_id == 37) defaults.StartIntensity = defaults.EndIntensity = 1;
  if (tool_id == 34) {
    defaults.StartIntensity = 1;
    defaults.EndIntensity = 240;
  }
  State.CommandDefaults[static_cast<size_t>(tool_id)] = defaults;
  // The bound keeps the write inside the cycle table. The index is the old count, so
  // ToolCycleCount remains the number of entries in use.
  if (in_tool_cycle && State.ToolCycleCount < 256) {
    State.ToolCycle[static_cast<size_t>(State.ToolCycleCount++)] = tool_id;
  }
  b.MouseDown.Connect([this, tool_id](int16_t button, int16_t, float, float) {
    // Pressing a palette button gives up the grid selection, whichever mouse button was used. The
    // RefreshGrid at the end of the handler has to come after this, or the old highlight would
    // stay in the picture.
    State.GridSelection.Active = false;
    // A right press on a tool outside this list just selects it, as a left press does. A tool that
    // gains an options dialog has to be added here to open it this way.
    const bool options = button == 2 && (tool_id == 16 || tool_id == 33 || tool_id == 34 ||
                                         tool_id == 36 || tool_id == 37 || tool_id == 38);
    editing_->tools().ToolSelect(tool_id, options);
    RefreshGrid(-1, false);
  });
}

void frmMain::InsertEventLine(int32_t sample, bool redraw) {
  // The window and the grid tools share this one EventLines object, so lines added from either
  // side follow the same snapping rules. The same holds for the SelectionFill behind
  // DeleteHighlighted.
  editing_->lines().InsertEventLine(sample, redraw);
}
int32_t frmMain::SnapX(int32_t sample, bool snap_right) {
  return editing_->lines().SnapX(sample, snap_right);
}
bool frmMain::EventLineExists(int32_t sample) { return editing_->lines().EventLineExists(sample); }
void frmMain::DeleteHighlighted(bool insert_off_event, bool rgb_only) {
  editing_->fill().DeleteHighlighted(insert_off_event, rgb_only);
}

void frmMain::ConnectEditing() {
  // FrmMainEditing is defined in this source file alone, so the deleter is made here, where the
  // class is complete. Other code that destroys the window can then release the object without
  // seeing its definition.
  editing_ = {new FrmMainEditing(*this), [](FrmMainEditing* e) { delete e; }};
  // The handlers below capture e, or parts of it, by reference. This method must therefore run
  // once per window: a second run would destroy the object that the earlier connections still use.
  // Form_Load, which a reset repeats, does not call it.
  FrmMainEditing& e = *editing_;
  forms::SetMainWindow(widget());

  // The active cell: a 2-pixel outline in &H80FFFF, parked off the picture.
  shpActiveCell = std::make_unique<forms::Control>(
      new ShapeWidget(EDITOR_DISPLAY->widget(), FromVbColour(0x80FFFF), 2));
  shpActiveCell->Move(-400, 0, 100, 100);
  // The outline can be visible from the start because it spans -400 to -300, left of the picture's
  // edge. It appears when SetActiveCell moves it onto the grid.
  shpActiveCell->set_Visible(true);

  Timer1.Tick.Connect([&e] { e.Timer1_Timer(); });
  // Recent-tool buttons, loaded by every load of the window: they read the current command here
  // and a click makes theirs current.
  cmdHistory.Loaded.Connect([&e](int32_t index, Button& b) {
    b.set_Host(&e);
    // The handler is attached to numbered buttons only, and the index is captured by value because
    // the parameter is gone by the time of a click.
    if (index > 0) b.Picked.Connect([&e, index] { e.HistoryClick(index); });
  });
  tmrActiveCell.Tick.Connect([&e] { e.pointer().tmrActiveCell_Timer(); });
  ConnectOneShot(tmrResetToolMode, "frmMain.tmrResetToolMode_Timer",
                 [&e] { e.loop().tmrResetToolMode_Timer(); });
  ConnectOneShot(tmrIgnoreZKey, "frmMain.tmrIgnoreZKey_Timer",
                 [&e] { e.loop().tmrIgnoreZKey_Timer(); });
  ConnectOneShot(tmrRedrawPreview, "frmMain.tmrRedrawPreview_Timer",
                 [&e] { e.timers().tmrRedrawPreview_Timer(); });
  ConnectOneShot(tmrUpdateNoteData, "frmMain.tmrUpdateNoteData_Timer",
                 [&e] { e.strip().tmrUpdateNoteData_Timer(); });
  ConnectRepeating(tmrHeartbeatTimer, "frmMain.tmrHeartbeatTimer_Timer",
                   [&e] { e.timers().tmrHeartbeatTimer_Timer(); });

  EDITOR_DISPLAY->MouseDown.Connect([&e](int16_t button, int16_t, float, float) {
    // The feedback code gets RunPassNow as a callback, so it can have a loop pass handle the
    // button straight away without waiting for Timer1.
    e.pointer().EDITOR_DISPLAY_MouseDown(button, [&e] { e.RunPassNow(); });
  });
  EDITOR_DISPLAY->MouseUp.Connect([&e](int16_t button, int16_t, float, float) {
    e.pointer().EDITOR_DISPLAY_MouseUp(button, [&e] { e.RunPassNow(); });
  });
  // Moves without a button start the active-cell timer, so the cell follows the pointer.
  EDITOR_DISPLAY->widget()->setMouseTracking(true);
  EDITOR_DISPLAY->MouseMove.Connect(
      [&e](int16_t, int16_t, float, float) { e.pointer().EDITOR_DISPLAY_MouseMove(); });
  // The audio view has to exist by now. If it does not, the strip gets no mouse handlers, as
  // nothing later in this method connects them.
  if (auto* view = AudioView()) {
    // The strip's copy takes the strip's place at every layout: it lies beneath, so the strip
    // keeps the mouse.
    EDITOR_WAVEFORM->widget()->lower();
    // The strip reports twips, as its rules measure them.
    view->MouseDown.Connect([this, &e](int16_t button, int16_t, float x, float y) {
      // The strip's size is read when the press arrives, not when the handler is connected, so the
      // position is still measured correctly after the window has been resized.
      e.strip().MouseDown(button, x, y, WAVSpy->Width(), WAVSpy->Height());
    });
    // Moves without a button scrub the video and show the note under the pointer.
    view->Drawing().widget()->setMouseTracking(true);
    view->MouseMove.Connect([this, &e](int16_t button, int16_t, float x, float) {
      e.strip().MouseMove(button, x, WAVSpy->Width());
    });
    view->MouseUp.Connect([&e](int16_t button, int16_t, float, float) { e.strip().MouseUp(button); });
  }
  lblStatus->Change.Connect([&e] { e.commands().lblStatus_Change(); });
  lblSubStatus->Change.Connect([&e] { e.commands().lblSubStatus_Change(); });
  lblPlaybackTitle->DblClick.Connect([&e] { e.commands().lblPlaybackTitle_DblClick(); });

  // Every item of the menu bar goes through the menu commands, which hold the document
  // commands back while a load, save or import runs; earlier direct connections are replaced.
  MenuCommands& m = e.commands();
  // The old handlers must go first. ConnectHandlers has already tied mnuExit straight to Unload,
  // and with both connected one click would run both, the direct one past the checks in the menu
  // commands. For the same reason a handler connected to one of these items after this point would
  // bypass those checks.
  const auto route = [](forms::MenuItem* item, std::function<void()> handler) {
    item->Click.DisconnectAll();
    item->Click.Connect(std::move(handler));
  };
  route(mnuNew, [&m] { m.mnuNew_Click(); });
  route(mnuOpen, [&m] { m.mnuOpen_Click(); });
  route(mnuSave, [&m] { m.mnuSave_Click(); });
  route(mnuSaveAs, [&m] { m.mnuSaveAs_Click(); });
  route(mnuImportChannels, [&m] { m.mnuImportChannels_Click(); });
  route(mnuProperties, [&m] { m.mnuProperties_Click(); });
  route(mnuExit, [&m] { m.mnuExit_Click(); });
  route(mnuUndo, [&m] { m.mnuUndo_Click(); });
  route(mnuRedo, [&m] { m.mnuRedo_Click(); });
  route(mnuCopy, [&m] { m.mnuCopy_Click(); });
  route(mnuCut, [&m] { m.mnuCut_Click(); });
  route(mnuPaste, [&m] { m.mnuPaste_Click(); });
  route(mnuRefresh, [&m] { m.mnuRefresh_Click(); });
  route(mnuShiftTiming, [&m] { m.mnuShiftTiming_Click(); });
  route(mnuViewAmplitude, [&m] { m.mnuViewAmplitude_Click(); });
  route(mnuViewSpectrogram, [&m] { m.mnuViewSpectrogram_Click(); });
  route(mnuViewMusicNote, [&m] { m.mnuViewMusicNote_Click(); });
  route(mnuVideoPreview, [&m] { m.mnuVideoPreview_Click(); });
  route(mnuNetworkConfiguration, [&m] { m.mnuNetworkConfiguration_Click(); });
  route(mnuConfigurePlayback, [&m] { m.mnuConfigurePlayback_Click(); });
  route(mnuVideoPlaybackSettings, [&m] { m.mnuVideoPlaybackSettings_Click(); });
  route(mnuMemorySettings, [&m] { m.mnuMemorySettings_Click(); });
  route(mnuQuellport, [&m] { m.mnuQuellport_Click(); });
  route(mnuD2XXRampRate, [&m] { m.mnuD2XXRampRate_Click(); });
  route(mnuUseD2XX, [&m] { m.mnuUseD2XX_Click(); });
  route(mnuUseVCP, [&m] { m.mnuUseVCP_Click(); });
  route(mnuKestroHardwareUtility, [&m] { m.mnuKestroHardwareUtility_Click(); });
  route(mnuHelpIndex, [&m] { m.mnuHelpIndex_Click(); });
  route(mnuAbout, [&m] { m.mnuAbout_Click(); });

  // The grid's context menu, which ShowGridContextMenu pops up. Its items are added here and not
  // in Form_Load, so a reset does not add them a second time.
  mnuDeleteSelection = &mnuGridContext.Add("Delete Selection");
  mnuCopy2 = &mnuGridContext.Add("Copy Selection");
  mnuCut2 = &mnuGridContext.Add("Cut Selection");
  mnuPaste2 = &mnuGridContext.Add("Paste Selection");
  mnuGridContext.Add("-");
  mnuSplitCells = &mnuGridContext.Add("Split Cells");
  route(mnuDeleteSelection, [&m] { m.mnuDeleteSelection_Click(); });
  // Copy, cut and paste use the same handlers as the menu bar, so a rule changed there holds for
  // both menus.
  route(mnuCopy2, [&m] { m.mnuCopy_Click(); });
  route(mnuCut2, [&m] { m.mnuCut_Click(); });
  route(mnuPaste2, [&m] { m.mnuPaste_Click(); });
  route(mnuSplitCells, [&m] { m.mnuSplitCells_Click(); });
}
