/*
 * Runs the scheduler's main window: it draws a month of shows, opens the item editor from clicks,
 * and starts, stops and closes around the show run. Initialize builds the store, clock, video
 * window, engine and cache, then hands them to the ShowRunner, which calls back through the
 * ShowWindow methods for status, logging and event pumping. The run is one long call that pumps
 * events, so handlers here can run inside it; that is why opening an editor or closing the window
 * first asks whether a show is running. Clicks are answered from layout_, the result of the last
 * Repaint.
 */
#include "scheduler/frm_main.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QEventLoop>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/forms/dialog_service.h"
#include "platform/forms/error_sink.h"
#include "platform/forms/message_pump.h"
#include "platform/forms/mouse_pointer.h"
#include "platform/forms/nested_loop_ticker.h"
#include "platform/forms/window_helpers.h"
#include "platform/gdi/colour.h"
#include "scheduler/frm_schedule_item.h"
#include "vavoviruv/common/mod_error_handler.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/media/qt_monitor_provider.h"

namespace velkin::scheduler {
using namespace forms;
using namespace std::chrono;
using gdi::RGB;

namespace {
constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
// The year box holds these years in order, so a year's index is the year less kFirstYear: 2024 is
// at index 24, and the last index is 100.
constexpr int kFirstYear = 2000, kLastYear = 2100;

// Rewraps the local day count as a sys_days without a time-zone conversion, so the result can be
// compared with the calendar's other Day values.
Day LocalToday() {
  return sys_days{floor<days>(LocalNow()).time_since_epoch()};
}
}  // namespace

frmMain::frmMain(StartOptions options, std::unique_ptr<SchedulerWindows> windows)
    : pbxCalendar(widget(), 0),
      cboMonth(widget()),
      cboYear(widget()),
      cmdPrevMonth(widget(), "<"),
      cmdNextMonth(widget(), ">"),
      cmdStart(widget(), "Start"),
      cmdStop(widget(), "Stop"),
      cmdNew(widget(), "New Schedule Item"),
      lblStatus(widget()),
      lblSubStatus(widget()),
      tmrAutoStart(500, false),
      tmrHeartbeatTimer(500, false),
      tmrRepaint(1, false),
      tmrToday(1000, true),
      mnuFile("&File"),
      mnuEdit("&Edit"),
      mnuView("&View"),
      mnuScheduler("&Run"),
      mnuSettings("&Settings"),
      mnuHelp("&Help"),
      options_(std::move(options)),
      windows_(std::move(windows)) {
  set_Caption("Quintara (Velkin Scheduler)");
  if (!windows_) windows_ = std::make_unique<ProgramWindows>();
  // Has to come before Initialize, which goes through menu pointers such as mnuUseD2XX and
  // mnuStopScheduler; they are null until the menus are built.
  CreateMenus();

  for (int m = 0; m < 12; ++m) {
    cboMonth.AddItem(kMonths[m]);
    // The item data is the month number from 1 to 12 while the index runs from 0 to 11: March is
    // index 2 with data 3.
    cboMonth.set_ItemData(m, m + 1);
  }
  for (int y = kFirstYear; y <= kLastYear; ++y) {
    cboYear.AddItem(std::to_string(y));
    cboYear.set_ItemData(y - kFirstYear, y);
  }
  cboMonth.Click.Connect([this] { Repaint(); });
  cboYear.Click.Connect([this] { Repaint(); });
  cmdPrevMonth.Click.Connect([this] { PrevMonth(); });
  cmdNextMonth.Click.Connect([this] { NextMonth(); });
  cmdStart.Click.Connect([this] { Guarded([this] { cmdStart_Click(); }); });
  cmdStop.Click.Connect([this] { Guarded([this] { cmdStop_Click(); }); });
  // A new item waits for a sequence that is being set up. Start and Stop above do not, so a stop
  // request gets through during a set-up.
  cmdNew.Click.Connect(OnceSetUp([this] { cmdNewSchedule_Click(); }));
  cmdStart.set_BackColor(RGB(128, 255, 128));
  cmdStop.set_BackColor(RGB(255, 128, 128));
  // The position is captured by value because the click may be carried out later, from a timer,
  // once a set-up is over. It is then tested against the layout of that moment.
  pbxCalendar.MouseUp.Connect([this](int16_t, int16_t, float x, float y) {
    OpenOnceSetUp(widget(), [this, x, y] { Guarded([this, x, y] { Calendar_MouseUp(x, y); }); });
  });
  pbxCalendar.widget()->setMouseTracking(true);  // the hand follows the pointer, not a drag
  pbxCalendar.MouseMove.Connect([this](int16_t, int16_t, float x, float y) {
    PointAtCalendar(pbxCalendar.surface().ToPixelsX(x), pbxCalendar.surface().ToPixelsY(y));
  });
  tmrAutoStart.Tick.Connect([this] {
    // Turned off before the start: cmdStart_Click returns only when the run is over, and the run
    // pumps events, so the timer would go on ticking under it.
    tmrAutoStart.set_Enabled(false);
    Guarded([this] { cmdStart_Click(); });
  });
  tmrHeartbeatTimer.Tick.Connect([this] {
    Guarded([this] {
      modErrorHandler::TraceStep("Velkin.Scheduler.HeartbeatTick.0");
      if (engine_) engine_->Engine().SendHeartbeats(*engine_);
    });
  });
  tmrToday.Tick.Connect([this] {
    // Compares dates, not times, so a tick costs no drawing until the day differs from the one
    // last painted. Repaint stores the new day, which ends the difference.
    if (store_ && clock_ && sys_days{floor<days>(clock_->Now()).time_since_epoch()} != painted_today_) {
      modErrorHandler::Guarded("Velkin.Scheduler.RepaintTick.0", "frmMain.tmrToday_Timer",
                               [this] { Repaint(); });
    }
  });
  tmrRepaint.Tick.Connect([this] {
    // One shot. Requests made before the tick collapse into a single redraw, and the drawing
    // happens after the handler that asked for it has returned.
    tmrRepaint.set_Enabled(false);
    modErrorHandler::Guarded("Velkin.Scheduler.RepaintTick.0", "frmMain.tmrRepaint_Timer",
                             [this] { Repaint(); });
  });
}

frmMain::~frmMain() = default;

void frmMain::Form_Load() { Initialize(); }

// Builds the window's parts in order of need: later objects receive raw pointers to earlier ones,
// so moving a step up can hand over a null pointer. The trace labels between the steps mark how
// far the start-up got.
void frmMain::Initialize() {
  const auto folder = app::ProgramFolder();
  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.0");
  modErrorHandler::SetErrorMode(0);
  modErrorHandler::ClearSchedulerDebugLog();
  if (options_.auto_start) modErrorHandler::Handler().SetUnattended(true);
  const bool usb = ReadUsbEngineFlag(folder / "ftdinets.dat");
  SetEngineChecks(usb);
  // A clock given through UseClock before the load is kept; only without one does the system's
  // clock serve.
  if (!clock_) clock_ = std::make_unique<SystemSchedulerClock>();
  EngineWindow ew;
  ew.set_sub_status = [this](std::string_view t) { ShowSubStatus(t); };
  ew.sub_status = [this] { return lblSubStatus.Caption(); };
  ew.do_events = [] { forms::DoEvents(); };
  ew.set_heartbeat = [this](bool on) { tmrHeartbeatTimer.set_Enabled(on); };
  ew.heartbeat = [this] { return tmrHeartbeatTimer.Enabled(); };
  // _Exit ends the process at once with status 1: no destructors and no atexit handlers run.
  ew.reset_app = [] { std::_Exit(1); };
  MMonitors::UseQtScreens();
  video_ = std::make_unique<FormVideoWindow>(
      MMonitors::Monitors(),
      [this] {
        if (Visible()) widget()->activateWindow();
      },
      widget());
  // Needs video_ first, since the engine plays through the player inside the video window's form.
  engine_ = std::make_unique<ProgramSequenceEngine>(std::move(ew), usb, video_->Form().Player());
  modErrorHandler::Handler().SetHost(engine_.get());
  modErrorHandler::Handler().SetDialogs(&Dialogs());
  standby_ = std::make_unique<ProgramStandbyPlayer>();
  std::error_code ec;
  // The overload with an error code reports a failure in ec instead of throwing, so a folder that
  // cannot be made does not end the start-up here.
  std::filesystem::create_directories(folder / "Cache", ec);

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.1");
  cache_host_.set_sub_status = [this](std::string_view t) { ShowSubStatus(t); };
  // A stop ends the show at once, not after the next sequence's media is converted.
  cache_host_.abandoned = [this] { return runner_ && runner_->AbandonMediaCheck(); };
  // The host is set before the cache is opened below, so messages and the abandon test are in
  // place when opening starts.
  modAudioCache::SetCacheHost(&cache_host_);
  cache_ = std::make_unique<ProgramMediaCache>(
      folder / "Cache", [this](std::string_view t) { ShowSubStatus(t); }, modAudioCache::Cache());
  try {
    modAudioCache::OpenAudioCache();
    cache_->PurgeUnreferenced();
  } catch (const VelkinError& e) {
    // The shows can still run from media already cached; the log says why nothing was purged.
    modErrorHandler::AppendLog(e.description());
  }

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.4");
  const int32_t sw = ScreenWidth(), sh = ScreenHeight();
  // The window takes nine tenths of the screen, less 500 in height, and starts a fortieth in: a
  // screen width of 28800 gives left 720 and width 25920. store_ is still null here, so a resize
  // caused by this move lays out the controls but draws no calendar.
  Move(sw / 40, sh / 40, sw * 9 / 10, sh * 9 / 10 - 500);

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.5");
  store_ =
      std::make_unique<ScheduleStore>(folder / "Shows", [this](std::string_view l) { Log(l); });
  store_->Load();
  // The runner keeps to the objects made above. It is declared after them in the class, so it is
  // destroyed before them.
  runner_ = std::make_unique<ShowRunner>(ShowRunner::Ports{store_.get(), clock_.get(), this,
                                                           standby_.get(), video_.get(),
                                                           engine_.get(), cache_.get(), folder});

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.6");
  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.7");
  LoadParams();
  // The runner has its own copy of these two settings, so they are copied after LoadParams has
  // filled them, and again in cmdStart_Click and SaveParams.
  runner_->Settings().standby_playlist = modParameters::Params().StandbyPlaylist;
  runner_->Settings().show_as_group = modParameters::Params().QuintaraShowAsGroup;

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.8");
  const year_month_day today{clock_ ? sys_days{floor<days>(clock_->Now()).time_since_epoch()} : LocalToday()};
  // ShowMonth ends in a Repaint and puts back the flag it found, so setting it here holds the
  // drawing until LayOut has given the picture its size.
  suppress_repaint_ = true;
  ShowMonth(static_cast<int>(today.year()), static_cast<unsigned>(today.month()));
  suppress_repaint_ = false;
  LayOut();
  Repaint();
  cmdStop.set_Enabled(false);
  mnuStopScheduler->set_Enabled(false);
  SetStatus("Scheduler Stopped");

  modErrorHandler::TraceStep("Velkin.Scheduler.Initialize.9");
  if (options_.auto_start) {
    // The start is left to a timer so that loading the window can finish first; starting here
    // would hold Form_Load for the whole run. With auto_start set, a test path is not played.
    tmrAutoStart.set_Enabled(true);
  } else if (!options_.test_path.empty()) {
    Show();
    // Form_QueryUnload reads this flag and refuses to close while the sequence plays. It is
    // cleared on the error path too, or the window could not be closed afterwards.
    playing_test_ = true;
    try {
      runner_->RunSequence(options_.test_path);
    } catch (...) {
      playing_test_ = false;
      throw;
    }
    playing_test_ = false;
    // Closed while it played: the window goes once the start-up is over.
    if (close_after_stop_) QTimer::singleShot(0, widget(), [this] { Unload(); });
  }
}

// Places the controls in twips, while the Qt menu bar is measured in pixels; its height is
// converted before it is used as the top offset.
void frmMain::LayOut() {
  // The menu bar takes the top strip; the controls sit below it.
  int32_t top = 0;
  if (auto* bar = widget()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
    bar->setGeometry(0, 0, widget()->width(), bar->sizeHint().height());
    bar->raise();
    top = bar->sizeHint().height() * gdi::kTwipsPerPixel;
  }
  const int32_t w = Width(), h = Height() - top;
  const int32_t divider = top + h - 1200;
  cboMonth.Move(w / 2 - 2100, top + 150, 2200, 315);
  cboYear.Move(w / 2 + 200, top + 150, 1100, 315);
  cmdPrevMonth.Move(w / 2 - 2600, top + 150, 400, 315);
  cmdNextMonth.Move(w / 2 + 1400, top + 150, 400, 315);
  // The calendar starts 540 below the menu and ends 120 above the divider, since 540 and the
  // subtracted 660 leave that gap. Neither side goes below 600.
  pbxCalendar.Move(90, top + 540, std::max(600, w - 180), std::max(600, divider - top - 660));
  const int32_t button_top = divider + 200;
  cmdNew.Move(w - 2200 - 200, button_top, 2200, 500);
  cmdStop.Move(w - 2200 - 200 - 1300, button_top, 1200, 500);
  cmdStart.Move(w - 2200 - 200 - 2600, button_top, 1200, 500);
  // What is left beside the three buttons and their margins. At the smallest width of 6000 it is
  // 6000 - 4600 - 700 = 700, under 1001, so both status labels are hidden; they appear from a
  // width of 6301.
  const int32_t status_width = w - (2200 + 1200 + 1200) - 400 - 300;
  lblStatus.Move(150, button_top, std::max(0, status_width), 285);
  lblSubStatus.Move(150, button_top + 300, std::max(0, status_width), 285);
  lblStatus.set_Visible(status_width >= 1001);
  lblSubStatus.set_Visible(status_width >= 1001);
  lblStatus.set_Font("Arial", 9.75, true);
}

// Keeps the window at 6000 by 5000 or more: a 5200 by 7000 window is moved to 6000 by 7000. It
// returns without a layout then, as the larger size brings a resize of its own.
void frmMain::Form_Resize() {
  if (Width() < 6000 || Height() < 5000) {
    Move(Left(), Top(), std::max(Width(), 6000), std::max(Height(), 5000));
    return;
  }
  LayOut();
  Repaint();
}

// Gives the first day of the chosen month, so month index 2 and year index 24 give 1 March 2024.
// With either box empty it falls back to today.
Day frmMain::DisplayedFirst() const {
  const int mi = cboMonth.ListIndex(), yi = cboYear.ListIndex();
  if (mi < 0 || yi < 0) return LocalToday();
  return sys_days{year{cboYear.ItemData(yi)} / month{static_cast<unsigned>(cboMonth.ItemData(mi))} / day{1}};
}

// Sets both boxes with drawing suppressed, so Clicks raised by the two changes do not draw a
// half-changed month, then draws once. The old flag is restored rather than cleared, because
// Initialize calls this with drawing already held back. A year outside the range clears the year
// box, and Repaint then leaves the picture alone.
void frmMain::ShowMonth(int y, unsigned m) {
  const bool was = suppress_repaint_;
  suppress_repaint_ = true;
  cboMonth.set_ListIndex(static_cast<int32_t>(m) - 1);
  cboYear.set_ListIndex(y >= kFirstYear && y <= kLastYear ? y - kFirstYear : -1);
  suppress_repaint_ = was;
  Repaint();
}

void frmMain::NextMonth() {
  const int mi = cboMonth.ListIndex(), yi = cboYear.ListIndex();
  if (mi < 0 || yi < 0) return;
  const int y = kFirstYear + yi;
  if (mi == 11 && y == kLastYear) return;  // December 2100 is the last month
  // The index counts from 0, so the shown month is mi + 1 and the next is mi + 2: November, index
  // 10, gives 12. December moves to month 1 of the next year.
  ShowMonth(mi == 11 ? y + 1 : y, mi == 11 ? 1 : static_cast<unsigned>(mi + 2));
}

void frmMain::PrevMonth() {
  const int mi = cboMonth.ListIndex(), yi = cboYear.ListIndex();
  if (mi < 0 || yi < 0) return;
  const int y = kFirstYear + yi;
  // The 0-based index of the shown month equals the number of the month before it: March has index
  // 2, and February is month 2. January goes to December of the year before.
  ShowMonth(mi == 0 ? y - 1 : y, mi == 0 ? 12 : static_cast<unsigned>(mi));
}

// Rebuilds the layout from the store, then draws in layers: day tints, numbers and labels, and the
// grid last. It does nothing while suppressed, before the store exists or without a chosen month;
// repaint_count_ rises only past those tests.
void frmMain::Repaint() {
  if (suppress_repaint_ || !store_) return;
  const int mi = cboMonth.ListIndex(), yi = cboYear.ListIndex();
  if (mi < 0 || yi < 0) return;
  ++repaint_count_;
  gdi::Surface& s = pbxCalendar.surface();
  s.set_scale_mode(gdi::ScaleMode::kPixels);
  s.set_BackColor(RGB(255, 255, 240));
  s.Cls();
  // Pixels count from 0, so the last column and row are one less than the size: a picture 700 wide
  // has its right line at 699.
  const int32_t w = s.PixelWidth() - 1, h = s.PixelHeight() - 1;
  s.set_FontName("Arial");
  s.set_FontSize(7);
  s.set_FontBold(false);
  // Measures in the surface's current font, so the 7 point Arial set above must match the font the
  // labels are printed in below. Otherwise underlines and click areas would not fit the text.
  auto measure = [&s](std::string_view t) { return s.TextWidth(t); };
  store_->ClearLabelWidths();
  std::map<std::string, int32_t> widths;
  const Day today = clock_ ? sys_days{floor<days>(clock_->Now()).time_since_epoch()} : LocalToday();
  painted_today_ = today;
  // Kept as a member because HitTest and the cell search answer mouse positions from it; the
  // clickable areas stay those of the picture on screen.
  layout_ = BuildCalendar(*store_, cboYear.ItemData(yi), static_cast<unsigned>(cboMonth.ItemData(mi)),
                          today, w, h, measure, &widths);
  for (const auto& [k, v] : widths) store_->AddLabelWidth(k, v);
  for (const CalendarCell& c : layout_.cells) {
    if (c.other_month) s.Box(c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1, RGB(204, 204, 204), true);
    if (c.today) {
      // Mask mode combines the tint with the colour already there instead of covering it. Copy
      // mode comes back straight after, for the text and lines that follow.
      s.set_DrawMode(gdi::kDrawModeMask);
      s.Box(c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1, RGB(255, 238, 238), true);
      s.set_DrawMode(gdi::kDrawModeCopy);
    }
    s.set_FontName("Arial");
    s.set_FontSize(9);
    s.set_FontBold(true);
    s.set_ForeColor(c.other_month ? RGB(170, 170, 170) : 0);
    s.set_CurrentX(c.x0 + 2);
    s.set_CurrentY(c.y0 + 2);
    s.Print(std::to_string(static_cast<unsigned>(year_month_day{c.date}.day())));
    s.set_FontSize(7);
    s.set_FontBold(false);
    s.set_ForeColor(RGB(0, 0, 255));
    for (const CalendarLabel& l : c.labels) {
      s.set_CurrentX(l.x);
      s.set_CurrentY(l.y);
      s.Print(l.text);
      const double under = l.y + s.TextHeight(l.text);
      s.Line(l.x, under, l.x + l.width, under, RGB(0, 0, 255));  // underline
    }
  }
  s.set_ForeColor(0);
  for (int r = 0; r <= layout_.rows; ++r) {
    const int32_t y = r == layout_.rows ? h : static_cast<int32_t>(r * layout_.row_height);
    s.Line(0, y, w, y, 0);
  }
  for (int c = 0; c <= 7; ++c) {
    const int32_t x = c == 7 ? w : static_cast<int32_t>(c * layout_.cell_width);
    s.Line(x, 0, x, h, 0);
  }
  pbxCalendar.Refresh();
}

// The position comes in the picture's scale units: pixels, as the calendar is drawn in them.
void frmMain::Calendar_MouseUp(float x, float y) {
  ClickCalendarAt(pbxCalendar.surface().ToPixelsX(x), pbxCalendar.surface().ToPixelsY(y));
}

void frmMain::PointAtCalendar(int32_t x, int32_t y) {
  modErrorHandler::TraceStep("Velkin.Scheduler.CalendarMouse.0");
  try {
    const bool on = !HitTest(layout_, x, y).empty();
    // Pointer moves come in streams, so the cursor is touched only when the answer changes.
    // hand_shown_ is updated after the change, so a failed one is tried again at the next move.
    if (on == hand_shown_) return;
    const QCursor hand(Qt::PointingHandCursor);
    ApplyMousePointer(pbxCalendar.widget(), on ? vbCustom : vbDefault, on ? &hand : nullptr);
    hand_shown_ = on;
  } catch (...) {
    // The pointer stays as it was.
  }
}

// A label wins over the cell around it. Cell bounds include the left and top edge but not the
// right and bottom, so a pixel on a shared edge belongs to one cell. A click outside the cells
// does nothing.
void frmMain::ClickCalendarAt(int32_t x, int32_t y) {
  modErrorHandler::TraceStep("Velkin.Scheduler.Calendar.0");
  const std::string key = HitTest(layout_, x, y);
  if (!key.empty()) {
    OpenItem(key);
    return;
  }
  for (const CalendarCell& c : layout_.cells) {
    // Anywhere else in a cell: a new item, dated like "New Schedule Item".
    if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) {
      NewItem(DisplayedFirst());
      return;
    }
  }
}

