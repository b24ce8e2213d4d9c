// The channel check, channel moves by dragging, delete, erase and add on the channel bar.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/channels/frm_channel_options.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
namespace doc = vavoviruv::document;
using velkin::test::PumpUntil;

struct Event {
  int32_t sample, command, start, end;
  bool operator==(const Event&) const = default;
};

std::vector<Event> EventsOf(const VelkinData3::File& f, int32_t channel) {
  const auto& ch = *f.Channels();
  const auto& ev = *f.Events();
  std::vector<Event> out;
  for (int32_t i = 0; i <= ev.GetBounds(); ++i) {
    if (ev.Network(i) == ch.Network(channel) && ev.Device(i) == ch.Device(channel) &&
        ev.Channel(i) == ch.Channel(channel)) {
      out.push_back({ev.SampleNumber(i), ev.Command(i), ev.StartIntensity(i), ev.EndIntensity(i)});
    }
  }
  return out;
}

std::vector<int32_t> SnapPoints(const VelkinData3::File& f) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i <= f.Timeline()->GetBounds(); ++i) out.push_back(f.Timeline()->SampleNumber(i));
  return out;
}

TEST(CheckFixChannelsTest, EveryChannelRunsFromMinusOneToTheLastSnapPoint) {
  struct Case {
    const char* name;
    std::vector<int32_t> snaps;          // before the check; the length is 5000
    std::vector<Event> events;           // of the one channel, before
    std::vector<Event> expected;         // after
    std::vector<int32_t> expected_snaps;
  } cases[] = {
      {"no events, empty timeline",
       {},
       {},
       {{-1, 33, 240, 240}, {5000, 33, 240, 240}},
       {0, 5000}},
      {"no events", {0, 3000}, {}, {{-1, 33, 240, 240}, {5000, 33, 240, 240}}, {0, 3000, 5000}},
      {"already whole, any command",
       {0, 3000, 5000},
       {{-1, 5, 1, 2}, {5000, 7, 3, 4}},
       {{-1, 5, 1, 2}, {5000, 7, 3, 4}},
       {0, 3000, 5000}},
      {"missing end keeps its start",
       {0, 3000, 5000},
       {{-1, 5, 1, 2}, {100, 7, 3, 4}},
       {{-1, 5, 1, 2}, {100, 7, 3, 4}, {5000, 33, 240, 240}},
       {0, 3000, 5000}},
      // A song longer than the show: the channel closes at the song's end, its own closing
      // event stays.
      {"ends on the last snap point before the length",
       {0, 3000},
       {{-1, 33, 240, 240}, {100, 33, 1, 1}, {3000, 33, 240, 240}},
       {{-1, 33, 240, 240}, {100, 33, 1, 1}, {3000, 33, 240, 240}, {5000, 33, 240, 240}},
       {0, 3000, 5000}},
      // A song shorter than the show: the show's end stays the last snap point.
      {"length before the last snap point",
       {0, 7000},
       {{-1, 33, 240, 240}, {7000, 33, 240, 240}},
       {{-1, 33, 240, 240}, {7000, 33, 240, 240}},
       {0, 5000, 7000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelkinData3::File f;
    f.Length = 5000;
    f.Channels()->Add(1, 1, 1, "One", 1);
    for (int32_t s : c.snaps) f.Timeline()->Add(s);
    for (const Event& e : c.events) {
      const int32_t i = f.Events()->Add(1, 1, 1, e.sample, false);
      f.Events()->SetCommand(i, e.command);
      f.Events()->SetStartIntensity(i, e.start);
      f.Events()->SetEndIntensity(i, e.end);
    }
    doc::CheckFixChannels(f);
    EXPECT_EQ(EventsOf(f, 1), c.expected);
    EXPECT_EQ(SnapPoints(f), c.expected_snaps);
    EXPECT_TRUE(f.AutoRefresh);
    // What the next open of the saved sequence does: nothing more.
    doc::CheckFixChannels(f);
    EXPECT_EQ(EventsOf(f, 1), c.expected);
    EXPECT_EQ(SnapPoints(f), c.expected_snaps);
  }
}

TEST(ChannelDragTest, SixChannels) {
  struct Case {
    int32_t source, dropped_on;
    std::vector<std::string> order;
  } cases[] = {
      {5, 2, {"1", "5", "2", "3", "4", "6"}},
      {2, 5, {"1", "3", "4", "5", "2", "6"}},
      {2, 6, {"1", "2", "3", "4", "5", "6"}},  // down onto the last row moves nothing
      {3, 9, {"1", "2", "3", "4", "5", "6"}},  // below it neither
      {6, 1, {"6", "1", "2", "3", "4", "5"}},
  };
  for (const Case& c : cases) {
    VelkinData3::File f;
    for (int32_t i = 1; i <= 6; ++i) f.Channels()->Add(1, 1, i, std::to_string(i), i);
    doc::MoveChannel(f, c.source, doc::DragDestination(c.source, c.dropped_on));
    std::vector<std::string> order;
    for (int32_t i = 1; i <= 6; ++i) order.push_back(f.Channels()->Name(i));
    EXPECT_EQ(order, c.order) << c.source << " onto " << c.dropped_on;
  }
}

// Only a new-channel name at an unassigned -1/0/n address is the channel being added; a
// "New Channel" a file brought at a real address is an ordinary channel.
TEST(NewChannelTest, PendingIsANewChannelNameAtAnUnassignedAddress) {
  struct Row {
    int32_t network, device, channel;
    const char* name;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int32_t pending;
  } cases[] = {
      {"none", {{1, 1, 1, "Arch"}}, -1},
      {"unnamed at -1/0/0", {{1, 1, 1, "Arch"}, {-1, 0, 0, "New Channel"}}, 2},
      {"imported at a real address", {{1, 1, 5, "New Channel"}, {1, 1, 6, "New Channel 2"}}, -1},
      {"numbered at -1/0/1", {{1, 1, 5, "New Channel"}, {-1, 0, 1, "New Channel 2"}}, 2},
      {"named by the user", {{-1, 0, 0, "Spare"}}, -1},
      {"only like the name", {{-1, 0, 0, "New Channel Tree"}, {-1, 0, 1, "New Channel2"}}, -1},
      {"unassigned network only", {{-1, 2, 0, "New Channel"}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VelkinData3::File f;
    for (const Row& r : c.rows) {
      ASSERT_GE(f.Channels()->Add(r.network, r.device, r.channel, r.name,
                                  f.Channels()->GetBounds() + 1),
                0);
    }
    EXPECT_EQ(doc::PendingNewChannel(f), c.pending);
  }
}

// With "New Channel" taken by a real channel, the added one takes the next free number, and is
// the pending one from then on.
TEST(NewChannelTest, ATakenNameGivesTheNextNumber) {
  VelkinData3::File f;
  f.Length = 10000;
  f.Channels()->Add(1, 1, 5, "New Channel", 1);
  f.Channels()->Add(1, 1, 6, "New Channel 2", 2);
  const int32_t added = doc::AddNewChannel(f, 3);
  ASSERT_EQ(added, 3);
  EXPECT_EQ(f.Channels()->Name(3), "New Channel 3");
  EXPECT_EQ(f.Channels()->Network(3), -1);
  EXPECT_EQ(f.Channels()->Channel(3), 0);
  EXPECT_EQ(EventsOf(f, 3), (std::vector<Event>{{-1, 33, 240, 240}, {10000, 33, 240, 240}}));
  EXPECT_EQ(doc::PendingNewChannel(f), 3);
}

class ChannelBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogs = std::make_shared<forms::ScriptedDialogService>();
    scoped = std::make_unique<forms::ScopedDialogService>(dialogs);
    w = velkin::test::ShownMainWindow();
    auto f = std::make_shared<VelkinData3::File>();
    f->Length = 10000;
    for (int32_t i = 1; i <= 6; ++i) f->Channels()->Add(1, 1, i, "Ch" + std::to_string(i), i);
    doc::CheckFixChannels(*f);
    w->SetCurrentFile(f);
    w->State.EditCounter = 0;
    w->State.ChannelsShown = 6;
    w->State.FirstChannel = 1;
  }
  void TearDown() override {
    w.reset();
    scoped.reset();
  }
  // The middle of a row of the bar, in twips.
  float RowY(int32_t row) const {
    return static_cast<float>((row - 0.5) * w->EDITOR_CHANNELBUTTONS->Height() / 6.0);
  }
  std::shared_ptr<forms::ScriptedDialogService> dialogs;
  std::unique_ptr<forms::ScopedDialogService> scoped;
  std::unique_ptr<frmMain> w;
};

TEST_F(ChannelBarTest, DraggingAChannelMovesItAndCountsAsAnEdit) {
  w->EDITOR_CHANNELBUTTONS_MouseDown(forms::vbLeftButton, 0, 10, RowY(5));
  EXPECT_TRUE(w->State.ChannelDragActive);
  w->EDITOR_CHANNELBUTTONS_MouseMove(forms::vbLeftButton, 0, 10, RowY(2));
  EXPECT_EQ(w->State.ChannelDragTarget, 2);
  w->EDITOR_CHANNELBUTTONS_MouseUp(forms::vbLeftButton, 0, 10, RowY(2));
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(2), "Ch5");
  EXPECT_EQ(w->State.EditCounter, 1);
  EXPECT_FALSE(w->State.ChannelDragActive);
  EXPECT_EQ(w->State.ChannelDragTarget, 0);
  EXPECT_TRUE(w->State.InputEnabled);
}

TEST_F(ChannelBarTest, DeleteAsksUnlessToldNotToAndCountsAsAnEdit) {
  dialogs->AnswerMsgBox(forms::vbNo);
  w->DeleteChannel(2, true);
  EXPECT_EQ(dialogs->asked().back().title, "Confirm Delete");
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 6);
  EXPECT_EQ(w->State.EditCounter, 0);

  dialogs->AnswerMsgBox(forms::vbYes);
  w->DeleteChannel(2, true);
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 5);
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(2), "Ch3");
  EXPECT_EQ(w->State.EditCounter, 1);
  // The deleted channel's events went with it.
  EXPECT_EQ(w->CurrentFile()->Events()->FindBegin(1, 1, 2), -1);

  const size_t asked = dialogs->asked().size();
  w->DeleteChannel(1, false);
  EXPECT_EQ(dialogs->asked().size(), asked);
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 4);
  EXPECT_EQ(w->State.EditCounter, 2);
  w->DeleteChannel(9, false);  // past the end: nothing
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 4);
}

