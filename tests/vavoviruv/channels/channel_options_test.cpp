// The channel options rules: refusals, the address check, the two save paths, Cancel and undo.

#include "vavoviruv/channels/channel_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/channels/channel_fakes.h"

namespace vavoviruv::channels {
namespace {

using namespace testing;
namespace forms = velkin::forms;
namespace meh = modErrorHandler;

// The shared end of the conflict messages. It begins with the quote that closes the channel's
// name, so the expected texts below stop right after the name.
constexpr char kPlease[] = "'.\r\nPlease use a different Network/Device/Channel combination and "
                           "try again.";

// Each test fills the document, opens the rules on a row and calls Save or Cancel directly with
// ready-made entries, with no window in between.
class ChannelOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The error mode is global and outlives a test, so it is reset on both sides to keep one
    // test's failure from changing the next.
    meh::SetErrorMode(meh::kModeReset);
    // The length decides where a save puts the closing default event, hence the events at 5000
    // expected below.
    host.file->Length = 5000;
  }
  void TearDown() override { meh::SetErrorMode(meh::kModeReset); }

  // Builds a fresh ChannelOptions each time, so a reference from an earlier call is dead after the
  // next one. With by_index false the index is zeroed, because a set index wins over the pointer
  // row.
  ChannelOptions& Open(int32_t row, bool as_new = false, bool by_index = true) {
    if (by_index) {
      state.ChannelOptionsIndex = row;
    } else {
      state.ChannelOptionsIndex = 0;
      state.PointerRow = row;
    }
    options = std::make_unique<ChannelOptions>(state, host, dialogs);
    options->Open(as_new);
    return *options;
  }

  VelkinData3::File& f() { return *host.file; }
  VelkinData3::Channels& ch() { return *host.file->Channels(); }

  EditorState state;
  FakeChannelHost host;
  forms::ScriptedDialogService dialogs;
  // Declared last so that it is destroyed first; it refers to the state, host and dialogs above.
  std::unique_ptr<ChannelOptions> options;
};

// Entries for a channel with one address. The RGB fields keep their defaults, and rgb_network is
// separate from network, so the two kinds of entries do not mix.
ChannelEntries Device(std::string name, int32_t type, int32_t n, int32_t d, int32_t c,
                      int32_t colour = 0xFF) {
  ChannelEntries e;
  e.name = std::move(name);
  e.device_type = type;
  e.network = n;
  e.device = d;
  e.channel = c;
  e.color = colour;
  return e;
}

// The arguments go pair by pair, device then channel, while the channel's settings hold both
// devices first: 16 and 17 for green and blue devices, 18 and 19 for their channels.
ChannelEntries Rgb(std::string name, int32_t n, int32_t rd, int32_t rc, int32_t gd, int32_t gc,
                   int32_t bd, int32_t bc) {
  ChannelEntries e;
  e.name = std::move(name);
  e.device_type = kRgbType;
  e.rgb_network = n;
  e.red_device = rd, e.red_channel = rc;
  e.green_device = gd, e.green_channel = gc;
  e.blue_device = bd, e.blue_channel = bc;
  return e;
}

TEST_F(ChannelOptionsTest, OpensOnTheIndexOrThePointerRowAndStopsInput) {
  AddChannel(f(), "One", 1, 1, 1);
  AddChannel(f(), " Two ", 1, 1, 2, 13);
  Open(2);
  EXPECT_EQ(options->ChannelIndex(), 2);
  // The caption shows the name trimmed; the stored name keeps its blanks.
  EXPECT_EQ(options->Caption(), "Channel Properties (2): Two");
  EXPECT_FALSE(state.InputEnabled);
  EXPECT_FALSE(host.grid_enabled);
  // Type 13 is not offered: nothing is selected.
  EXPECT_EQ(options->Stored().device_type, kNone);

  Open(1, false, false);
  EXPECT_EQ(options->ChannelIndex(), 1);
  EXPECT_EQ(options->Stored().device_type, 5);
  options->Unloaded();
  EXPECT_TRUE(state.InputEnabled);
  EXPECT_TRUE(host.grid_enabled);
  // The index is cleared on unload, otherwise the next opening from the pointer would land on this
  // channel again.
  EXPECT_EQ(state.ChannelOptionsIndex, 0);
}