void frmMain::cmdNewSchedule_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.NewSchedule.0", "frmMain.cmdNewSchedule_Click",
                           [this] { NewItem(DisplayedFirst()); });
}

std::unique_ptr<frmScheduleItem> frmMain::MakeEditor() {
  return std::make_unique<frmScheduleItem>(
      frmScheduleItem::Host{store_.get(), modParameters::Params().OpenLocation,
                            [this](const std::string& p) { CheckBesideShow(p); },
                            [this](const std::string& t) { ShowStatus(t); },
                            [this] {
                              // Only what the save showed goes: a running show's status stays.
                              const bool running = runner_ && runner_->Running();
                              lblStatus.set_Caption(running ? run_status_ : std::string());
                              lblSubStatus.set_Caption(running ? run_sub_status_ : std::string());
                            },
                            [this](QObject* context, std::function<void()> open) {
                              OpenOnceSetUp(context, std::move(open));
                            }});
}

void frmMain::CheckBesideShow(const std::string& path) {
  if (!runner_ || !runner_->Running()) {
    cache_->CheckSequenceMedia(path, true);
    return;
  }
  // The Save was clicked in a pump of the show, which waits below it until the check is done.
  // In a loop of its own the engine's passes go on, so the lights keep their frames; the next
  // sequence waits for the check (the run does not go on under the editor meanwhile).
  QEventLoop loop;
  // Carries a failure out of the timer callback: an exception must not pass through Qt's event
  // loop, so it is rethrown once exec has returned.
  std::exception_ptr error;
  // WatchTopWindow reads this count while the loop runs. It is lowered before the rethrow, so a
  // failed check does not leave it raised.
  ++checks_beside_show_;
  QTimer::singleShot(0, &loop, [&] {
    try {
      cache_->CheckSequenceMedia(path, true);
    } catch (...) {
      error = std::current_exception();
    }
    loop.quit();
  });
  loop.exec();
  --checks_beside_show_;
  if (error) std::rethrow_exception(error);
}