// Without a snapshot of its own, Undo after a delete went back to before the previous edit:
// the channel came back and that edit (here an erase) was silently lost.
TEST_F(ChannelBarTest, UndoAfterADeleteBringsBackOnlyTheChannel) {
  auto& events = *w->CurrentFile()->Events();
  for (int32_t s : {100, 200}) events.SetCommand(events.Add(1, 1, 3, s, false), 34);
  w->State.ContextChannel = 3;
  dialogs->AnswerMsgBox(forms::vbYes);
  w->mnuEraseChannel_Click();
  const std::vector<Event> erased = EventsOf(*w->CurrentFile(), 3);

  dialogs->AnswerMsgBox(forms::vbYes);
  w->DeleteChannel(2, true);
  ASSERT_EQ(w->CurrentFile()->Channels()->GetBounds(), 5);
  w->Undo();
  ASSERT_EQ(w->CurrentFile()->Channels()->GetBounds(), 6);
  EXPECT_EQ(w->CurrentFile()->Channels()->Name(2), "Ch2");
  EXPECT_EQ(EventsOf(*w->CurrentFile(), 3), erased);
}

TEST_F(ChannelBarTest, EraseKeepsTheTwoDefaultEvents) {
  auto& events = *w->CurrentFile()->Events();
  for (int32_t s : {100, 200, 300}) events.SetCommand(events.Add(1, 1, 3, s, false), 34);
  w->State.ContextChannel = 3;
  dialogs->AnswerMsgBox(forms::vbYes);
  w->mnuEraseChannel_Click();
  const std::vector<Event> expected = {{-1, 33, 240, 240}, {10000, 33, 240, 240}};
  EXPECT_EQ(EventsOf(*w->CurrentFile(), 3), expected);
  EXPECT_EQ(w->State.EditCounter, 1);

  // Below the last channel: the question, then nothing.
  w->State.ContextChannel = 7;
  dialogs->AnswerMsgBox(forms::vbYes);
  w->mnuEraseChannel_Click();
  EXPECT_EQ(w->State.EditCounter, 1);
}