// Every refusal shows its message, counts an edit, pushes a snapshot only from the address checks
// on, changes nothing else and leaves the error mode at reset.
TEST_F(ChannelOptionsTest, RefusalsShowTheirMessageAndChangeNothing) {
  // The snapshot counts show the order of the checks: name and type are tested before the undo
  // snapshot is taken, the network, device and channel checks after it. The rows follow that
  // order.
  struct Case {
    const char* what;
    ChannelEntries entries;
    std::string message;
    size_t snapshots;
  } cases[] = {
      {"new channel in any case and blanks", Device("  NEW channel ", 5, 1, 2, 1),
       "The channel must be specified.  Please name this channel and try again.", 0},
      {"a name equal but for case and blanks", Device(" other  ", 5, 1, 2, 1),
       "The channel name must be unique.  There is already another channel named 'other'.  "
       "Please edit the channel name and try again.",
       0},
      {"no type", Device("Mine", kNone, 1, 2, 1),
       "You must select a device type.  Please select a device type and try again.", 0},
      {"no network", Device("Mine", 5, kNone, 2, 1),
       "You must select a network.  Please select a network segment and try again.", 1},
      {"no device", Device("Mine", 5, 1, kNone, 1),
       "You must specify a device ID.  Please specify a device ID and try again.", 1},
      {"no channel number", Device("Mine", 5, 1, 2, kNone),
       "You must specify a channel number.  Please specify a channel number and try again.", 1},
      {"occupied", Device("Mine", 5, 1, 1, 1),
       "Velkin can not set this channel to the desired N/D/C combination because it is already "
       "occupied by the channel 'Other" +
           std::string(kPlease),
       1},
      {"rgb without network", Rgb("Mine", kNone, 2, 1, 2, 2, 2, 3),
       "You must select a network.  Please select a network segment and try again.", 1},
      {"rgb without a device", Rgb("Mine", 1, 2, 1, kNone, 2, 2, 3),
       "You must specify a device IDs for all color channels.  Please specify the missing device "
       "ID(s) and try again.",
       1},
      {"rgb without a channel", Rgb("Mine", 1, 2, 1, 2, 2, 2, kNone),
       "You must specify a channel numbers for all color channels.  Please specify the missing "
       "channel number(s) and try again.",
       1},
      {"rgb pairs equal", Rgb("Mine", 1, 2, 1, 2, 1, 2, 3),
       "Red, Green, and Blue can not be assigned to the same Device/Chanel settings.  Please use "
       "unique settings and try again.",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.file = std::make_shared<VelkinData3::File>();
    host.undo_stack.clear();
    // The stored name has a leading blank and the duplicate case types it in lower case, so the
    // comparison has to trim and ignore case. That message quotes the typed name, 'other', while
    // the occupied message quotes the stored one, 'Other'.
    AddChannel(f(), " Other", 1, 1, 1);
    AddChannel(f(), "Mine", 1, 3, 1);
    forms::ScriptedDialogService script;
    options = std::make_unique<ChannelOptions>(state, host, script);
    state.ChannelOptionsIndex = 2;
    options->Open(false);
    // Taken after Open, so the comparison covers Save alone.
    const DocumentBytes before = BytesOf(f());
    const int32_t edits = state.EditCounter;
    // The answer has to be queued before Save, which asks while it runs.
    script.AnswerMsgBox(forms::vbOK);
    EXPECT_FALSE(options->Save(c.entries));
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].text, c.message);
    EXPECT_EQ(script.asked()[0].buttons, forms::vbOKOnly);
    // The counter goes up even though nothing was saved.
    EXPECT_EQ(state.EditCounter, edits + 1);
    EXPECT_EQ(host.undo_stack.size(), c.snapshots);
    EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
    EXPECT_TRUE(BytesOf(f()) == before);
    EXPECT_EQ(host.fixes, 0);
  }
}