void frmMain::NewItem(Day day) {
  auto f = MakeEditor();
  f->InitializeNew(day);
  ShowEditor(std::move(f));
}

void frmMain::OpenItem(const std::string& key) {
  auto f = MakeEditor();
  // When the key yields no item, the unshown editor is simply destroyed here.
  if (!f->InitializeExisting(key)) return;
  ShowEditor(std::move(f));
}

// Shows the editor in one of two ways. With no show running it is modal, and this call lasts until
// it closes. During a show it is modeless, the call returns at once, and running_editor_ keeps it
// alive until EditorClosed.
void frmMain::ShowEditor(std::unique_ptr<frmScheduleItem> editor) {
  if (running_editor_) {
    // An editor still open from a running show is brought to the front, and the newly made one is
    // dropped. One that is unloaded but not yet released is cleared first.
    if (running_editor_->Loaded()) {
      running_editor_->widget()->raise();
      running_editor_->widget()->activateWindow();
      return;
    }
    EditorClosed();
  }
  if (runner_ && runner_->Running()) {
    // The run loop and the show's passes pump inside this call: a modal loop here would hold
    // the lights until the editor closed. The editor still blocks the other windows.
    class HideWatch : public QObject {
     public:
      HideWatch(frmMain& main, QObject* owner) : QObject(owner), main_(main) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Hide) {
          // Put off to the event loop because EditorClosed destroys the editor, whose widget is
          // still delivering this very event.
          QTimer::singleShot(0, main_.widget(), [m = &main_] { m->EditorClosed(); });
        }
        return false;
      }

     private:
      frmMain& main_;
    };
    running_editor_ = std::move(editor);
    open_editor_ = running_editor_.get();
    QWidget* w = running_editor_->widget();
    w->installEventFilter(new HideWatch(*this, w));
    w->setWindowModality(Qt::ApplicationModal);
    running_editor_->Show(vbModeless, this);
    w->activateWindow();
    return;
  }
  open_editor_ = editor.get();
  try {
    editor->Show(vbModal, this);
  } catch (...) {
    // The editor dies with this call, so the plain pointer is cleared on the error path as well;
    // OpenEditor would otherwise hand out a dangling one.
    open_editor_ = nullptr;
    throw;
  }
  open_editor_ = nullptr;
  tmrRepaint.set_Enabled(true);
}