TEST_F(ChannelBarTest, RightClickBelowTheLastChannelAppendsANewChannel) {
  int popups = 0;
  w->popup_menu = [&](forms::MenuItem&) { ++popups; };
  w->State.ChannelsShown = 10;  // rows to spare below the six channels
  w->EDITOR_CHANNELBUTTONS_MouseUp(forms::vbRightButton, 0, 10,
                                   static_cast<float>(w->EDITOR_CHANNELBUTTONS->Height() - 1));
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(w->State.ContextChannel, 7);
  w->mnuNewChannel_Click();
  auto& channels = *w->CurrentFile()->Channels();
  ASSERT_EQ(channels.GetBounds(), 7);
  EXPECT_EQ(channels.Name(7), "New Channel");
  EXPECT_EQ(channels.Color(7), 0xFFFFFF);
  EXPECT_EQ(w->State.ChannelOptionsIndex, 7);
  const std::vector<Event> expected = {{-1, 33, 240, 240}, {10000, 33, 240, 240}};
  EXPECT_EQ(EventsOf(*w->CurrentFile(), 7), expected);
}

// Add New Channel never ends in nothing: a "New Channel" left unnamed by a closed dialog opens
// again (no snapshot, so Redo keeps its level), and a channel kept at the unassigned address
// under another name moves the new one to the next free address.
TEST_F(ChannelBarTest, AddNewChannelAlwaysLeadsToAChannelToName) {
  auto& channels = *w->CurrentFile()->Channels();
  w->State.ContextChannel = 7;
  w->mnuNewChannel_Click();
  ASSERT_NE(w->ChannelOptionsDialog(), nullptr);
  w->ChannelOptionsDialog()->Unload();
  ASSERT_EQ(channels.Name(7), "New Channel");
  // An edit taken back leaves a Redo level.
  w->SaveUndo(true);
  channels.SetName(1, "Porch");
  w->EditUndo();
  ASSERT_TRUE(w->mnuRedo->Enabled());

  w->State.ContextChannel = 2;
  w->mnuNewChannel_Click();
  EXPECT_EQ(channels.GetBounds(), 7);
  ASSERT_NE(w->ChannelOptionsDialog(), nullptr);
  EXPECT_TRUE(w->ChannelOptionsDialog()->Visible());
  EXPECT_EQ(w->ChannelOptionsDialog()->presenter().ChannelIndex(), 7);
  EXPECT_TRUE(w->mnuRedo->Enabled());
  EXPECT_TRUE(w->CurrentFile()->AutoRefresh);
  EXPECT_TRUE(w->Timer1.Enabled());

  // Named "Spare" but still at -1/0/0.
  w->ChannelOptionsDialog()->Unload();
  channels.SetName(7, "Spare");
  w->mnuNewChannel_Click();
  ASSERT_EQ(channels.GetBounds(), 8);
  EXPECT_EQ(channels.Name(2), "New Channel");
  EXPECT_EQ(channels.Network(2), -1);
  EXPECT_EQ(channels.Channel(2), 1);
  EXPECT_EQ(EventsOf(*w->CurrentFile(), 2).size(), 2u);
  ASSERT_NE(w->ChannelOptionsDialog(), nullptr);
  EXPECT_EQ(w->State.ChannelOptionsIndex, 2);
  w->ChannelOptionsDialog()->Unload();
  w->EditUndo();
  EXPECT_EQ(w->CurrentFile()->Channels()->GetBounds(), 7);
}

