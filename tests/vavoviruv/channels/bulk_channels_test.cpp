// The bulk channel editor's rows, checks and two-phase Save, over a real document.

#include "vavoviruv/channels/bulk_channels.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/channels/channel_fakes.h"
#include "vavoviruv/channels/channel_moves.h"
#include "vavoviruv/channels/channel_text.h"

namespace vavoviruv::channels {
namespace {

using namespace testing;
namespace forms = velkin::forms;
namespace meh = modErrorHandler;

// Drives BulkChannels through its whole life: Load copies the channels into editable rows, a test
// changes those rows, and then Save writes them back or Unloaded drops them. Rows count from 1
// like the channels they mirror. The document belongs to the fake host, and f() and ch() look it
// up on each call, so they follow when a test swaps in a new file; Load must then run again to
// build a model over it. The error mode outlives a single test, so it is reset on both sides. The
// model is declared last and is therefore destroyed before the state, host and dialogs it was
// built with.
class BulkChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override { meh::SetErrorMode(meh::kModeReset); }
  void TearDown() override { meh::SetErrorMode(meh::kModeReset); }

  BulkChannels& Load() {
    model = std::make_unique<BulkChannels>(state, host, dialogs);
    model->Load();
    return *model;
  }
  ChannelRecord& Row(int32_t i) { return model->Rows()[static_cast<size_t>(i)]; }
  VelkinData3::Channels& ch() { return *host.file->Channels(); }
  VelkinData3::File& f() { return *host.file; }