// Can be reached twice for one editor, from ShowEditor and from the queued hide event. The second
// call finds nothing, or a newer editor that is still loaded, and returns.
void frmMain::EditorClosed() {
  // Hidden for good only once unloaded (a minimised editor is hidden too).
  if (!running_editor_ || running_editor_->Loaded()) return;
  if (open_editor_ == running_editor_.get()) open_editor_ = nullptr;
  running_editor_.reset();
  tmrRepaint.set_Enabled(true);
}

void frmMain::mnuEraseAll_Click() {
  modErrorHandler::Guarded("Velkin.Scheduler.EraseAll.0", "frmMain.mnuEraseAll_Click", [this] {
    if (Dialogs().MsgBox("Are you sure you want to delete all scheduled shows on the calendar?",
                         vbYesNo, "Quintara") != vbYes) {
      return;
    }
    store_->Clear();
    tmrRepaint.set_Enabled(true);
  });
}

void frmMain::cmdStart_Click() {
  if (runner_->Running()) return;
  mnuStartScheduler->set_Enabled(false);
  mnuStopScheduler->set_Enabled(true);
  runner_->Settings().standby_playlist = modParameters::Params().StandbyPlaylist;
  runner_->Settings().show_as_group = modParameters::Params().QuintaraShowAsGroup;
  // Returns only when the run has ended. The lines above set the menu for a running show, those
  // below set it back, and a close refused meanwhile is carried out last.
  runner_->Start();
  mnuStartScheduler->set_Enabled(true);
  mnuStopScheduler->set_Enabled(false);
  if (close_after_stop_) Unload();
}

