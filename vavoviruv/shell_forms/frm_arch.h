#pragma once

// "Leaping Arch Properties": how many segments a leaping arch has and the channel row of each.
// The settings outlive the dialog: the drawing tool stores one arc per segment on its channel.

#include <cstdint>
#include <vector>

#include "data_model/channels.h"
#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/control_array.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"

namespace vavoviruv {

class frmArch : public velkin::forms::Form {
 public:
  // The editor's arch settings: the segment count, and the channel row of segment i at
  // `channels[i]` (element 0 unused).
  frmArch(int32_t& segment_count, std::vector<int32_t>& channels,
          const VelkinData3::Channels& channel_table);

  velkin::forms::Frame fraSegments;
  velkin::forms::Label lblSegments;
  velkin::forms::ComboBox cboArchChannels;
  velkin::forms::Frame fraChannels;
  velkin::forms::ControlArray<velkin::forms::Label> lblChannelNumber;
  velkin::forms::ControlArray<velkin::forms::ComboBox> cboArchChannel;
  velkin::forms::CommandButton cmdDone;

  void cboArchChannels_Click();
  void cboArchChannel_Click(int32_t Index);
  void cmdDone_Click();
  bool RowExists(int32_t Index) const;

 protected:
  void Form_Load() override;

 private:
  void AttemptLoad(int32_t Index);
  void AttemptUnload(int32_t Index);

  int32_t& count_;
  std::vector<int32_t>& channels_;
  const VelkinData3::Channels& table_;
};

}  // namespace vavoviruv
