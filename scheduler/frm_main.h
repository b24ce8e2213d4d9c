#pragma once

// The scheduler's main window: a month of shows, Start and Stop, and the menus.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/menu_item.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"
#include "scheduler/calendar_model.h"
#include "scheduler/command_line.h"
#include "scheduler/frm_schedule_item.h"
#include "scheduler/program_ports.h"
#include "scheduler/schedule_store.h"
#include "scheduler/scheduler_windows.h"
#include "scheduler/show_runner.h"

namespace velkin::scheduler {

class frmMain : public forms::Form, public ShowWindow {
 public:
  // `windows` opens the settings dialogs and outside programs; the program's own when null.
  explicit frmMain(StartOptions options, std::unique_ptr<SchedulerWindows> windows = nullptr);
  ~frmMain() override;

  forms::PictureBox pbxCalendar;
  forms::ComboBox cboMonth, cboYear;
  forms::CommandButton cmdPrevMonth, cmdNextMonth, cmdStart, cmdStop, cmdNew;
  forms::Label lblStatus, lblSubStatus;
  forms::Timer tmrAutoStart, tmrHeartbeatTimer, tmrRepaint;
  // Moves the "today" tint when the date changes (midnight, or the clock set).
  forms::Timer tmrToday;
  forms::MenuItem mnuFile, mnuEdit, mnuView, mnuScheduler, mnuSettings, mnuHelp;
  forms::MenuItem *mnuNewSchedule = nullptr, *mnuEraseAll = nullptr, *mnuExit = nullptr;
  forms::MenuItem* mnuRefresh = nullptr;
  forms::MenuItem* mnuShowVideoForm = nullptr;
  forms::MenuItem *mnuStartScheduler = nullptr, *mnuStopScheduler = nullptr, *mnuOverride = nullptr,
                  *mnuCancelOverride = nullptr, *mnuVavoviruVequest = nullptr;
  forms::MenuItem *mnuNetworkConfiguration = nullptr, *mnuConfigurePlayback = nullptr,
                  *mnuVideoPlaybackSettings = nullptr, *mnuQuellport = nullptr,
                  *mnuD2XXRampRate = nullptr, *mnuUseD2XX = nullptr, *mnuUseVCP = nullptr;
  forms::MenuItem *mnuHelpIndex = nullptr, *mnuAbout = nullptr;

  // Draws the displayed month.
  void Repaint();
  void ShowMonth(int year, unsigned month);
  void NextMonth();
  void PrevMonth();
  int RepaintCount() const { return repaint_count_; }
  const CalendarLayout& Layout() const { return layout_; }
  ScheduleStore& Store() { return *store_; }
  ShowRunner& Runner() { return *runner_; }
  ProgramSequenceEngine& Engine() { return *engine_; }
  FormVideoWindow& Video() { return *video_; }
  // The wall clock of the calendar and the shows: the system's unless one is given before the
  // window loads.
  void UseClock(std::unique_ptr<SchedulerClock> clock) { clock_ = std::move(clock); }

  void cmdStart_Click();
  void cmdStop_Click(std::string_view why = "the Stop button");
  // What a close that follows stops the run with, in the log (a stop signal's name).
  void NameClose(std::string why) { close_cause_ = std::move(why); }
  // A new item, offered for the first day of the displayed month.
  void cmdNewSchedule_Click();
  void OpenItem(const std::string& key);
  void mnuEraseAll_Click();
  void mnuNetworkConfiguration_Click();
  void mnuQuellport_Click();
  void mnuUseD2XX_Click();
  void mnuUseVCP_Click();
  void mnuShowVideoForm_Click();
  void mnuVideoPlaybackSettings_Click();
  // A click on the calendar at a pixel of its picture.
  void ClickCalendarAt(int32_t x, int32_t y);
  // The pointer over a pixel of the calendar: a hand over a label.
  void PointAtCalendar(int32_t x, int32_t y);
  // The item editor while it is shown, else null.
  frmScheduleItem* OpenEditor() const { return open_editor_; }
  SchedulerWindows& Windows() { return *windows_; }
  bool UsbEngine() const;
  // True while a sequence's output or media is being started.
  bool SettingUpSequence() const;
  // Runs `open`, a command that may open a window, at once, or once the sequence being set up
  // plays: a window's loop inside a pump of the set-up would hold the set-up, and the show, until
  // it closed; over a playing sequence the show goes on. Dropped if `context` goes first.
  void OpenOnceSetUp(QObject* context, std::function<void()> open);

  void LoadParams();
  void SaveParams();

  // ShowWindow.
  void SetStatus(std::string_view text) override;
  void SetSubStatus(std::string_view text) override;
  void SetStartEnabled(bool enabled) override;
  void SetStopEnabled(bool enabled) override;
  void SetHeartbeatTimerEnabled(bool enabled) override;
  void SetErrorLocation(std::string_view label) override;
  void DoEvents() override;
  void WaitForEvents(SchedulerClock& clock, int32_t ms) override;
  std::shared_ptr<void> PassUnderWindows(std::function<void()> pass) override;
  std::function<bool()> WatchTopWindow() override;
  void Log(std::string_view line) override;

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  void Initialize();
  void CreateMenus();
  // A handler for a command that opens a window: it waits for a set-up under way.
  std::function<void()> OnceSetUp(std::function<void()> open);
  void NewItem(Day day);
  std::unique_ptr<frmScheduleItem> MakeEditor();
  void ShowEditor(std::unique_ptr<frmScheduleItem> editor);
  void EditorClosed();
  void SetEngineChecks(bool usb);
  // Status texts from others than the run loop (the editor's Save, a caching, the engine).
  void ShowStatus(std::string_view text);
  void ShowSubStatus(std::string_view text);
  // The editor's media check: during a show in a loop of its own, in which the show's frames
  // go on.
  void CheckBesideShow(const std::string& path);
  void SwitchEngine(bool usb);
  vavoviruv::ShellDialogHost DialogHost();
  void LayOut();
  void Calendar_MouseUp(float x, float y);
  Day DisplayedFirst() const;

  StartOptions options_;
  std::unique_ptr<ScheduleStore> store_;
  std::unique_ptr<SchedulerClock> clock_;
  std::unique_ptr<ProgramStandbyPlayer> standby_;
  SchedulerCacheHost cache_host_;
  // The video window holds the player the engine runs: made before it, gone after it.
  std::unique_ptr<FormVideoWindow> video_;
  std::unique_ptr<ProgramSequenceEngine> engine_;
  std::unique_ptr<ProgramMediaCache> cache_;
  std::unique_ptr<ShowRunner> runner_;
  std::unique_ptr<SchedulerWindows> windows_;
  frmScheduleItem* open_editor_ = nullptr;
  // An editor opened while the shows run: shown without a loop of its own, kept until it closes.
  std::unique_ptr<frmScheduleItem> running_editor_;
  int32_t d2xx_ramp_rate_ = 88200;
  CalendarLayout layout_;
  bool suppress_repaint_ = false;
  bool close_after_stop_ = false;
  std::string close_cause_ = "File > Exit";  // what a close stops the run with, for the log
  // A stop request is being carried out: windows that open meanwhile are closed again.
  std::unique_ptr<forms::Timer> closer_;
  int checks_beside_show_ = 0;
  // What the run loop last showed, put back after an editor's Save during a show.
  std::string run_status_, run_sub_status_;
  bool playing_test_ = false;  // the "/test=" sequence is playing
  bool hand_shown_ = false;
  int repaint_count_ = 0;
  Day painted_today_{};  // the day the calendar was last drawn with
};

}  // namespace velkin::scheduler
