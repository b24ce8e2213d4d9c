/*
 * Edits the current document's title, author, song and picture. The fields are filled on load and
 * written back by Save, which first decodes the song so that a refusal leaves the document
 * unchanged. That decode handles window messages while it runs, so the other handlers can be
 * entered in the middle of Save; two flags tell them to stand back or to ask for a stop. The
 * picture is the exception to writing on Save: in drawing mode it goes into the document at once,
 * and Cancel puts the old one back.
 */
#include "vavoviruv/document/frm_file_properties.h"

#include "platform/forms/units.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/common/mod_parameters.h"
#include "vavoviruv/common/mod_types.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/media_window.h"
#include "vavoviruv/document/window_rules.h"

namespace forms = velkin::forms;
using vavoviruv::document::PathOf;

namespace {

constexpr char kNote[] =
    "Media Files:[CRLF][CRLF]The media file must be in any of the following formats: WAV, MP3, "
    "WMA, WMV, AVI, MPG.";

constexpr char kDecoding[] = "Decoding the song...  Cancel stops it.";

// The replacement holds no marker itself, so each pass leaves one fewer and the loop ends.
std::string WithLineBreaks(std::string text) {
  for (size_t at; (at = text.find("[CRLF]")) != std::string::npos;) text.replace(at, 6, "\n");
  return text;
}

// A failure to store the remembered folder is only logged, so the file the user has just chosen is
// still taken.
void SaveSettingsQuietly() {
  try {
    modParameters::SaveParameters();
  } catch (const std::exception& e) {
    vavoviruv::document::LogQuietly(std::string("Settings not saved: ") + e.what());
  }
}

}  // namespace

frmFileProperties::frmFileProperties(frmMain& main) : main_(main) {
  set_Caption("File Properties");
  Move(0, 0, 8250, 4635);
  QWidget* w = widget();
  fraProperties = std::make_unique<forms::Frame>(w);
  fraProperties->Move(120, 60, 8010, 3855);
  QWidget* f = fraProperties->widget();
  auto row = [&](std::unique_ptr<forms::Label>& label, const char* caption,
                 std::unique_ptr<forms::TextBox>& text, int32_t top) {
    // The label sits 45 twips below the top of its box and is right-justified against it: a row at
    // 240 has its label at 285.
    label = std::make_unique<forms::Label>(f, caption);
    label->Move(120, top + 45, 1335, 255);
    label->set_Alignment(forms::vbRightJustify);
    text = std::make_unique<forms::TextBox>(f);
    text->Move(1560, top, 4695, 345);
  };
  row(lblTitle, "Title:", txtTitle, 240);
  row(lblAuthor, "Author:", txtAuthor, 720);
  row(lblMedia, "AV Media File:", txtMediaFile, 1200);
  row(lblPicture, "Picture:", txtPicture, 1680);
  row(lblVideo, "Alt. Video*:", txtVideoFile, 3360);
  // Disabled boxes cannot be typed in, so these paths change through the browse and clear buttons
  // or from code.
  txtMediaFile->set_Enabled(false);
  txtPicture->set_Enabled(false);
  txtVideoFile->set_Enabled(false);
  auto button = [&](std::unique_ptr<forms::CommandButton>& b, const char* caption, int32_t left,
                    int32_t top) {
    b = std::make_unique<forms::CommandButton>(f, caption);
    b->Move(left, top, 735, 345);
  };
  button(cmdMediaFile, "...", 6360, 1200);
  button(cmdClrAV, "Clear", 7140, 1200);
  button(cmdPicture, "...", 6360, 1680);
  button(cmdClearPicture, "Clear", 7140, 1680);
  button(cmdBrowseVideo, "...", 6360, 3360);
  button(cmdClearAltVideo, "Clear", 7140, 3360);
  lblBetaNotes = std::make_unique<forms::Label>(f, kNote);
  lblBetaNotes->Move(1560, 2160, 6255, 1095);
  lblBetaNotes->widget()->setProperty("wordWrap", true);
  // The alternate video row stays hidden.
  for (forms::Control* c : std::initializer_list<forms::Control*>{
           lblVideo.get(), txtVideoFile.get(), cmdBrowseVideo.get(), cmdClearAltVideo.get()}) {
    c->set_Visible(false);
  }
  cmdSave = std::make_unique<forms::CommandButton>(w, "Save");
  cmdSave->Move(5160, 4020, 1455, 435);
  // Save and Cancel belong to the window and not to the frame, so Cancel stays usable while
  // DecodeSong has the frame disabled.
  cmdCancel = std::make_unique<forms::CommandButton>(w, "Cancel");
  cmdCancel->Move(6675, 4020, 1455, 435);
  lblDecoding = std::make_unique<forms::Label>(w, kDecoding);
  lblDecoding->Move(240, 4110, 4800, 255);
  lblDecoding->set_Visible(false);
  set_BorderStyle(forms::vbFixedDialog);
  set_ShowInTaskbar(false);

  cmdSave->Click.Connect([this] { cmdSave_Click(); });
  cmdCancel->Click.Connect([this] { cmdCancel_Click(); });
  // Makes Esc act as a click on this button, so Esc also stops a running decode.
  cmdCancel->set_Cancel(true);
  cmdMediaFile->Click.Connect([this] { cmdMediaFile_Click(); });
  cmdClrAV->Click.Connect([this] { cmdClrAV_Click(); });
  cmdPicture->Click.Connect([this] { cmdPicture_Click(); });
  cmdClearPicture->Click.Connect([this] { cmdClearPicture_Click(); });
  cmdBrowseVideo->Click.Connect([this] { cmdBrowseVideo_Click(); });
  cmdClearAltVideo->Click.Connect([this] { cmdClearAltVideo_Click(); });
}

