#pragma once

// One "Recent" button of the editor: it remembers one command (a 40-byte EventRecord) and shows
// its picture, its start and end intensities and a keyboard-shortcut badge. Clicking any part,
// or dropping a dragged control on it, makes its command the current one and raises Picked.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "data_model/event_record.h"
#include "platform/forms/command_button.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/user_control.h"
#include "platform/gdi/picture.h"
#include "platform/object/event.h"
#include "vavoviruv/controls/history_button_host.h"

namespace vavoviruv {

class Button : public velkin::forms::UserControl {
 public:
  static constexpr int32_t kIdleColour = 0xFFBB90;
  static constexpr int32_t kWidth = 1050;
  static constexpr int32_t kHeight = 555;

  explicit Button(QWidget* parent, HistoryButtonHost* host = nullptr);
  ~Button() override;

  void set_Host(HistoryButtonHost* host) { host_ = host; }

  // Strips every "Key", trims, and draws the rest as a white text with a black outline.
  void set_Shortcut(const std::string& value);
  // "start end" in percent (with "%", "Shimmer", "Twinkle" and "R" ignored): shows the numbers,
  // takes the current command and paints its picture. Failures are skipped step by step.
  void set_Setting(const std::string& value);
  // The two captions, joined by a blank.
  std::string Setting() const;
  // Back colour of every part but the picture; the badge is redrawn on it.
  void set_Color(int32_t colour);
  int32_t Color() const;
  void set_Picture(velkin::gdi::PicturePtr picture);
  // The picture surface itself, so callers can draw on it.
  velkin::forms::PictureBox& Picture() { return *pbxButton_; }
  // Copies the record into the current command.
  void GetCommand();
  // Stores the current command and shows it.
  void SetCommand();
  void AlignPicture(int32_t left, int32_t top, int32_t width, int32_t height);

  const VelkinData3::EventRecord& Record() const { return record_; }

  velkin::object::Event<> Picked;

  // The parts, for the window's layout and for tests.
  velkin::forms::Frame& frmButton() { return *frmButton_; }
  velkin::forms::PictureBox& pbxShortcut() { return *pbxShortcut_; }
  velkin::forms::PictureBox& pbxButton() { return *pbxButton_; }
  velkin::forms::Label& lblStartIntensity() { return *lblStartIntensity_; }
  velkin::forms::Label& lblEndIntensity() { return *lblEndIntensity_; }
  velkin::forms::Label& lblShortcut() { return *lblShortcut_; }
  velkin::forms::CommandButton& cmdButton() { return *cmdButton_; }

 private:
  HistoryButtonHost& Host() const;
  void Pick();

  HistoryButtonHost* host_;
  VelkinData3::EventRecord record_;
  std::unique_ptr<velkin::forms::CommandButton> cmdButton_;
  std::unique_ptr<velkin::forms::Frame> frmButton_;
  std::unique_ptr<velkin::forms::PictureBox> pbxShortcut_;
  std::unique_ptr<velkin::forms::PictureBox> pbxButton_;
  std::unique_ptr<velkin::forms::Label> lblStartIntensity_;
  std::unique_ptr<velkin::forms::Label> lblEndIntensity_;
  std::unique_ptr<velkin::forms::Label> lblShortcut_;
};

}  // namespace vavoviruv
