#pragma once

// The File Properties dialog: title, author, media file and preview picture of the current
// sequence. Opened for a new sequence its Save button reads "Create" and Cancel resets the editor.

#include <memory>
#include <string>

#include "platform/forms/command_button.h"
#include "platform/forms/form.h"
#include "platform/forms/frame.h"
#include "platform/forms/label.h"
#include "platform/forms/text_box.h"
#include "vavoviruv/document/media_window.h"

class frmMain;

class frmFileProperties : public velkin::forms::Form {
 public:
  explicit frmFileProperties(frmMain& main);
  ~frmFileProperties() override;

  std::unique_ptr<velkin::forms::Frame> fraProperties;
  std::unique_ptr<velkin::forms::Label> lblTitle, lblAuthor, lblMedia, lblPicture, lblVideo;
  std::unique_ptr<velkin::forms::TextBox> txtTitle, txtAuthor, txtMediaFile, txtPicture,
      txtVideoFile;
  std::unique_ptr<velkin::forms::CommandButton> cmdMediaFile, cmdClrAV, cmdPicture,
      cmdClearPicture, cmdBrowseVideo, cmdClearAltVideo;
  std::unique_ptr<velkin::forms::Label> lblBetaNotes;
  std::unique_ptr<velkin::forms::CommandButton> cmdSave, cmdCancel;
  // Says that the song is being decoded, and that Cancel stops it; hidden otherwise.
  std::unique_ptr<velkin::forms::Label> lblDecoding;

  // Opened from New: the window's close box does nothing, only the buttons leave.
  bool close_box_disabled = false;

  void cmdSave_Click();
  void cmdCancel_Click();
  void cmdMediaFile_Click();
  void cmdClrAV_Click();
  void cmdPicture_Click();
  void cmdClearPicture_Click();
  void cmdBrowseVideo_Click();
  void cmdClearAltVideo_Click();

  bool CreateMode() const { return cmdSave->Caption() == "Create"; }
  // Save is decoding the chosen song.
  bool Decoding() const { return decoding_; }
  const std::string& PictureAtLoad() const { return picture_at_load_; }

 protected:
  void Form_Load() override;
  void Form_QueryUnload(int16_t& cancel, int16_t unload_mode) override;

 private:
  void LoadFileFields();
  // A media file from the Open dialog; empty when cancelled.
  std::string BrowseMedia(const char* const* types, int count, const char* preset_ext,
                          bool remember_folder);

  // Decodes the song as its load would, with the fields held still; Cancel, Esc and the close
  // box give the decode up meanwhile.
  vavoviruv::document::SongLoad DecodeSong(const std::string& media);
  void CancelNow();

  frmMain& main_;
  std::string picture_at_load_;
  // The decode pumps messages: a Save then does nothing, a Cancel gives the decode up, and Save
  // cancels the dialog once the decode has stopped.
  bool decoding_ = false;
  bool cancel_decode_ = false;
};
