#pragma once

// Message boxes and open/save file dialogs go through one service, so tests can answer them
// from a script. The program uses the Qt service; tests install a ScriptedDialogService.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velkin::forms {

// Buttons and answers, numbered as the original run time numbered them. The icon flags
// (16, 32, 48, 64) may be added to the buttons.
enum MsgBoxStyle : int32_t {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  // The second button is the default one (Return and the first focus): No of a Yes/No question
  // whose Yes replaces data.
  vbDefaultButton2 = 256,
};
enum MsgBoxResult : int32_t {
  vbOK = 1,
  vbCancel = 2,
  vbAbort = 3,
  vbRetry = 4,
  vbIgnore = 5,
  vbYes = 6,
  vbNo = 7,
};

// What a message box of these buttons answers when it is ended without a button (by the
// program, or by Esc or its close box where it has Cancel): Cancel where there is one, else the
// last button.
MsgBoxResult CloseBoxAnswer(int32_t buttons);

// Whether Esc or the window manager's close may end a box of these buttons. A Yes/No question
// may not: either answer may be the one that loses work (No to "save it before continuing?"),
// so only a button answers it.
bool Dismissable(int32_t buttons);

// What an open or save dialog is asked: the VB filter text ("Text (*.txt)|*.txt|All|*.*"),
// the 1-based filter index, the title and the preset file name (a file, or a folder to start in).
struct FileDialogRequest {
  std::string title;
  std::string filter;
  int32_t filter_index = 1;
  std::string file_name;
  std::string initial_dir;
  // Save dialogs only: whether the dialog itself asks before an existing file is chosen.
  bool confirm_overwrite = true;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A modal box; an empty title means the program's name.
  virtual MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) = 0;
  // The chosen path, or nothing when the user cancelled.
  virtual std::optional<std::string> ShowOpen(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> ShowSave(const FileDialogRequest& request) = 0;
};

// Qt message boxes and file dialogs. Each takes only keys pressed once it was on screen (a
// message box, a reading time after): see type_ahead_guard.h.
class QtDialogService : public DialogService {
 public:
  MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) override;
  std::optional<std::string> ShowOpen(const FileDialogRequest& request) override;
  std::optional<std::string> ShowSave(const FileDialogRequest& request) override;
};

// The service in use (a QtDialogService until another is installed).
DialogService& Dialogs();
// Installs `service` (null restores the Qt one); returns the one it replaced.
std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service);

// The title of a message box given none: the program's title ("Velkin Vavoviruv"); until it
// is set, the application's name.
void SetProgramTitle(const std::string& title);

// VB's MsgBox through the current service.
MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons = vbOKOnly,
                    std::string_view title = {});

// A VB filter text as Qt name filters ("Text (*.txt);;All (*.*)"); the patterns of an entry may
// be separated by ";" and stray blanks around "|" are ignored.
std::string QtNameFilters(std::string_view vb_filter);

}  // namespace velkin::forms