frmFileProperties::~frmFileProperties() = default;

void frmFileProperties::Form_Load() {
  lblBetaNotes->set_Caption(WithLineBreaks(kNote));
  LoadFileFields();
  CentreOnScreen();
}

// A document counts as new only when both its name and its song are empty. The caption given to
// Save here is what CreateMode reads back, so it steers Save and Cancel as well as labelling the
// button; changing its text in one place alone would break both.
void frmFileProperties::LoadFileFields() {
  const auto& f = *main_.CurrentFile();
  if (!f.Name.empty() || !f.AVFile.empty()) {
    txtMediaFile->set_Text(f.AVFile);
    txtAuthor->set_Text(f.Author);
    txtTitle->set_Text(f.Title);
    txtVideoFile->set_Text(f.AlternateMediaFile);
    txtPicture->set_Text(f.Picture);
    set_Caption("File Properties: " + f.Name);
    cmdCancel->set_Enabled(true);
    cmdSave->set_Caption("Save");
  } else {
    txtMediaFile->set_Text("");
    txtAuthor->set_Text("");
    txtTitle->set_Text("");
    set_Caption("File Properties: New File");
    cmdSave->set_Caption("Create");
  }
  // Kept for CancelNow, since drawing mode may overwrite the document's picture before Save.
  picture_at_load_ = txtPicture->Text();
}

void frmFileProperties::Form_QueryUnload(int16_t& cancel, int16_t unload_mode) {
  // Tested before the decode check, so in a dialog with its close box disabled a click there does
  // not stop the decode either.
  if (close_box_disabled && unload_mode == forms::vbFormControlMenu) {
    cancel = 1;
    return;
  }
  if (decoding_) {
    // The close box during the decode is its Cancel: Save cancels once the decode has stopped.
    cancel_decode_ = true;
    cancel = 1;
    return;
  }
  forms::WaitKeysReleased(true);
}

// Returns an empty string when nothing was chosen, which callers take as "leave the box alone".
// The filter lists the types in the order given, and preset_ext sets the pattern first shown.
std::string frmFileProperties::BrowseMedia(const char* const* types, int count,
                                           const char* preset_ext, bool remember_folder) {
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  for (int i = 0; i < count; ++i) modTypes::AddDialogFilter(request.filter, types[i]);
  request.title = "Select Media File";
  // The pattern is joined straight to the folder, so AudioLocation has to end with its separator.
  request.file_name = params.AudioLocation + "*." + preset_ext;
  request.initial_dir = params.AudioLocation;
  const auto chosen = forms::Dialogs().ShowOpen(request);
  if (!chosen || chosen->empty()) {
    forms::MsgBox("Filename not specified!", forms::vbOKOnly);
    return {};
  }
  // Settings are written only when the folder really changed, not on each choice.
  if (remember_folder && PathOf(*chosen) != params.AudioLocation) {
    params.AudioLocation = PathOf(*chosen);
    SaveSettingsQuietly();
  }
  return modTypes::CutPathAfter(*chosen, "");
}

