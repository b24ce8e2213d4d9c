#pragma once

// Message boxes, reached through one service so that tests answer them from a script.

#include <cstdint>
#include <string_view>

namespace vavoviruv {

// Buttons and answers, numbered as the original run time numbered them.
enum MsgBoxStyle : int32_t { vbOKOnly = 0, vbOKCancel = 1, vbYesNoCancel = 3, vbYesNo = 4 };
enum MsgBoxResult : int32_t { vbOK = 1, vbCancel = 2, vbYes = 6, vbNo = 7 };

class DialogService {
 public:
  virtual ~DialogService() = default;
  // A modal box; an empty title means the program's own name. Returns the button pressed
  // (closing the box counts as Cancel where there is one).
  virtual MsgBoxResult MsgBox(std::string_view prompt, MsgBoxStyle buttons,
                              std::string_view title) = 0;
};

}  // namespace vavoviruv