  EditorState state;
  FakeChannelHost host;
  forms::ScriptedDialogService dialogs;
  std::unique_ptr<BulkChannels> model;
};

// Checks the copy against one channel with distinctive values. Names are held padded to 100
// characters, so edits in these tests go through PaddedName too. Each row also keeps the address
// it was loaded with, whose key shows the device in hex and the channel in decimal: 1, 31, 16
// becomes "1/1F/16". Input stays off from Load until Unloaded.
TEST_F(BulkChannelsTest, LoadCopiesEveryChannelAndStopsInput) {
  const int32_t a = AddChannel(f(), "Tree", 1, 31, 16, 6);
  ch().SetColor(a, 0xAA00);
  ch().SetSetting(a, 200, 42);
  Load();
  ASSERT_EQ(model->LastRow(), 1);
  EXPECT_EQ(Row(1).Name, PaddedName("Tree"));
  EXPECT_EQ(Row(1).Name.size(), 100u);
  EXPECT_EQ(Row(1).Setting[200], 42);
  EXPECT_EQ(Row(1).Color, 0xAA00);
  EXPECT_EQ(AddressKey(Row(1).LoadedNetwork, Row(1).LoadedDevice, Row(1).LoadedChannel),
            "1/1F/16");
  EXPECT_FALSE(state.InputEnabled);
  model->Unloaded();
  EXPECT_TRUE(state.InputEnabled);
}

TEST_F(BulkChannelsTest, OpensAtTheSpecificRowOnlyBeforeTheLast) {
  for (int32_t i = 1; i <= 5; ++i) AddChannel(f(), "C" + std::to_string(i), 1, 1, i);
  struct Case {
    int32_t specific, first_row, specific_after;
  } cases[] = {{0, 1, 0}, {3, 3, 0}, {4, 4, 0}, {5, 1, 5}, {6, 1, 6}, {-1, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.specific);
    host.bce_specific = c.specific;
    BulkChannels m(state, host, dialogs);
    EXPECT_EQ(m.Load(), c.first_row);
    EXPECT_EQ(host.bce_specific, c.specific_after);
  }
}

// Each case loads neutral names and addresses first and then edits the rows, because the faults
// must come from the edits and not from the document. The reserved name is compared without outer
// blanks but with its case, while repeated names are compared without case but with a leading
// blank counted. When two rows clash, the later one is reported.
TEST_F(BulkChannelsTest, ChecksRefuseReservedAndRepeatedNamesAndAddresses) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, int32_t>> names_devices;  // network 1, channel 3
    int32_t fault_row;                                          // 0: passes
    std::string message;
  } cases[] = {
      {"New Channel with blanks", {{"A", 1}, {"  New Channel ", 2}}, 2,
       "'New Channel' is an invalid/reserved channel name.  Please use a different name before "
       "trying again."},
      {"new channel in lower case passes", {{"new channel", 1}}, 0, ""},
      {"names equal but for case", {{"Arch", 1}, {"x", 2}, {"ARCH", 3}}, 3,
       "The channel name 'ARCH' can not be used more than once.\r\nEvery channel name must be "
       "unique.  Please correct before trying again."},
      {"a leading blank makes a name distinct", {{"Arch", 1}, {" Arch", 2}}, 0, ""},
      {"devices 16 and 10 are different keys", {{"A", 16}, {"B", 10}}, 0, ""},
      {"the same address twice", {{"A", 10}, {"B", 11}, {"C", 10}}, 3,
       "The network/device/channel settings for channel 'C' are not unique (another channel is "
       "defined with the same settings).\r\nEvery channel must have unique network/device/channel "
       "settings.  Please correct before trying again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.file = std::make_shared<VelkinData3::File>();
    host.undo_stack.clear();
    for (size_t i = 0; i < c.names_devices.size(); ++i) {
      AddChannel(f(), "Loaded " + std::to_string(i), 1, 100 + static_cast<int32_t>(i), 3);
    }
    Load();
    for (size_t i = 0; i < c.names_devices.size(); ++i) {
      Row(static_cast<int32_t>(i + 1)).Name = PaddedName(c.names_devices[i].first);
      Row(static_cast<int32_t>(i + 1)).Device = c.names_devices[i].second;
    }
    const DocumentBytes before = BytesOf(f());
    forms::ScriptedDialogService script;
    BulkChannels m(state, host, script);
    m.Load();
    // The edited rows replace the loaded ones only after m.Load(), which would otherwise overwrite
    // them. The second model has its own dialog script, so the count of messages asked covers this
    // case alone.
    m.Rows() = model->Rows();
    if (c.fault_row) script.AnswerMsgBox(forms::vbOK);
    int32_t fault = 0;
    if (c.fault_row == 0) {
      // Passing cases stop at Check. Save applies a further test on names without outer blanks and
      // would refuse the " Arch" row.
      EXPECT_FALSE(m.Check().has_value());
      continue;
    }
    EXPECT_EQ(m.Save(fault), BulkChannels::Outcome::Refused);
    EXPECT_EQ(fault, c.fault_row);
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(script.asked()[0].text, c.message);
    EXPECT_TRUE(BytesOf(f()) == before);
    EXPECT_TRUE(host.undo_stack.empty());
  }
}