void frmMain::cmdStop_Click(std::string_view why) {
  runner_->Stop(why);
  mnuStopScheduler->set_Enabled(false);
}

// Decides whether the window may close now. A running show or test sequence is told to stop and
// the close is refused with cancel = 1; the close is asked for again once that call has returned.
// Only with nothing playing are the ports and the standby player closed.
void frmMain::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  // The window manager's close (Alt+F4, the title bar) is not File > Exit: the log says which.
  const std::string why =
      unload_mode == forms::vbFormControlMenu ? std::string("closing the window") : close_cause_;
  // Closing (File > Exit, a stop signal) ends the loops of the windows open over this one: a
  // window's loop holds everything below it, the run loop too.
  forms::CloseWindowsOver(widget());
  const bool busy = (runner_ && runner_->Running()) || playing_test_;
  // Made once, so repeated close requests share one timer. Every 20 ms it closes windows opened
  // meanwhile, and it unloads this one when the run is over; the Loaded test keeps it from
  // unloading a window already gone.
  if (busy && !closer_) {
    // Until the run below has returned, a window opened meanwhile is closed again.
    closer_ = std::make_unique<forms::Timer>(20, true);
    closer_->Tick.Connect([this] {
      forms::CloseWindowsOver(widget());
      if (Loaded() && !(runner_ && runner_->Running()) && !playing_test_) Unload();
    });
  }
  if (runner_ && runner_->Running()) {
    // Stop the show first (its lights go off as its media stops); the window closes once the
    // run loop has returned.
    close_after_stop_ = true;
    runner_->Stop(why);
    cancel = 1;
    return;
  }
  if (playing_test_) {
    // The "/test=" sequence stops first; its ports are in use until it has. Stopped as the run
    // loop is: a skip rest ends on the request too, not only a playback.
    close_after_stop_ = true;
    runner_->Stop(why);
    cancel = 1;
    return;
  }
  if (engine_) {
    try {
      // A failure to close the ports is swallowed, so it cannot keep the window open.
      engine_->Engine().CloseAllPorts(*engine_);
    } catch (...) {
    }
  }
  if (standby_ && StandbyNeedsClose(standby_->PlayState())) standby_->Close();
}

