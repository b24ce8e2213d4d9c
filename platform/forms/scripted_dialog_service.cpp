/*
 * Answers dialogs from two first-in, first-out queues, one for message boxes and one for file
 * dialogs, so the order between the two kinds is not checked. A question is recorded, then the
 * front answer is taken from its queue, or VelkinError is thrown if that queue is empty.
 */
#include "platform/forms/scripted_dialog_service.h"

#include "platform/base/velkin_error.h"

namespace velkin::forms {

MsgBoxResult ScriptedDialogService::MsgBox(std::string_view prompt, int32_t buttons,
                                           std::string_view title) {
  // Recorded before the queue is checked, so asked() also lists the question that had no answer.
  asked_.push_back({"MsgBox", std::string(prompt), buttons, std::string(title), {}});
  if (msg_answers_.empty()) {
    throw VelkinError(err::kInvalidCall, "ScriptedDialogService",
                      "No scripted answer for message box: " + std::string(prompt));
  }
  const MsgBoxResult r = msg_answers_.front();
  msg_answers_.pop_front();
  return r;
}

std::optional<std::string> ScriptedDialogService::NextFile(const char* kind,
                                                           const FileDialogRequest& request) {
  // A file dialog has no prompt or buttons, so its title fills both text fields and buttons is 0.
  asked_.push_back({kind, request.title, 0, request.title, request});
  if (file_answers_.empty()) {
    throw VelkinError(err::kInvalidCall, "ScriptedDialogService",
                      std::string("No scripted answer for ") + kind + ": " + request.title);
  }
  // An empty optional is a scripted Cancel and is returned like a path; it does not count as a
  // missing answer.
  auto r = file_answers_.front();
  file_answers_.pop_front();
  return r;
}

std::optional<std::string> ScriptedDialogService::ShowOpen(const FileDialogRequest& request) {
  return NextFile("ShowOpen", request);
}

std::optional<std::string> ScriptedDialogService::ShowSave(const FileDialogRequest& request) {
  return NextFile("ShowSave", request);
}

}  // namespace velkin::forms