TEST_F(ChannelOptionsTest, AddressCheckCoversEmberletAndRgbOutputs) {
  // A conflict is any overlap between the addresses two channels occupy. Type 11 takes three
  // devices in a row on one channel number, so device 239 also takes 240 and 241; an RGB channel
  // takes its three pairs; other types take one address. The check has to expand both the edited
  // channel and the others.
  struct Case {
    const char* what;
    std::function<void(VelkinData3::File&)> others;  // the channels besides the edited one
    ChannelEntries chosen;
    std::string message;  // empty: free
  } cases[] = {
      {"an Emberlet at 239 reaches device 241",
       [](auto& f) { AddChannel(f, "Far", 1, 241, 4); }, Device("E", 11, 1, 239, 4),
       std::string("Velkin can not set the Emberlet channel to this N/D/C combination because it "
                   "is already occupied by the channel 'Far") +
           kPlease},
      {"the green pair on another channel's own address",
       [](auto& f) { AddChannel(f, "Lamp", 2, 5, 9); }, Rgb("R", 2, 5, 8, 5, 9, 5, 10),
       std::string("Velkin can not set the GREEN channel to this N/D/C combination because it is "
                   "already occupied by the channel 'Lamp") +
           kPlease},
      {"a pair on an Emberlet's second device",
       [](auto& f) { AddChannel(f, "Ember", 2, 20, 3, 11); }, Rgb("R", 2, 1, 1, 1, 2, 21, 3),
       std::string("Velkin can not set the BLUE channel to this N/D/C combination because it is "
                   "already occupied by the channel 'Ember") +
           kPlease},
      {"a channel on another RGB channel's blue output",
       [](auto& f) {
         // The row's own address 3/1/1 is the red output. Settings 17 and 19 put blue at 3/7/16,
         // which is the address chosen below, so only a check that reads the settings finds it.
         const int32_t r = AddChannel(f, "Strip", 3, 1, 1, 12);
         f.Channels()->SetSetting(r, 16, 1);
         f.Channels()->SetSetting(r, 18, 2);
         f.Channels()->SetSetting(r, 17, 7);
         f.Channels()->SetSetting(r, 19, 16);
       },
       Device("X", 5, 3, 7, 16),
       std::string("Velkin can not set this channel to the desired N/D/C combination because it "
                   "is already occupied by the channel 'Strip") +
           kPlease},
      {"outputs at device 0 or less occupy nothing",
       [](auto& f) {
         // This has exactly the chosen address 1/0/5 and still does not block it, because device 0
         // means the output is not placed yet.
         AddChannel(f, "Unset", 1, 0, 5);
         AddChannel(f, "Negative Ember", 1, -2, 6, 11);  // occupies -2, -1 and 0
       },
       Device("X", 5, 1, 0, 5), ""},
      {"the same address on another network", [](auto& f) { AddChannel(f, "A", 2, 1, 1); },
       Device("X", 5, 1, 1, 1), ""},
      {"an Emberlet's third device", [](auto& f) { AddChannel(f, "E3", 4, 10, 1, 11); },
       Device("X", 1, 4, 12, 1),
       std::string("Velkin can not set this channel to the desired N/D/C combination because it "
                   "is already occupied by the channel 'E3") +
           kPlease},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.file = std::make_shared<VelkinData3::File>();
    // Network 9 appears in none of the cases, so the edited row cannot cause a match by itself.
    const int32_t edited = AddChannel(f(), "Edited", 9, 9, 9);
    c.others(f());
    Open(edited);
    const auto conflict = options->AddressConflict(c.chosen);
    // No conflict compares as an empty text, which lets one column hold both outcomes.
    EXPECT_EQ(conflict.value_or(""), c.message);
  }
  // The edited channel's own address is never a conflict.
  Open(1);
  EXPECT_FALSE(options->AddressConflict(Device("Edited", 5, 9, 9, 9)).has_value());
}

TEST_F(ChannelOptionsTest, ChangingTheAddressMovesEventsAndDrawings) {
  // A neighbour on the same device: its events must stay put, which shows that the move goes by
  // the full address and not by the device.
  AddChannel(f(), "Keep", 1, 1, 2, 5, {-1, 0, 300});
  const int32_t row = AddChannel(f(), "Move", 1, 1, 1, 5, {-1, 100, 200}, true);
  Open(row);
  ASSERT_TRUE(options->Save(Device("Moved", 5, 2, 0x1A, 3, 0xAA00)));
  EXPECT_TRUE(SamplesAt(f(), 1, 1, 1).empty());
  EXPECT_EQ(SamplesAt(f(), 2, 0x1A, 3), (std::vector<int32_t>{-1, 0, 100, 200, 5000}));
  // The moved event at -1 kept its values; the added ones are off events.
  const auto& ev = *f().Events();
  const int32_t first = ev.FindBegin(2, 0x1A, 3);
  // The events now stand at first + 0 to 4 for samples -1, 0, 100, 200 and 5000. Command 7 marks
  // the planted ones; 33 with intensity 240 marks those the save added at 0 and 5000.
  EXPECT_EQ(ev.Command(first), 7);
  EXPECT_EQ(ev.Command(first + 1), 33);
  EXPECT_EQ(ev.StartIntensity(first + 1), 240);
  EXPECT_EQ(ev.EndIntensity(first + 4), 240);
  // It is the document's only drawing, so its position is 0; a negative result means none was
  // found.
  EXPECT_EQ(f().DrawObjects()->FindBegin(2, 0x1A, 3), 0);
  EXPECT_LT(f().DrawObjects()->FindBegin(1, 1, 1), 0);
  EXPECT_EQ(ch().Name(row), "Moved");
  EXPECT_EQ(ch().Color(row), 0xAA00);
  EXPECT_EQ(ch().DeviceType(row), 5);
  EXPECT_EQ(SamplesAt(f(), 1, 1, 2), (std::vector<int32_t>{-1, 0, 300}));
  // A successful save has the host check the channels once; the refusals above never get that far.
  EXPECT_EQ(host.fixes, 1);
  EXPECT_EQ(state.EditCounter, 1);
  EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
}