void frmMain::Form_Unload(int16_t&) {
  // Each step on its own: closing never stops half-way.
  try {
    tmrHeartbeatTimer.set_Enabled(false);
  } catch (...) {
  }
  try {
    if (video_) video_->Hide();
  } catch (...) {
  }
  try {
    windows_->CloseAll();
  } catch (...) {
  }
  try {
    if (running_editor_ && running_editor_->Loaded()) running_editor_->Unload();
  } catch (...) {
  }
}

// Remembers the text as well as showing it, unlike ShowStatus. The editor's clean-up puts this
// remembered text back after its own messages during a show.
void frmMain::SetStatus(std::string_view t) {
  run_status_ = t;
  lblStatus.set_Caption(run_status_);
}
void frmMain::SetSubStatus(std::string_view t) {
  run_sub_status_ = t;
  lblSubStatus.set_Caption(run_sub_status_);
}
void frmMain::ShowStatus(std::string_view t) { lblStatus.set_Caption(std::string(t)); }
void frmMain::ShowSubStatus(std::string_view t) { lblSubStatus.set_Caption(std::string(t)); }
void frmMain::SetStartEnabled(bool e) { cmdStart.set_Enabled(e); }
void frmMain::SetStopEnabled(bool e) { cmdStop.set_Enabled(e); }
void frmMain::SetHeartbeatTimerEnabled(bool e) { tmrHeartbeatTimer.set_Enabled(e); }
void frmMain::SetErrorLocation(std::string_view l) { modErrorHandler::TraceStep(l); }
void frmMain::DoEvents() { forms::DoEvents(); }
// The window's clock is the system's: the wait runs in the message loop, so input and due
// timers end it at once and an idle scheduler costs next to nothing.
void frmMain::WaitForEvents(SchedulerClock&, int32_t ms) { forms::WaitForEvents(ms); }
std::shared_ptr<void> frmMain::PassUnderWindows(std::function<void()> pass) {
  // Not every millisecond: the ticker's timer would wake the idle wait each time.
  return std::make_shared<forms::NestedLoopTicker>(std::move(pass), kIdleWaitMs);
}
// Returns a test that stays true while the window now on top is still visible. It is bound to that
// one window, so another opened later does not count.
std::function<bool()> frmMain::WatchTopWindow() {
  // The editor's media check holds the show below it until it is done: nothing goes on above.
  if (checks_beside_show_ > 0) return [] { return false; };
  // An open popup, such as a menu, comes before a modal window. The QPointer turns null when its
  // widget is deleted, so the returned test then gives false instead of reading a dead object.
  QPointer<QWidget> top = QApplication::activePopupWidget();
  if (!top) top = QApplication::activeModalWidget();
  if (!top) return [] { return false; };
  return [top] { return top && top->isVisible(); };
}
void frmMain::Log(std::string_view line) {
  // Logging is called from the run and from the store's load, so a log that cannot be written must
  // not interrupt them.
  try {
    modErrorHandler::AppendLog(std::string(line) + "\r\n");
  } catch (...) {
  }
}

}  // namespace velkin::scheduler
