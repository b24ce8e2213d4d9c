#pragma once

// A dialog service that answers from a script and records what was asked. A box or dialog with
// no scripted answer left is an error (thrown), so a test fails instead of waiting for a user.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/forms/dialog_service.h"

namespace velkin::forms {

class ScriptedDialogService : public DialogService {
 public:
  struct Asked {
    std::string kind;  // "MsgBox", "ShowOpen" or "ShowSave"
    std::string text;  // the prompt, or the dialog's title
    int32_t buttons = 0;
    std::string title;
    FileDialogRequest request;
  };

  void AnswerMsgBox(MsgBoxResult answer) { msg_answers_.push_back(answer); }
  // A path, or nothing for Cancel.
  void AnswerFileDialog(std::optional<std::string> path) {
    file_answers_.push_back(std::move(path));
  }

  const std::vector<Asked>& asked() const { return asked_; }
  size_t UnusedAnswers() const { return msg_answers_.size() + file_answers_.size(); }

  MsgBoxResult MsgBox(std::string_view prompt, int32_t buttons, std::string_view title) override;
  std::optional<std::string> ShowOpen(const FileDialogRequest& request) override;
  std::optional<std::string> ShowSave(const FileDialogRequest& request) override;

 private:
  std::optional<std::string> NextFile(const char* kind, const FileDialogRequest& request);

  std::deque<MsgBoxResult> msg_answers_;
  std::deque<std::optional<std::string>> file_answers_;
  std::vector<Asked> asked_;
};

// Installs a service for the life of the scope and restores the previous one.
class ScopedDialogService {
 public:
  explicit ScopedDialogService(std::shared_ptr<DialogService> service)
      : previous_(SetDialogService(std::move(service))) {}
  ~ScopedDialogService() { SetDialogService(previous_); }
  ScopedDialogService(const ScopedDialogService&) = delete;
  ScopedDialogService& operator=(const ScopedDialogService&) = delete;

 private:
  std::shared_ptr<DialogService> previous_;
};

}  // namespace velkin::forms