// A swap is the hard case for saving: if rows were written one after another, the first would land
// on a name or address the second still holds, and their events would merge. The test gives each
// channel its own colour, type, settings and sample list so that any mix-up shows.
TEST_F(BulkChannelsTest, SwappedAddressesAndNamesKeepEachChannelsData) {
  struct Case {
    const char* what;
    bool swap_names;
    bool swap_addresses;
  } cases[] = {{"addresses", false, true}, {"names", true, false}, {"both", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.file = std::make_shared<VelkinData3::File>();
    host.undo_stack.clear();
    const int32_t a = AddChannel(f(), "Alpha", 1, 1, 1, 5, {-1, 100}, true);
    const int32_t b = AddChannel(f(), "Beta", 2, 0xF0, 16, 7, {-1, 200, 300});
    AddChannel(f(), "Gamma", 3, 1, 1, 6, {-1, 400});
    ch().SetColor(a, 0xFF);
    ch().SetColor(b, 0xFF0000);
    ch().SetSetting(a, 5, 55);
    ch().SetSetting(b, 250, 66);
    Load();
    if (c.swap_names) std::swap(Row(1).Name, Row(2).Name);
    if (c.swap_addresses) {
      std::swap(Row(1).Network, Row(2).Network);
      std::swap(Row(1).Device, Row(2).Device);
      std::swap(Row(1).Channel, Row(2).Channel);
    }
    int32_t fault = 0;
    ASSERT_EQ(model->Save(fault), BulkChannels::Outcome::Saved);
    ASSERT_EQ(ch().GetBounds(), 3);
    // Row order stays; each row carries its own colour, type, settings and events.
    EXPECT_EQ(ch().Name(1), c.swap_names ? "Beta" : "Alpha");
    EXPECT_EQ(ch().Name(2), c.swap_names ? "Alpha" : "Beta");
    EXPECT_EQ(ch().Name(3), "Gamma");
    EXPECT_EQ(ch().Color(1), 0xFF);
    EXPECT_EQ(ch().DeviceType(2), 7);
    EXPECT_EQ(ch().Setting(1, 5), 55);
    EXPECT_EQ(ch().Setting(2, 250), 66);
    // The row's current address is read back first, and the events are then looked up there. With
    // swapped addresses Alpha's samples {-1, 100} must be found at 2/F0/16.
    const Address first{ch().Network(1), ch().Device(1), ch().Channel(1)};
    const Address second{ch().Network(2), ch().Device(2), ch().Channel(2)};
    EXPECT_EQ(first, (c.swap_addresses ? Address{2, 0xF0, 16} : Address{1, 1, 1}));
    EXPECT_EQ(SamplesAt(f(), first.network, first.device, first.channel),
              (std::vector<int32_t>{-1, 100}));
    EXPECT_EQ(SamplesAt(f(), second.network, second.device, second.channel),
              (std::vector<int32_t>{-1, 200, 300}));
    EXPECT_EQ(SamplesAt(f(), 3, 1, 1), (std::vector<int32_t>{-1, 400}));
    EXPECT_EQ(f().DrawObjects()->FindBegin(first.network, first.device, first.channel), 0);
    // Events count from 0, so an upper bound of 6 means seven events: two for Alpha, three for
    // Beta and two for Gamma.
    EXPECT_EQ(f().Events()->GetBounds(), 6);  // nothing parked, nothing lost
    EXPECT_EQ(state.EditCounter, 1);
    EXPECT_EQ(host.fixes, 1);
    EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
    // State and host are shared by all three cases, so the counters go back to 0 for the next save
    // to be counted alone.
    state.EditCounter = 0;
    host.fixes = 0;
  }
}

// In a ring of three names no row can be renamed first without meeting a name still in use. Events
// follow the row's address and not its name, so sample 10 moves with row 1 from 1/1/1 to 1/1/4,
// although that row is now called "B".
TEST_F(BulkChannelsTest, NamesRotatingThroughThreeChannelsAllSurvive) {
  AddChannel(f(), "A", 1, 1, 1, 5, {10});
  AddChannel(f(), "B", 1, 1, 2, 5, {20});
  AddChannel(f(), "C", 1, 1, 3, 5, {30});
  Load();
  Row(1).Name = PaddedName("B");
  Row(2).Name = PaddedName("C");
  Row(3).Name = PaddedName("A");
  Row(1).Channel = 4;  // and one address moves onto a free one
  int32_t fault = 0;
  ASSERT_EQ(model->Save(fault), BulkChannels::Outcome::Saved);
  ASSERT_EQ(ch().GetBounds(), 3);
  EXPECT_EQ(ch().Name(1), "B");
  EXPECT_EQ(ch().Name(2), "C");
  EXPECT_EQ(ch().Name(3), "A");
  EXPECT_EQ(SamplesAt(f(), 1, 1, 4), (std::vector<int32_t>{10}));
  EXPECT_TRUE(SamplesAt(f(), 1, 1, 1).empty());
}

TEST_F(BulkChannelsTest, OneUndoRevertsASaveAndAFailureMidwayRestoresEverything) {
  AddChannel(f(), "A", 1, 1, 1, 5, {10}, true);
  AddChannel(f(), "B", 1, 1, 2, 5, {20});
  AddChannel(f(), "C", 1, 1, 3, 5, {30});
  const DocumentBytes before = BytesOf(f());

  Load();
  Row(1).Channel = 9;
  Row(2).Name = PaddedName("Bee");
  int32_t fault = 0;
  ASSERT_EQ(model->Save(fault), BulkChannels::Outcome::Saved);
  // A save that moves one channel and renames another still leaves a single undo step.
  ASSERT_EQ(host.undo_stack.size(), 1u);
  EXPECT_FALSE(BytesOf(f()) == before);
  host.Undo();
  EXPECT_TRUE(BytesOf(f()) == before);

  // A failure while placing: the reporter undoes to the snapshot, nothing stays parked.
  Load();
  Row(1).Channel = 9;
  // The hook throws at row 2 of 3, which stops the save after placing has begun. The bytes must
  // then equal the first snapshot, and the error mode and AutoRefresh must be back to normal as
  // well.
  model->before_place = [](int32_t row) {
    if (row == 2) throw std::runtime_error("injected");
  };
  EXPECT_EQ(model->Save(fault), BulkChannels::Outcome::Failed);
  EXPECT_TRUE(BytesOf(f()) == before);
  EXPECT_NE(std::find(host.log.begin(), host.log.end(), "Undo"), host.log.end());
  EXPECT_EQ(meh::ErrorMode(), meh::kModeReset);
  EXPECT_TRUE(f().AutoRefresh);
}

TEST_F(BulkChannelsTest, NamesTheDocumentCannotKeepApartAreRefusedBeforeAnyChange) {
  AddChannel(f(), "Arch", 1, 1, 1);
  AddChannel(f(), "Other", 1, 1, 2);
  const DocumentBytes before = BytesOf(f());
  Load();
  Row(2).Name = PaddedName(" Arch");
  // Check accepts " Arch" beside "Arch", but the document strips outer blanks, so both would be
  // stored under one name. Save catches this before its first write and reports row 2.
  EXPECT_FALSE(model->Check().has_value());
  dialogs.AnswerMsgBox(forms::vbOK);
  int32_t fault = 0;
  EXPECT_EQ(model->Save(fault), BulkChannels::Outcome::Refused);
  EXPECT_EQ(fault, 2);
  EXPECT_EQ(dialogs.asked().back().text,
            "The channel name 'Arch' can not be used more than once.\r\nChannel names are kept "
            "without leading and trailing blanks.  Please correct before trying again.");
  EXPECT_TRUE(BytesOf(f()) == before);
}

// Edits touch only the model's copies, so leaving without Save needs no undo: the document bytes
// have never changed.
TEST_F(BulkChannelsTest, CancelLeavesTheDocumentAsItWas) {
  AddChannel(f(), "A", 1, 1, 1, 5, {10});
  const DocumentBytes before = BytesOf(f());
  Load();
  Row(1).Name = PaddedName("Changed");
  Row(1).Network = 7;
  model->Unloaded();
  EXPECT_TRUE(BytesOf(f()) == before);
}

TEST_F(BulkChannelsTest, EventsLeftAtANewAddressGiveWayToTheMovedChannel) {
  AddChannel(f(), "A", 1, 1, 1, 5, {-1, 10});
  // Events of a channel removed earlier, at the address A moves to.
  f().Events()->Add(1, 1, 5, 10, false);
  f().Events()->Add(1, 1, 5, 50, false);
  Load();
  // The move brings samples -1 and 10 to an address that already holds 10 and 50. The merged list
  // has 10 once, and since -1 comes first, the event at 10 is one past FindBegin.
  Row(1).Channel = 5;
  int32_t fault = 0;
  ASSERT_EQ(model->Save(fault), BulkChannels::Outcome::Saved);
  EXPECT_EQ(SamplesAt(f(), 1, 1, 5), (std::vector<int32_t>{-1, 10, 50}));
  const auto& ev = *f().Events();
  EXPECT_EQ(ev.Command(ev.FindBegin(1, 1, 5) + 1), 7);  // A's event won at sample 10
}

}  // namespace
}  // namespace vavoviruv::channels
