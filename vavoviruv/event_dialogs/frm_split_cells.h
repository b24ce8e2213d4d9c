#pragma once

// "Split Cells": cuts the selected time range into finer cells by adding snap points. The
// request is handed to the editing tools; the dialog offers the last request again.

#include <cstdint>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/option_button.h"
#include "platform/forms/text_box.h"
#include "vavoviruv/event_dialogs/event_dialog_context.h"
#include "vavoviruv/event_dialogs/mod_undo.h"

namespace vavoviruv::events {

inline constexpr char kNoIntervalMessage[] =
    "You didn't specify a non-zero time interval.  Please enter a time interval and try again.";
inline constexpr char kLogStyleMessage[] =
    "A value of 3 or more divisions is required for convex/concave styles of the log split.";
inline constexpr int32_t kIntervalDigits = 6;

// The current request (read by the split) and the remembered one (offered next time); both
// live as long as the program.
struct SplitRequests {
  SplitRequest current;
  SplitRequest remembered;
};

class frmSplitCells : public velkin::forms::Form {
 public:
  frmSplitCells(EventDialogContext context, SplitRequests& requests, modUndo& undo);

  velkin::forms::Frame fraOptions;
  velkin::forms::Label lblEntire, lblCell, lblLog;
  // 1 entire in parts, 2 each cell in parts, 3 entire by interval, 4 each cell by interval,
  // 5 logarithmic.
  velkin::forms::ControlArray<velkin::forms::OptionButton> cboDivisionOptions;
  velkin::forms::ComboBox cboEntireDivision;
  velkin::forms::ComboBox cboCellDivision;
  velkin::forms::ControlArray<velkin::forms::TextBox> txtDivideInterval;
  velkin::forms::Label lblEntireParts, lblEntireInterval, lblCellParts, lblCellInterval;
  velkin::forms::Label lblDivisions, lblBase, lblStyle;
  velkin::forms::ComboBox cboLogDivisions;
  velkin::forms::ComboBox cboLogBase;
  velkin::forms::ComboBox cboLogDirection;  // item data 5 to 8
  velkin::forms::CommandButton cmdDone;

  void cboDivisionOptions_Click(int32_t Index);
  void cboLogDirection_Click();
  void cmdDone_Click();
  int32_t SplitType() const { return split_type_; }

 protected:
  void Form_Load() override;
  void Form_Unload(int16_t& cancel) override;

 private:
  int32_t ChosenOption();
  static int32_t NumberIn(const std::string& text);

  EventDialogContext x_;
  SplitRequests& requests_;
  modUndo& undo_;
  int32_t split_type_ = 1;
};

}  // namespace vavoviruv::events
