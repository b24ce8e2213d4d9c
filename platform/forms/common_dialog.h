#pragma once

// The file dialog control: set FileName (a preset file or start folder), Filter and DialogTitle,
// call ShowOpen or ShowSave; on Cancel FileName stays as it was, which is how callers detect it.

#include <cstdint>
#include <string>

namespace velkin::forms {

class CommonDialog {
 public:
  std::string FileName;
  std::string Filter;
  int32_t FilterIndex = 1;
  std::string DialogTitle;
  std::string InitDir;

  // True when the user chose a file.
  bool ShowOpen();
  bool ShowSave();
};

}  // namespace velkin::forms