// A sequence that brought a channel named "New Channel" at a real address: Add New Channel still
// adds one and opens its options, and opens that one again while it is left unnamed.
TEST_F(ChannelBarTest, AddNewChannelBesideAnImportedNewChannel) {
  auto& channels = *w->CurrentFile()->Channels();
  channels.SetName(3, "New Channel");
  w->State.ContextChannel = 7;
  w->mnuNewChannel_Click();
  ASSERT_EQ(channels.GetBounds(), 7);
  EXPECT_EQ(channels.Name(3), "New Channel");
  EXPECT_EQ(channels.Name(7), "New Channel 2");
  EXPECT_EQ(channels.Network(7), -1);
  ASSERT_NE(w->ChannelOptionsDialog(), nullptr);
  EXPECT_EQ(w->ChannelOptionsDialog()->presenter().ChannelIndex(), 7);
  w->ChannelOptionsDialog()->Unload();

  w->State.ContextChannel = 2;
  w->mnuNewChannel_Click();
  EXPECT_EQ(channels.GetBounds(), 7);
  ASSERT_NE(w->ChannelOptionsDialog(), nullptr);
  EXPECT_EQ(w->ChannelOptionsDialog()->presenter().ChannelIndex(), 7);
  w->ChannelOptionsDialog()->Unload();
}

TEST_F(ChannelBarTest, CheckKeepsTheStatusCaption) {
  w->lblSubStatus->set_Caption("Validating Default Events");
  w->CheckFixChannels();
  EXPECT_EQ(w->lblSubStatus->Caption(), "Validating Default Events");
}

}  // namespace
