#pragma once

// frmVideoSettings, "Video Playback Settings": the monitor the video plays on, the picture the
// video window shows between videos, and whether the editor previews single frames while the
// pointer moves over the audio strip. Both programs open it modally, centred on the screen.

#include <cstdint>
#include <functional>

#include "platform/forms/check_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/list_box.h"
#include "platform/forms/text_box.h"
#include "vavoviruv/common/app_parameters.h"
#include "vavoviruv/media/monitors.h"

class frmVideo;

struct VideoSettingsHost {
  vavoviruv::AppParameters* params = nullptr;  // the program's own when null
  std::function<void()> SaveParams;            // modParameters::SaveParameters when empty
  velkin::forms::Form* main_window = nullptr;  // its icon
  frmVideo* video = nullptr;                   // moved on Save
  int32_t program_kind = 1;                    // 1 editor, 2 scheduler
};

class frmVideoSettings : public velkin::forms::Form {
 public:
  frmVideoSettings(VideoSettingsHost host, MMonitors::MonitorList& monitors);

  velkin::forms::Frame fraMonitors;
  velkin::forms::Label lblMonitors;
  velkin::forms::ListBox lstMonitors;
  velkin::forms::Frame fraVideo;
  velkin::forms::Label lblPicture;
  velkin::forms::TextBox txtPicture;
  velkin::forms::CommandButton cmdPicture;
  velkin::forms::CommandButton cmdClearPicture;
  velkin::forms::CheckBox chkEnablePreview;
  velkin::forms::CommandButton cmdDone;
  velkin::forms::CommandButton cmdCancel;

  void cmdPicture_Click();
  void cmdClearPicture_Click();
  void cmdDone_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  vavoviruv::AppParameters& Params();
  void SaveParams();

  VideoSettingsHost host_;
  MMonitors::MonitorList& monitors_;
};
