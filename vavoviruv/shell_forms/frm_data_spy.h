#pragma once

// "Data Spy": a paged table of the raw event table of a sequence, for looking at what the
// editor really holds. LoadData chooses the event indexes shown; Up and Dn page through them.

#include <cstdint>
#include <memory>

#include "data_model/file.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/timer.h"

namespace vavoviruv {

class frmDataSpy : public velkin::forms::Form {
 public:
  explicit frmDataSpy(std::shared_ptr<VelkinData3::File> file);

  // Shows the events StartIndex .. EndIndex (both included), from the first. Callers show the
  // window modally right after.
  void LoadData(int32_t StartIndex, int32_t EndIndex);

  velkin::forms::PictureBox pbxHeader;
  velkin::forms::PictureBox pbxData;
  velkin::forms::CommandButton cmdUp;
  velkin::forms::CommandButton cmdDn;
  velkin::forms::Label lblLengthTitle;
  velkin::forms::Label lblLength;
  velkin::forms::Label lblSnapTitle;
  velkin::forms::Label lblLastSnap;
  velkin::forms::Timer tmrRefresh;

  int32_t RowHeight = 0;
  int32_t LowIndex = 0;
  int32_t HighIndex = 0;
  int32_t FirstShown = 0;
  int32_t RowsShown = 0;

  void cmdUp_Click();
  void cmdDn_Click();
  void tmrRefresh_Timer();

 protected:
  void Form_Load() override;

 private:
  void DrawPage(int32_t first);

  std::shared_ptr<VelkinData3::File> file_;
};

}  // namespace vavoviruv