void frmFileProperties::cmdMediaFile_Click() {
  if (decoding_) return;  // the song being decoded is the one Save takes
  static const char* const kTypes[] = {"wav", "mpg", "avi", "wmv", "asf", "wma", "mp3"};
  const std::string name = BrowseMedia(kTypes, 7, "wav", true);
  if (!name.empty()) txtMediaFile->set_Text(name);
}

void frmFileProperties::cmdBrowseVideo_Click() {
  static const char* const kTypes[] = {"avi", "mpg", "wmv"};
  // Starts in the audio folder but does not move it, so browsing for a video leaves the next song
  // search where it was.
  const std::string name = BrowseMedia(kTypes, 3, "avi", false);
  if (!name.empty()) txtVideoFile->set_Text(name);
}

void frmFileProperties::cmdClrAV_Click() {
  if (!decoding_) txtMediaFile->set_Text("");
}
void frmFileProperties::cmdClearAltVideo_Click() { txtVideoFile->set_Text(""); }

void frmFileProperties::cmdPicture_Click() {
  auto& params = modParameters::Params();
  forms::FileDialogRequest request;
  request.filter = "JPEG Files (*.jpg) |*.jpg";
  request.title = "Select Media File";
  request.file_name = params.PictureLocation + "*.jpg";
  request.initial_dir = params.PictureLocation;
  const auto chosen = forms::Dialogs().ShowOpen(request);
  if (chosen && !chosen->empty()) {
    if (PathOf(*chosen) != params.PictureLocation) {
      params.PictureLocation = PathOf(*chosen);
      SaveSettingsQuietly();
    }
    txtPicture->set_Text(modTypes::CutPathAfter(*chosen, ""));
  } else {
    forms::MsgBox("Filename not specified!", forms::vbOKOnly);
  }
  // Also reached when the dialog was cancelled; the box then still holds the earlier picture, and
  // that is what the document gets.
  if (main_.State.InDrawingMode) {
    main_.CurrentFile()->Picture = txtPicture->Text();
    main_.tmrRedrawPreview.set_Enabled(true);
  }
}

void frmFileProperties::cmdClearPicture_Click() {
  txtPicture->set_Text("");
  if (main_.State.InDrawingMode) {
    main_.CurrentFile()->Picture = "";
    main_.tmrRedrawPreview.set_Enabled(true);
  }
}

// Runs the decode with the frame and Save disabled, so the fields cannot change under it.
// PrepareSong is handed a callback that reads cancel_decode_, which the Cancel button and the
// close box set. The controls are restored and decoding_ is cleared before returning, so the
// caller may unload the window straight away.
vavoviruv::document::SongLoad frmFileProperties::DecodeSong(const std::string& media) {
  decoding_ = true;
  // Cleared on each run, or a stop asked for in an earlier decode would end this one too.
  cancel_decode_ = false;
  fraProperties->set_Enabled(false);
  cmdSave->set_Enabled(false);
  lblDecoding->set_Visible(true);
  auto song = main_.PrepareSong(media, [this] { return cancel_decode_; });
  lblDecoding->set_Visible(false);
  cmdSave->set_Enabled(true);
  fraProperties->set_Enabled(true);
  decoding_ = false;
  return song;
}