TEST_F(ChannelOptionsTest, KeepingTheAddressAddsOnlyMissingDefaultEvents) {
  const int32_t row = AddChannel(f(), "Same", 1, 4, 4, 5, {-1, 2500});
  const DocumentBytes before = BytesOf(f());
  Open(row);
  ASSERT_TRUE(options->Save(Device("Same", 5, 1, 4, 4)));
  EXPECT_EQ(SamplesAt(f(), 1, 4, 4), (std::vector<int32_t>{-1, 0, 2500, 5000}));
  const auto& ev = *f().Events();
  const int32_t first = ev.FindBegin(1, 4, 4);
  EXPECT_EQ(ev.Command(first), 7);  // the existing -1 event is left as it was
  // Position first + 2 is the old event at 2500, pushed along by the new one at 0.
  EXPECT_EQ(ev.Command(first + 2), 7);
  // One undo puts everything back.
  host.Undo();
  // The picture was taken before Open, so this holds only if Open changed nothing and Save took
  // its snapshot before its first change.
  EXPECT_TRUE(BytesOf(f()) == before);
}

TEST_F(ChannelOptionsTest, TheTypeGoesToEveryChannelOfTheDeviceButRgb) {
  const int32_t a = AddChannel(f(), "A", 1, 5, 1, 6);
  const int32_t b = AddChannel(f(), "B", 1, 5, 2, 6);
  const int32_t rgb = AddChannel(f(), "C", 1, 5, 3, 12);
  const int32_t other = AddChannel(f(), "Other device", 1, 6, 1, 6);
  const int32_t edited = AddChannel(f(), "D", 1, 5, 4, 6);
  // Setting 16 is the green device of an RGB channel. Saving as an ordinary type must clear it, so
  // 9 becomes 0.
  ch().SetSetting(edited, 16, 9);
  Open(edited);
  // One answer is enough although both A and B have another type: the question is asked once for
  // the device, not for each channel.
  dialogs.AnswerMsgBox(forms::vbYes);
  ASSERT_TRUE(options->Save(Device("D", 5, 1, 5, 4)));
  ASSERT_EQ(dialogs.asked().size(), 1u);
  EXPECT_EQ(dialogs.asked()[0].title, "Edit Channel Properties");
  EXPECT_EQ(dialogs.asked()[0].buttons, forms::vbYesNo);
  EXPECT_EQ(dialogs.asked()[0].text,
            "WARNING: This network/device/channel is being set to a device type different than "
            "another channel on the same device.  Continuing will result in all channels of the "
            "device acquiring the new device type.  Continue?");
  EXPECT_EQ(ch().DeviceType(a), 5);
  EXPECT_EQ(ch().DeviceType(b), 5);
  // An RGB channel keeps its type, since type 12 is tied to its own output settings.
  EXPECT_EQ(ch().DeviceType(rgb), 12);
  EXPECT_EQ(ch().DeviceType(other), 6);
  EXPECT_EQ(ch().DeviceType(edited), 5);
  EXPECT_EQ(ch().Setting(edited, 16), 0);

  // All others of the chosen type or RGB: no question.
  Open(edited);
  ASSERT_TRUE(options->Save(Device("D", 5, 1, 5, 4)));
  // Still the one question from before. A and B are type 5 by now, and the RGB channel does not
  // count as different.
  EXPECT_EQ(dialogs.asked().size(), 1u);
}

