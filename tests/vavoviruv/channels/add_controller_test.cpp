// The add-controller rules and window: free devices, the created channels, undo.

#include <gtest/gtest.h>

#include "tests/vavoviruv/channels/channel_fakes.h"
#include "vavoviruv/channels/add_controller.h"
#include "vavoviruv/channels/frm_add_controller.h"

namespace vavoviruv::channels {
namespace {

using namespace testing;

// Exercises adding a controller from the free-device rule up to the window. FreeDevices treats a
// device as taken once one channel on that network uses it, CreateController adds the channels of
// a chosen device at the row held in ChannelOptionsIndex, and frmAddController fills its lists
// from the free devices and creates on a click. Channel rows count from 1, and names are built as
// network/device/channel with the device in hex, so device 26 on network 2 gives "2/1A/1".
TEST(AddControllerTest, FreeDevicesSkipEveryDeviceWithAnyChannelInUse) {
  VelkinData3::File f;
  AddChannel(f, "A", 1, 1, 1);
  AddChannel(f, "B", 1, 3, 9);
  AddChannel(f, "Only sixteen", 1, 7, 16);
  AddChannel(f, "Other network", 2, 2, 1);
  const auto free = FreeDevices(*f.Channels(), 1);
  ASSERT_GE(free.size(), 3u);
  EXPECT_EQ((std::vector<int32_t>(free.begin(), free.begin() + 3)), (std::vector<int32_t>{2, 4, 5}));
  EXPECT_EQ(std::count(free.begin(), free.end(), 7), 0);
  EXPECT_EQ(free.back(), 238);  // 239 and 240 are never offered
  // Devices 1, 3 and 7 drop out of the 238 on network 1, leaving 235. Device 2 stays free because
  // its channel is on network 2.
  EXPECT_EQ(free.size(), 238u - 3);
}

TEST(AddControllerTest, APl8CreatesEightWhiteChannelsAtTheContextRow) {
  EditorState state;
  FakeChannelHost host;
  auto& f = *host.file;
  f.Length = 9000;
  AddChannel(f, "First", 1, 1, 1);
  AddChannel(f, "Second", 1, 1, 2);
  AddChannel(f, "Third", 1, 1, 3);
  const DocumentBytes before = BytesOf(f);
  // Row 2 is where the new block starts: its eight channels take rows 2 to 9, "Second" moves from
  // row 2 to row 10, and the bounds grow from 3 to 11.
  state.ChannelOptionsIndex = 2;
  EXPECT_EQ(CreateController(state, host, 2, 26, 5), 8);
  const auto& ch = *f.Channels();
  ASSERT_EQ(ch.GetBounds(), 11);
  EXPECT_EQ(ch.Name(1), "First");
  for (int32_t k = 1; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const int32_t row = 1 + k;
    EXPECT_EQ(ch.Name(row), "2/1A/" + std::to_string(k));
    EXPECT_EQ(ch.Network(row), 2);
    EXPECT_EQ(ch.Device(row), 26);
    EXPECT_EQ(ch.Channel(row), k);
    EXPECT_EQ(ch.Color(row), 0xFFFFFF);
    EXPECT_EQ(ch.DeviceType(row), 5);
    EXPECT_EQ(SamplesAt(f, 2, 26, k), (std::vector<int32_t>{-1, 0, 9000}));
    const int32_t e = f.Events()->FindBegin(2, 26, k);
    EXPECT_EQ(f.Events()->Command(e), 33);
    // The three events sit at samples -1, 0 and the document length 9000, so e + 2 is the one at
    // the end.
    EXPECT_EQ(f.Events()->EndIntensity(e + 2), 240);
  }
  EXPECT_EQ(ch.Name(10), "Second");
  EXPECT_EQ(state.EditCounter, 1);
  // One undo takes the whole controller away.
  ASSERT_EQ(host.undo_stack.size(), 1u);
  host.Undo();
  EXPECT_TRUE(BytesOf(f) == before);
}

TEST(AddControllerTest, PlacementAndSkippedChannels) {
  struct Case {
    const char* what;
    int32_t context_row;
    int32_t type;
    int32_t first_row, count;
  } cases[] = {{"below the last channel", 0, 9, 3, 8},
               {"on the first row", 1, 1, 1, 16},
               {"one past the last", 3, 5, 3, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorState state;
    FakeChannelHost host;
    AddChannel(*host.file, "A", 1, 1, 1);
    AddChannel(*host.file, "B", 1, 1, 2);
    state.ChannelOptionsIndex = c.context_row;
    EXPECT_EQ(CreateController(state, host, 3, 5, c.type), c.count);
    EXPECT_EQ(host.file->Channels()->Name(c.first_row), "3/5/1");
  }

  // "2/1A/3" exists already (by name, elsewhere): only that channel is skipped.
  EditorState state;
  FakeChannelHost host;
  AddChannel(*host.file, "2/1A/3", 4, 4, 4);
  // The return value counts channels really added, so it is 7 here. Numbering does not close the
  // gap: channel 4 is still named "2/1A/4".
  EXPECT_EQ(CreateController(state, host, 2, 26, 5), 7);
  const auto& ch = *host.file->Channels();
  EXPECT_EQ(ch.Find(2, 26, 3), -1);
  EXPECT_EQ(ch.Name(ch.Find(2, 26, 4)), "2/1A/4");
}

TEST(AddControllerTest, TheWindowListsFreeDevicesAndCreates) {
  EditorState state;
  FakeChannelHost host;
  AddChannel(*host.file, "A", 1, 1, 1);
  state.ChannelOptionsIndex = 2;
  frmAddController form(state, host);
  form.Load();
  EXPECT_EQ(form.Caption(), "Add Controller");
  ASSERT_EQ(form.cboDeviceType.ListCount(), 11);
  EXPECT_EQ(form.cboDeviceType.List(1), "Kestro PL8 (1.13+ firmware)");
  EXPECT_EQ(form.cboDeviceType.ListIndex(), 0);
  EXPECT_EQ(form.cboNetwork.Text(), "1");
  EXPECT_EQ(form.cboDevice.List(0), "2");
  // Device 1 is taken, so the list starts at 2 and index 8 is device 10, shown as "A".
  EXPECT_EQ(form.cboDevice.List(8), "A");
  EXPECT_TRUE(form.cmdCreate.Enabled());
  // Choosing network 2 refills the device list. Nothing is used there, so device 1 is back and
  // index 25 means device 26.
  form.cboNetwork.set_ListIndex(1);
  EXPECT_EQ(form.cboDevice.List(0), "1");
  form.cboDeviceType.set_ListIndex(1);
  form.cboDevice.set_ListIndex(25);  // "1A"
  form.cmdCreate_Click();
  EXPECT_FALSE(form.Loaded());
  EXPECT_EQ(host.file->Channels()->GetBounds(), 9);
  EXPECT_EQ(host.file->Channels()->Name(2), "2/1A/1");
  // A successful create also clears the context row, so a later add does not reuse the old
  // position.
  EXPECT_EQ(state.ChannelOptionsIndex, 0);
}

TEST(AddControllerTest, AFullNetworkLeavesCreateDisabled) {
  EditorState state;
  FakeChannelHost host;
  for (int32_t d = 1; d <= 238; ++d) AddChannel(*host.file, "D" + std::to_string(d), 1, d, 1);
  frmAddController form(state, host);
  form.Load();
  EXPECT_EQ(form.cboDevice.ListCount(), 0);
  EXPECT_FALSE(form.cmdCreate.Enabled());
  // The handler is called directly, past the disabled button, so it has to cope by itself with
  // having no device selected.
  form.cmdCreate_Click();
  EXPECT_EQ(host.file->Channels()->GetBounds(), 238);
  EXPECT_TRUE(host.undo_stack.empty());
  form.Unload();  // the close box: nothing
  EXPECT_TRUE(host.undo_stack.empty());
}

}  // namespace
}  // namespace vavoviruv::channels
