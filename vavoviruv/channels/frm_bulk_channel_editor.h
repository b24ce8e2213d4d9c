#pragma once

// "Bulk Channel Editor": every channel as a row of a self-drawn grid, edited in place and saved
// in one step.

#include <QObject>
#include <cstdint>
#include <memory>

#include "platform/forms/combo_box.h"
#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/scroll_bar.h"
#include "platform/forms/text_box.h"
#include "platform/forms/timer.h"
#include "vavoviruv/channels/bulk_channels.h"
#include "vavoviruv/channels/bulk_grid.h"
#include "vavoviruv/controls/progress_bar.h"

namespace vavoviruv::channels {

class frmBulkChannelEditor : public velkin::forms::Form {
 public:
  frmBulkChannelEditor(EditorState& state, ChannelConfigHost& host, DialogService& dialogs);
  ~frmBulkChannelEditor() override;

  BulkChannels& model() { return model_; }
  GridState& grid() { return grid_; }

  velkin::forms::Frame frmChannelSettingsLOR1;
  velkin::forms::PictureBox pbxDataHeader;
  velkin::forms::PictureBox DataArea;
  velkin::forms::TextBox txtTextBox;
  velkin::forms::ComboBox cboComboBox;
  velkin::forms::ScrollBar scrChannels;
  velkin::forms::CommandButton cmdSave;
  velkin::forms::CommandButton cmdCancel;
  std::unique_ptr<ProgressBar> pbrBCE;
  velkin::forms::Timer tmrRefreshDataArea{10, false};

  // The rows the data area shows whole.
  int32_t VisibleRows() const;
  // Runs a pending redraw at once (the timer's tick).
  void tmrRefreshDataArea_Timer();
  void RequestRedraw(bool view_scrolled);
  void DrawGrid(bool view_scrolled);

  void DataArea_MouseUp(float x, float y);
  void scrChannels_Change();
  void txtTextBox_Change();
  void cboComboBox_Click();
  // Tab (forward) and Shift+Tab (backward) from the editor in use.
  void TabKey(bool backward);
  // Puts the edited cell's stored value back; false when it already held it.
  bool EscapeKey();
  void cmdSave_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;
  void Form_Unload(int16_t& cancel) override;

 private:
  class KeyFilter;
  void PlaceEditor();

  ChannelConfigHost& host_;
  BulkChannels model_;
  GridState grid_;
  bool pending_scrolled_ = false;
  bool ignore_scroll_change_ = false;
  bool placing_editor_ = false;
  std::unique_ptr<KeyFilter> keys_;
};

}  // namespace vavoviruv::channels