TEST_F(ChannelOptionsTest, AnswerNoToTheTypeWarningKeepsEverything) {
  AddChannel(f(), "A", 1, 5, 1, 6);
  const int32_t edited = AddChannel(f(), "D", 1, 5, 4, 6);
  Open(edited);
  const DocumentBytes before = BytesOf(f());
  // The warning comes before the document is touched, so No can simply leave the save; the mode
  // must still go back to reset.
  dialogs.AnswerMsgBox(forms::vbNo);
  EXPECT_FALSE(options->Save(Device("D", 5, 1, 5, 4)));
  EXPECT_TRUE(BytesOf(f()) == before);
  EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
}

TEST_F(ChannelOptionsTest, AnEmberletWhitensItsWholeDevice) {
  const int32_t a = AddChannel(f(), "A", 1, 7, 1, 5);
  const int32_t rgb = AddChannel(f(), "B", 1, 7, 2, 12);
  const int32_t edited = AddChannel(f(), "E", 1, 7, 3, 11);
  ch().SetColor(a, 0xFF);
  ch().SetColor(rgb, 0xFF00);
  Open(edited);
  // A has type 5 and the edited channel is saved as type 11, so the type question is asked here as
  // well.
  dialogs.AnswerMsgBox(forms::vbYes);
  ASSERT_TRUE(options->Save(Device("E", 11, 1, 7, 3, 0xFF)));
  EXPECT_EQ(ch().Color(a), kWhite);
  // Whitening reaches further than the type change: the RGB channel turns white too but stays type
  // 12. The edited channel's chosen red, 0xFF, is overridden the same way.
  EXPECT_EQ(ch().Color(rgb), kWhite);
  EXPECT_EQ(ch().Color(edited), kWhite);
  EXPECT_EQ(ch().DeviceType(a), 11);
  EXPECT_EQ(ch().DeviceType(rgb), 12);
}

TEST_F(ChannelOptionsTest, RgbSaveStoresTheOutputsWithoutDefaultEvents) {
  // A single event at 100, with none at -1, 0 or 5000, so any default event the save added would
  // show in the sample list.
  const int32_t row = AddChannel(f(), "Strip", 1, 1, 1, 5, {100}, true);
  ch().SetColor(row, 0xFF);
  Open(row);
  ASSERT_TRUE(options->Save(Rgb("Strip", 2, 3, 1, 3, 2, 4, 16)));
  EXPECT_EQ(ch().Network(row), 2);
  EXPECT_EQ(ch().Device(row), 3);
  // The red pair becomes the row's own address, 2/3/1, and events and drawings move there. Green
  // and blue live only in settings 16 to 19.
  EXPECT_EQ(ch().Channel(row), 1);
  EXPECT_EQ(ch().DeviceType(row), 12);
  EXPECT_EQ(ch().Color(row), kWhite);
  EXPECT_EQ(ch().Setting(row, 16), 3);
  EXPECT_EQ(ch().Setting(row, 17), 4);
  EXPECT_EQ(ch().Setting(row, 18), 2);
  EXPECT_EQ(ch().Setting(row, 19), 16);
  // Unlike a save of an ordinary type, the list stays at the one planted event.
  EXPECT_EQ(SamplesAt(f(), 2, 3, 1), (std::vector<int32_t>{100}));
  EXPECT_EQ(f().DrawObjects()->FindBegin(2, 3, 1), 0);
}

TEST_F(ChannelOptionsTest, ShowingTheRgbFrameClampsItsSettingsIntoTheChannel) {
  const int32_t row = AddChannel(f(), "Strip", 1, 1, 1, 12);
  // Devices run from 1 to 240 and channels from 1 to 16. A value outside goes to 1, not to the
  // nearest bound: 241 becomes 1, 17 becomes 1, the unset green device becomes 1, and 16 stays.
  ch().SetSetting(row, 17, 241);
  ch().SetSetting(row, 18, 16);
  ch().SetSetting(row, 19, 17);
  Open(row);
  options->ClampRgbSettings();
  EXPECT_EQ(ch().Setting(row, 16), 1);
  EXPECT_EQ(ch().Setting(row, 17), 1);
  EXPECT_EQ(ch().Setting(row, 18), 16);
  EXPECT_EQ(ch().Setting(row, 19), 1);
}

