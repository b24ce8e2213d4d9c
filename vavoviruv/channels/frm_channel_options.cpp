/*
 * Edits one channel with the controls as a working copy, which reaches options_ only when
 * Entries() is handed to Save. Loading opens options_ and then fills the type list; a choice there
 * goes through cboDeviceType_Click, which shows the frames for that type and, for all but HSV,
 * refills their lists from Stored(). List entries carry their number as item data, so the numbers
 * are read back without parsing text. Save and Cancel both end in Unload, whose handlers enable
 * the grid again and tell options_ that the dialog is gone. Colours are held as 0x00BBGGRR, red in
 * the low byte.
 */
#include "vavoviruv/channels/frm_channel_options.h"

#include <QFont>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data_model/file.h"
#include "platform/forms/window_helpers.h"
#include "vavoviruv/channels/channel_text.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace vavoviruv::channels {

using namespace velkin::forms;

namespace {

constexpr int32_t kGrey = 0x808080;

// The chart's colour at a pixel: hues left to right (red, yellow, green, cyan, blue, magenta,
// red), white at the top through the full colour at mid height to black at the bottom.
int32_t ChartColor(int32_t px, int32_t py, int32_t size) {
  // h counts sixths of the chart's width: its whole part picks the pair of hues and f is the way
  // between them. With size 200, px 50 gives h 1.5, sector 1 and f 0.5, so r is 0.5, g is 1 and b
  // is 0, half-way from yellow to green.
  const double h = 6.0 * px / size;
  // The cap keeps px equal to size, where h is 6, in the last sector; f is then 1 and the hue is
  // red.
  const int32_t sector = std::min(static_cast<int32_t>(h), 5);
  const double f = h - sector;
  double r = 0, g = 0, b = 0;
  switch (sector) {
    case 0: r = 1, g = f; break;
    case 1: r = 1 - f, g = 1; break;
    case 2: g = 1, b = f; break;
    case 3: g = 1 - f, b = 1; break;
    case 4: r = f, b = 1; break;
    default: r = 1, b = 1 - f; break;
  }
  // Dividing by size - 1 makes the last row exactly 1, hence fully black; size must be above 1.
  const double v = static_cast<double>(py) / (size - 1);
  auto shade = [&](double c) {
    // The upper half mixes the hue with white and the lower half with black; both give c itself at
    // 0.5. For c = 0.5 and v = 0.25 the result is 1 - 0.5 * 0.5 = 0.75, which becomes 191.
    const double out = v < 0.5 ? 1 - (1 - c) * (v * 2) : c * (1 - (v - 0.5) * 2);
    return std::clamp(static_cast<int32_t>(std::lround(out * 255)), 0, 255);
  };
  return shade(r) | shade(g) << 8 | shade(b) << 16;
}

// A flat button of the colour itself, so the swatch shows the colour a channel gets.
void SetButtonColour(CommandButton& button, int32_t colour) {
  // cmdColor_Click reads the colour back from BackColor, so it has to be set as well as the style
  // sheet.
  button.set_BackColor(colour);
  char css[96];
  // The style sheet wants red first, so the low byte is printed first: 0x0000C0 becomes #C00000.
  std::snprintf(css, sizeof css,
                "QPushButton { background-color: #%02X%02X%02X; border: 1px solid #808080; }",
                colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  button.widget()->setStyleSheet(css);
}

}  // namespace

void AddListItem(ComboBox& list, const std::string& text, int32_t value, bool select) {
  list.AddItem(text);
  // The value goes in before the selection, so a handler that runs on selecting can already read
  // it with SelectedValue.
  list.set_ItemData(list.NewIndex(), value);
  if (select) list.set_ListIndex(list.NewIndex());
}

int32_t SelectedValue(const ComboBox& list) {
  const int32_t i = list.ListIndex();
  return i < 0 ? kNone : list.ItemData(i);
}

namespace {

template <typename Text>
void FillRange(ComboBox& list, int32_t first, int32_t last, int32_t value, Text text) {
  list.Clear();
  for (int32_t v = first; v <= last; ++v) AddListItem(list, text(v), v, v == value);
  // Entries() later reads whatever is selected here, so a stored network of 0 opens as 1 and is
  // passed to Save as 1.
  if (list.ListIndex() < 0 && list.ListCount() > 0) list.set_ListIndex(0);
}

std::string Decimal(int32_t v) { return std::to_string(v); }

}  // namespace

void FillNetworks(ComboBox& list, int32_t value) { FillRange(list, 1, 32, value, Decimal); }
// Only the text is hexadecimal; the item data stays the plain number.
void FillDevices(ComboBox& list, int32_t value) { FillRange(list, 1, 240, value, HexDevice); }
void FillChannels(ComboBox& list, int32_t value) { FillRange(list, 1, 16, value, Decimal); }

frmChannelOptions::frmChannelOptions(EditorState& state, ChannelConfigHost& host,
                                     DialogService& dialogs, bool opened_as_new,
                                     const Form* main_window)
    : lblDeviceName(widget(), "Device Name:"),
      txtDeviceName(widget()),
      lblDeviceType(widget(), "Device Type:"),
      cboDeviceType(widget()),
      frmDeviceOptionsLOR1(widget(), "Device Options"),
      lblNetwork(frmDeviceOptionsLOR1.widget(), "Network Segment:"),
      cboCOMPort(frmDeviceOptionsLOR1.widget()),
      lblDeviceID(frmDeviceOptionsLOR1.widget(), "Device ID:"),
      cboDeviceID(frmDeviceOptionsLOR1.widget()),
      lblChannelNumber(frmDeviceOptionsLOR1.widget(), "Channel Number:"),
      cboChannelNumber(frmDeviceOptionsLOR1.widget()),
      frmDisplayOptionsLOR1(widget(), "Display Options"),
      lblColor(frmDisplayOptionsLOR1.widget(), "Color:"),
      pbxColor(frmDisplayOptionsLOR1.widget()),
      cmdOtherColor(frmDisplayOptionsLOR1.widget(), "Other Custom Color"),
      frmRGBOptions(widget(), "Device Options"),
      lblRGBNetwork(frmRGBOptions.widget(), "Network Segment:"),
      cboRGBNetwork(frmRGBOptions.widget()),
      lblDeviceR(frmRGBOptions.widget(), "Red Device ID:"),
      lblChannelR(frmRGBOptions.widget(), "Red Channel:"),
      lblDeviceG(frmRGBOptions.widget(), "Green Device:"),
      lblChannelG(frmRGBOptions.widget(), "Green Channel:"),
      lblDeviceB(frmRGBOptions.widget(), "Blue Device:"),
      lblChannelB(frmRGBOptions.widget(), "Blue Channel:"),
      cboDeviceR(frmRGBOptions.widget()),
      cboChannelR(frmRGBOptions.widget()),
      cboDeviceG(frmRGBOptions.widget()),
      cboChannelG(frmRGBOptions.widget()),
      cboDeviceB(frmRGBOptions.widget()),
      cboChannelB(frmRGBOptions.widget()),
      frmHSVOptions(widget(), "Device Options"),
      pbxColorPicker(widget(), 0),
      Label7(widget()),
      Label8(widget()),
      cmdChannlOptionsOK(widget(), "&Save"),
      cmdCancel(widget(), "&Cancel"),
      s_(state),
      host_(host),
      options_(state, host, dialogs),
      opened_as_new_(opened_as_new),
      main_window_(main_window) {
  set_Caption("Channel Options");
  set_BorderStyle(vbFixedDialog);
  set_ShowInTaskbar(false);
  Move(0, 0, 8895, 5310);

  lblDeviceName.Move(120, 180, 1440, 255);
  txtDeviceName.Move(1560, 120, 4050, 315);
  txtDeviceName.set_MaxLength(100);
  lblDeviceType.Move(120, 600, 1440, 255);
  cboDeviceType.Move(1560, 540, 4050, 315);

  constexpr int32_t kFrameTop = 1020;
  frmDeviceOptionsLOR1.Move(120, kFrameTop, 5490, 1500);
  lblNetwork.Move(180, 330, 1680, 255);
  cboCOMPort.Move(1920, 270, 1200, 315);
  lblDeviceID.Move(180, 720, 1680, 255);
  cboDeviceID.Move(1920, 660, 1200, 315);
  lblChannelNumber.Move(180, 1110, 1680, 255);
  cboChannelNumber.Move(1920, 1050, 1200, 315);

  frmDisplayOptionsLOR1.Move(120, kFrameTop + 1560, 5490, 1740);
  lblColor.Move(180, 330, 600, 255);
  pbxColor.Move(840, 270, 1200, 360);
  cmdOtherColor.Move(2880, 240, 2460, 420);
  // Seven buttons to a row: i = 10 lands in column 3 of row 1, at 2430, 1080. Indexes 0 to 7 hold
  // the presets; 8 to 20 stay white until FillUserColors gives them a colour.
  for (int32_t i = 0; i < 21; ++i) {
    auto button = std::make_unique<CommandButton>(frmDisplayOptionsLOR1.widget());
    button->Move(180 + (i % 7) * 750, 780 + (i / 7) * 300, 690, 270);
    SetButtonColour(*button, i < 8 ? kPresetColors[static_cast<size_t>(i)] : kWhite);
    if (i < 8) button->set_ToolTipText(kPresetTips[static_cast<size_t>(i)]);
    // i is captured by value, since the loop variable is gone by the time a button is clicked.
    button->Click.Connect([this, i] { cmdColor_Click(i); });
    cmdColor[static_cast<size_t>(i)] = std::move(button);
  }

  // The RGB and HSV frames take the device frame's place when shown.
  frmRGBOptions.Move(120, kFrameTop, 5490, 3300);
  lblRGBNetwork.Move(180, 330, 1680, 255);
  cboRGBNetwork.Move(1920, 270, 1200, 315);
  // Pairs each label with its list so that one loop places both.
  const struct {
    Label* label;
    ComboBox* list;
    int32_t colour;
  } rgb_rows[] = {{&lblDeviceR, &cboDeviceR, 0x0000C0}, {&lblChannelR, &cboChannelR, 0x0000C0},
                  {&lblDeviceG, &cboDeviceG, 0x008000}, {&lblChannelG, &cboChannelG, 0x008000},
                  {&lblDeviceB, &cboDeviceB, 0xC00000}, {&lblChannelB, &cboChannelB, 0xC00000}};
  for (int32_t k = 0; k < 6; ++k) {
    const int32_t y = 780 + k * 390;
    rgb_rows[k].label->Move(180, y + 60, 1680, 255);
    rgb_rows[k].label->set_ForeColor(rgb_rows[k].colour);
    rgb_rows[k].list->Move(1920, y, 1200, 315);
  }
  frmHSVOptions.Move(120, kFrameTop, 5490, 1500);

  // Starts at kNarrowWidth, just past the right edge of the narrow form, so the chart shows only
  // once cmdOtherColor_Click widens the form. It is 200 * 15 = 3000 wide and ends at 8850, inside
  // kWideWidth.
  pbxColorPicker.Move(5850, 120, kChartPixels * 15, kChartPixels * 15);
  Label7.Move(120, 4500, 1200, 255);
  Label8.Move(1380, 4500, 1200, 255);
  Label7.set_ForeColor(kGrey);
  Label8.set_ForeColor(kGrey);
  cmdChannlOptionsOK.Move(2760, 4380, 1320, 420);
  cmdCancel.Move(4260, 4380, 1320, 420);

  cboDeviceType.Click.Connect([this] { cboDeviceType_Click(); });
  cmdChannlOptionsOK.Click.Connect([this] { cmdChannlOptionsOK_Click(); });
  // Enter acts as Save, and set_Cancel below makes Escape act as Cancel.
  cmdChannlOptionsOK.set_Default(true);
  cmdCancel.Click.Connect([this] { cmdCancel_Click(); });
  cmdCancel.set_Cancel(true);
  cmdOtherColor.Click.Connect([this] { cmdOtherColor_Click(); });
  pbxColorPicker.Click.Connect([this] { pbxColorPicker_Click(); });
  pbxColorPicker.MouseMove.Connect(
      [this](int16_t, int16_t, float x, float y) { pbxColorPicker_MouseMove(x, y); });
  Label7.Click.Connect([this] { Label7_Click(); });
  tmrSchedFocus.Tick.Connect([this] { tmrSchedFocus_Timer(); });
  txtDeviceName.GotFocus.Connect([this] { txtDeviceName.SelectAll(); });
  txtDeviceName.Click.Connect([this] { txtDeviceName.SelectAll(); });
}

void frmChannelOptions::Form_Load() {
  if (main_window_) widget()->setWindowIcon(main_window_->widget()->windowIcon());
  Initialize();
  // Centred at the size it opens with: Initialize narrows it.
  if (main_window_) PlaceFormAtCursor(*this, true, main_window_);
}

void frmChannelOptions::Initialize() {
  // Open comes first: Valid(), Caption() and Stored() below describe what it opened.
  options_.Open(opened_as_new_);
  Move(Left(), Top(), kNarrowWidth, Height());
  DrawColorChart();
  // All four frames start hidden; cboDeviceType_Click shows the ones that suit the chosen type.
  frmDeviceOptionsLOR1.set_Visible(false);
  frmDisplayOptionsLOR1.set_Visible(false);
  frmRGBOptions.set_Visible(false);
  frmHSVOptions.set_Visible(false);
  if (!options_.Valid()) {
    // Nothing to edit: the dialog offers no Save.
    cmdChannlOptionsOK.set_Enabled(false);
    return;
  }
  set_Caption(options_.Caption());
  const ChannelEntries stored = options_.Stored();
  txtDeviceName.set_Text(stored.name);
  cboDeviceType.Clear();
  for (const int32_t type : kOptionTypes) AddListItem(cboDeviceType, TypeName(type), type, false);
  // Selecting waits until the list is complete. A stored type that is not in kOptionTypes selects
  // nothing here, and the frames stay hidden.
  for (int32_t i = 0; i < cboDeviceType.ListCount(); ++i) {
    if (cboDeviceType.ItemData(i) == stored.device_type) cboDeviceType.set_ListIndex(i);
  }
}

void frmChannelOptions::cboDeviceType_Click() {
  switch (const int32_t type = SelectedValue(cboDeviceType)) {
    case kEmberletType:
      // ShowDeviceOptions also shows the display frame, so hiding that frame has to come
      // afterwards. This type offers an address but no colour.
      ShowDeviceOptions();
      frmDisplayOptionsLOR1.set_Visible(false);
      frmRGBOptions.set_Visible(false);
      frmHSVOptions.set_Visible(false);
      break;
    case kRgbType:
      ShowRGBOptions();
      break;
    case kHsvType:
      ShowHSVOptions();
      break;
    default:
      // Types 1 to 10 share the address and colour frames. Any other value leaves the frames as
      // they were.
      if (type >= 1 && type <= 10) ShowDeviceOptions();
      break;
  }
}

void frmChannelOptions::ShowDeviceOptions() {
  frmRGBOptions.set_Visible(false);
  frmHSVOptions.set_Visible(false);
  frmDeviceOptionsLOR1.set_Visible(true);
  frmDisplayOptionsLOR1.set_Visible(true);
  // Refilling from Stored() replaces what was picked in these lists, and the colour, before the
  // type changed; the name box is left alone.
  const ChannelEntries stored = options_.Stored();
  FillNetworks(cboCOMPort, stored.network);
  FillDevices(cboDeviceID, stored.device);
  FillChannels(cboChannelNumber, stored.channel);
  FillUserColors();
  pbxColor.set_BackColor(stored.color);
  ShowEventRows();
  // The focus moves to the name box on the timer's tick, not here, where the form may still be
  // loading.
  tmrSchedFocus.set_Enabled(true);
}

void frmChannelOptions::FillUserColors() {
  // The buttons keep their colours when the frame is shown again.
  if (user_colors_filled_) return;
  user_colors_filled_ = true;
  // User colours follow the eight presets. Slots 8 to 20 leave room for 13, which UserColors()
  // must not exceed.
  size_t next = 8;
  for (const int32_t colour : options_.UserColors()) {
    SetButtonColour(*cmdColor[next], colour);
    cmdColor[next]->set_ToolTipText("User Defined");
    ++next;
  }
}

void frmChannelOptions::ShowRGBOptions() {
  frmDeviceOptionsLOR1.set_Visible(false);
  frmDisplayOptionsLOR1.set_Visible(false);
  frmHSVOptions.set_Visible(false);
  frmRGBOptions.set_Visible(true);
  // Clamping comes before the copy is taken; otherwise the lists would be filled from the
  // unclamped numbers.
  options_.ClampRgbSettings();
  const ChannelEntries stored = options_.Stored();
  FillNetworks(cboRGBNetwork, stored.rgb_network);
  FillDevices(cboDeviceR, stored.red_device);
  FillDevices(cboDeviceG, stored.green_device);
  FillDevices(cboDeviceB, stored.blue_device);
  FillChannels(cboChannelR, stored.red_channel);
  FillChannels(cboChannelG, stored.green_channel);
  FillChannels(cboChannelB, stored.blue_channel);
  ShowEventRows();
}

// Changes only which frame is seen: no list is filled, and Label7 and Label8 keep their captions.
void frmChannelOptions::ShowHSVOptions() {
  frmDeviceOptionsLOR1.set_Visible(false);
  frmDisplayOptionsLOR1.set_Visible(false);
  frmRGBOptions.set_Visible(false);
  frmHSVOptions.set_Visible(true);
}

void frmChannelOptions::ShowEventRows() {
  // Label7_Click turns both captions back into numbers, so they must stay plain decimal text.
  Label7.set_Caption(std::to_string(options_.FirstEventRow()));
  Label8.set_Caption(std::to_string(options_.LastEventRow()));
}

ChannelEntries frmChannelOptions::Entries() const {
  // Reads the lists in hidden frames too. One that was never filled has no selection and gives
  // kNone: for an RGB channel whose device frame was never shown, network, device and channel are
  // all kNone.
  ChannelEntries e;
  e.name = txtDeviceName.Text();
  e.device_type = SelectedValue(cboDeviceType);
  e.network = SelectedValue(cboCOMPort);
  e.device = SelectedValue(cboDeviceID);
  e.channel = SelectedValue(cboChannelNumber);
  e.color = pbxColor.BackColor();
  e.rgb_network = SelectedValue(cboRGBNetwork);
  e.red_device = SelectedValue(cboDeviceR);
  e.red_channel = SelectedValue(cboChannelR);
  e.green_device = SelectedValue(cboDeviceG);
  e.green_channel = SelectedValue(cboChannelG);
  e.blue_device = SelectedValue(cboDeviceB);
  e.blue_channel = SelectedValue(cboChannelB);
  return e;
}

void frmChannelOptions::cmdChannlOptionsOK_Click() {
  if (!options_.Valid()) return;
  // A false result keeps the dialog open with the entries still in the controls.
  if (options_.Save(Entries())) {
    Unload();
  }
}

void frmChannelOptions::cmdCancel_Click() {
  // With nothing opened there is nothing for options_ to cancel, and the dialog just closes.
  if (options_.Valid()) {
    modErrorHandler::Guarded("Cancel Channel Options", "frmChannelOptions.cmdCancel_Click",
                             [&] { options_.Cancel(); });
  }
  Unload();
}

void frmChannelOptions::cmdColor_Click(int32_t index) {
  // Changes the swatch only; the channel gets the colour when Entries() is saved. A user button
  // without a colour gives white.
  pbxColor.set_BackColor(cmdColor[static_cast<size_t>(index)]->BackColor());
}

void frmChannelOptions::cmdOtherColor_Click() { Move(Left(), Top(), kWideWidth, Height()); }

// Only narrows the form again. The colour is not read here, as pbxColorPicker_MouseMove has
// already put the one under the pointer into pbxColor.
void frmChannelOptions::pbxColorPicker_Click() { Move(Left(), Top(), kNarrowWidth, Height()); }

void frmChannelOptions::pbxColorPicker_MouseMove(float x, float y) {
  // The chart's own pixels are what the screen shows under the pointer.
  const auto& surface = pbxColorPicker.surface();
  const int32_t px = surface.ToPixelsX(x), py = surface.ToPixelsY(y);
  // The pointer can be dragged off the chart with a button held down; the swatch then keeps its
  // last colour. The bounds are checked in pixels, while Point takes the unconverted position.
  if (px < 0 || py < 0 || px >= surface.PixelWidth() || py >= surface.PixelHeight()) return;
  pbxColor.set_BackColor(surface.Point(x, y));
}

void frmChannelOptions::Label7_Click() {
  host_.ShowDataSpy(std::stoi(Label7.Caption()), std::stoi(Label8.Caption()));
}

void frmChannelOptions::tmrSchedFocus_Timer() {
  // Stopping first gives one tick per start, even when SetFocus throws.
  tmrSchedFocus.set_Enabled(false);
  try {
    txtDeviceName.SetFocus();
    txtDeviceName.SelectAll();
  } catch (...) {
    // The box may not take the focus (the dialog is hidden again); nothing is lost.
  }
}

void frmChannelOptions::DrawColorChart() {
  auto& surface = pbxColorPicker.surface();
  QImage& image = surface.image();
  // The smaller size keeps setPixel inside the image. ChartColor still gets kChartPixels, so a
  // smaller image shows the top left part of the chart, not a shrunken one.
  const int32_t w = std::min<int32_t>(image.width(), kChartPixels);
  const int32_t h = std::min<int32_t>(image.height(), kChartPixels);
  for (int32_t py = 0; py < h; ++py) {
    for (int32_t px = 0; px < w; ++px) {
      const int32_t c = ChartColor(px, py, kChartPixels);
      image.setPixel(px, py, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  }
  pbxColorPicker.Refresh();
}

// Save and Cancel both come through here by way of Unload. The cancel argument is not touched, so
// this handler does not refuse the close.
void frmChannelOptions::Form_QueryUnload(int16_t&, int16_t) {
  host_.SetGridEnabled(true);
  host_.WaitKeysReleased(true);
}

void frmChannelOptions::Form_Unload(int16_t&) {
  // A focus tick still pending must not reach the controls of a closing dialog.
  tmrSchedFocus.set_Enabled(false);
  options_.Unloaded();
}

}  // namespace vavoviruv::channels