// Works in three stages: check and decode the song, copy the fields into the document, then bring
// the main window up to date. Returns before the second stage leave the document's fields as they
// were, apart from what CancelNow restores.
void frmFileProperties::cmdSave_Click() {
  if (decoding_) return;  // a click while the chosen song is decoded
  // What Save takes is what the fields say now; the decode below holds them still.
  const std::string media = txtMediaFile->Text();
  if (media.empty()) {
    forms::MsgBox("A primary media file is required", forms::vbOKOnly);
    return;
  }
  const bool media_present = modTypes::FileExists(media);
  // Only a warning: a missing file skips the decode, and the path is still stored below.
  if (!media_present) forms::MsgBox("Invalid primary media file", forms::vbOKOnly);
  auto file = main_.CurrentFile();
  // Worked out before AVFile is overwritten below, after which the two paths would always match.
  const bool new_song = CreateMode() || file->AVFile != media;
  // The song is decoded before anything is taken, as its load would decode it. A new one that
  // cannot be is refused: the document keeps its song, its length and every change.
  vavoviruv::document::SongLoad song;
  if (media_present) {
    song = DecodeSong(media);
    // The user stopped the decode; the cancel was held back until now, when the decode is no
    // longer running.
    if (song.abandoned) {
      CancelNow();
      return;
    }
    // A song the document already had passes this test even when it fails to decode, so its other
    // fields can still be saved.
    if (!song.Loaded() && new_song) {
      vavoviruv::document::LogQuietly("The media file " + media + " was refused: " +
                                      song.failure);
      forms::MsgBox(vavoviruv::document::SongRefusedNotice(media, song, file->AVFile),
                    forms::vbOKOnly + forms::vbExclamation, "Media File Refused");
      // Puts the document's own path back in the box, so that another Save does not offer the
      // refused file again.
      txtMediaFile->set_Text(file->AVFile);
      return;
    }
  }
  file->Author = txtAuthor->Text();
  file->AVFile = media;
  file->Title = txtTitle->Text();
  file->Picture = txtPicture->Text();
  file->AlternateMediaFile = "";
  auto& state = main_.State;
  if (CreateMode()) {
    if (forms::MsgBox("Do you want to import the channel setup from another file?",
                      forms::vbYesNo, "Import Channels?") == forms::vbYes) {
      main_.mnuImportChannels_Click();
      // Rows of 16 pixels that fit the grid: at 96 DPI a pixel is 15 twips, so a row is 240, and a
      // grid 10695 twips high shows about 44.
      state.ChannelsShown =
          main_.EDITOR_DISPLAY->Height() / (16 * forms::TwipsPerPixelY());
      main_.InsertEventLine(0, true);
    }
  }
  Hide();
  main_.frmStatus->set_Visible(true);
  main_.lblStatus->set_Caption("Updating File Information");
  main_.lblSubStatus->set_Caption("");
  // A missing media file is not loaded; the document keeps its path. So is its own song that
  // no longer decodes, with the user told.
  if (media_present && song.Loaded()) {
    main_.InitWAV(new_song);
  } else if (media_present) {
    main_.SongNotUsed(song);
  }
  main_.ReloadPicture();
  if (state.InDrawingMode) main_.tmrRedrawPreview.set_Enabled(true);
  main_.ReIndexChannels();
  // Length is read here, after the song has been taken, so a length changed by that step is the
  // one used.
  main_.InsertEventLine(file->Length, true);
  main_.DropPlaceholderLength();
  ++state.EditCounter;
  main_.frmStatus->set_Visible(false);
  main_.tmrRefreshGrid.set_Enabled(true);
  Unload();
}

void frmFileProperties::cmdCancel_Click() {
  if (decoding_) {
    // Only asks for the stop: cmdSave_Click is still running further up the call stack, and
    // unloading here would take the window away beneath it.
    cancel_decode_ = true;  // Save cancels once the decode has stopped
    return;
  }
  CancelNow();
}

// Reached from the Cancel button, or from Save once an abandoned decode has returned.
void frmFileProperties::CancelNow() {
  main_.CurrentFile()->Picture = picture_at_load_;
  if (!CreateMode()) {
    if (main_.State.InDrawingMode) main_.tmrRedrawPreview.set_Enabled(true);
    main_.tmrRefreshGrid.set_Enabled(true);
  } else {
    // The new document was never made: nothing of it is left to save, and the reset keeps the
    // edit count as it finds it.
    main_.State.EditCounter = main_.CurrentFile()->EditCount;
    main_.tmrResetApp.set_Enabled(true);
    Hide();
  }
  Unload();
}