TEST_F(ChannelOptionsTest, CancelRemovesOnlyAChannelOpenedAsNew) {
  // Both halves use this same channel, so the as_new flag alone decides whether Cancel deletes it;
  // neither the name nor the unplaced address does.
  AddChannel(f(), "New Channel", -1, 0, 0, 0, {-1, 0});
  // Opened on an existing channel that happens to carry the name: kept.
  Open(1, false);
  options->Cancel();
  EXPECT_EQ(ch().GetBounds(), 1);
  // Opened by "Add New Channel": removed with its events.
  Open(1, true);
  options->Cancel();
  EXPECT_EQ(ch().GetBounds(), 0);
  EXPECT_TRUE(SamplesAt(f(), -1, 0, 0).empty());
  // The entry has no " confirm" at its end: the channel goes without a further question.
  EXPECT_EQ(host.log.back(), "DeleteChannel 1");
}

TEST_F(ChannelOptionsTest, SavingThroughTheIndexScrollsTheGridToTheChannel) {
  // Sixteen channels to a device keep the addresses unique: i = 15 lands on 1/1/16 and i = 16 on
  // 1/2/1.
  for (int32_t i = 1; i <= 60; ++i) AddChannel(f(), "C" + std::to_string(i), 1, 1 + i / 16, i % 16 + 1);
  // With 32 rows shown from row 1, row 50 is below the view and becomes its last row: 50 - 32 + 1
  // = 19. Row 5 is above a view starting at 20 and becomes its first. Row 25 lies within 10 to 41,
  // so nothing moves, and neither does a channel opened from the pointer.
  struct Case {
    int32_t row;
    bool by_index;
    int32_t first_before, first_after;
  } cases[] = {{50, true, 1, 19}, {5, true, 20, 5}, {50, false, 1, 1}, {25, true, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    state.FirstChannel = c.first_before;
    state.ChannelsShown = 32;
    Open(c.row, false, c.by_index);
    // Everything but perhaps the type is saved as it was, so no check refuses and only the
    // scrolling is left to see.
    ASSERT_TRUE(options->Save(Device(ch().Name(c.row), 5, ch().Network(c.row), ch().Device(c.row),
                                     ch().Channel(c.row))));
    EXPECT_EQ(state.FirstChannel, c.first_after);
    EXPECT_EQ(state.ChannelOptionsIndex, 0);
  }
}

TEST_F(ChannelOptionsTest, AFailureWhileRebuildingIsUndone) {
  // The save asks for another address, 1/2/2, so the row is rebuilt instead of just updated; that
  // is the step that fails here.
  const int32_t row = AddChannel(f(), "Lamp", 1, 1, 1, 5, {-1, 10});
  Open(row);
  const DocumentBytes before = BytesOf(f());
  // The data model keeps this name for its reserved row; the rebuilt row is refused.
  EXPECT_TRUE(options->Save(Device("[Reserved Channel]", 5, 1, 2, 2)));
  // Save reports true although the rebuild failed, so the result alone does not tell; the document
  // has to be compared.
  EXPECT_TRUE(BytesOf(f()) == before);
  // The error reporter undid the save through the fake host, which works because the host
  // registered itself when it was built. The status display must be hidden on this path too.
  EXPECT_EQ(host.log.back(), "Undo");
  EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
  EXPECT_FALSE(host.status_visible);
}

TEST_F(ChannelOptionsTest, UserColoursAreTheFirstThirteenUnusedInChannelOrder) {
  AddChannel(f(), "Preset", 1, 1, 1);
  ch().SetColor(1, 0xFF);
  // The 15 colours run from 0x010101 to 0x0F0F0F, two rows each. Without repeats the first
  // thirteen end at 0x0D0D0D, so the last two are dropped; the preset red of row 1 is skipped and
  // takes no place.
  for (int32_t i = 0; i < 30; ++i) {
    const int32_t row = AddChannel(f(), "U" + std::to_string(i), 1, 2 + i / 16, i % 16 + 1);
    ch().SetColor(row, 0x010101 * (i / 2 + 1));  // pairs of equal colours, 15 in all
  }
  // The row opened does not matter for the result, as the colours are gathered from the whole
  // document.
  const auto colours = Open(1).UserColors();
  ASSERT_EQ(colours.size(), 13u);
  EXPECT_EQ(colours.front(), 0x010101);
  EXPECT_EQ(colours[1], 0x020202);
  EXPECT_EQ(colours.back(), 0x0D0D0D);
}

}  // namespace
}  // namespace vavoviruv::channels
