// The leaping-arch dialog: segment rows made and removed at run time, their channels kept.

#include "vavoviruv/shell_forms/frm_arch.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <string>
#include <vector>

namespace vavoviruv {
namespace {

// The dialog is given count_ and channels_ and writes its choices back into them, so the tests
// read results from the fixture, not from the dialog. dialog_ is declared last and so destroyed
// first, while the values and the table it was given still exist.
class ArchTest : public ::testing::Test {
 protected:
  explicit ArchTest(int channels = 12) {
    // Rows are numbered from 1. With the default of 12 the table holds "Arch 1" to "Arch 12"; with
    // 0 the loop never runs and the table stays empty.
    for (int i = 1; i <= channels; ++i) table_.Add(1, 1, i, "Arch " + std::to_string(i), i);
  }
  void Open() {
    dialog_ = std::make_unique<frmArch>(count_, channels_, table_);
    dialog_->Load();
  }
  int32_t count_ = 3;
  std::vector<int32_t> channels_ = {0, 9, 9, 9};  // an earlier opening's choice
  VelkinData3::Channels table_;
  std::unique_ptr<frmArch> dialog_;
};

TEST_F(ArchTest, OpenedAndClosedGivesSixSegmentsOnTheFirstChannel) {
  Open();
  EXPECT_EQ(dialog_->cboArchChannels.ListCount(), 24);
  EXPECT_EQ(dialog_->cboArchChannels.Text(), "6");
  dialog_->cmdDone_Click();
  EXPECT_FALSE(dialog_->Loaded());
  // Loading alone replaces the 3 segments and their 9s from before; Done has only to keep that
  // result.
  EXPECT_EQ(count_, 6);
  EXPECT_EQ(channels_, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1}));
}

// A label too narrow for its caption wraps, and the second line falls outside it ("Number of").
TEST_F(ArchTest, TheSegmentCountCaptionFitsOnOneLine) {
  Open();
  const QWidget* label = dialog_->lblSegments.widget();
  const QFontMetrics metrics(label->font());
  EXPECT_LE(metrics.horizontalAdvance(QString::fromStdString(dialog_->lblSegments.Caption())),
            label->width());
  EXPECT_GE(label->height(), metrics.height());
  EXPECT_LE(label->geometry().right(), dialog_->cboArchChannels.widget()->geometry().left());
}

TEST_F(ArchTest, FewerSegmentsKeepTheRemainingChannels) {
  Open();
  // The list starts at 1, so an index is one less than its segment count.
  dialog_->cboArchChannels.set_ListIndex(9);  // 10 segments
  for (int i = 7; i <= 10; ++i) dialog_->cboArchChannel(i).set_ListIndex(i + 1);  // channels 9..12
  EXPECT_EQ(dialog_->lblChannelNumber(10).Caption(), "10:");
  dialog_->cboArchChannels.set_ListIndex(7);  // 8 segments
  EXPECT_EQ(count_, 8);
  // Element 0 belongs to no segment and stays 0. Rows 7 and 8 had chosen channels 9 and 10, and
  // they survive when rows 9 and 10 go.
  EXPECT_EQ(channels_, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1, 9, 10}));
  EXPECT_FALSE(dialog_->RowExists(9));
  EXPECT_FALSE(dialog_->RowExists(10));
  dialog_->cboArchChannels.set_ListIndex(9);  // rows 9 and 10 anew, on the first channel
  EXPECT_EQ(channels_, (std::vector<int32_t>{0, 1, 1, 1, 1, 1, 1, 9, 10, 1, 1}));
}

TEST_F(ArchTest, TwentyFourRowsFillTwoColumns) {
  Open();
  dialog_->cboArchChannels.set_ListIndex(23);
  auto& rows = dialog_->cboArchChannel;
  auto& labels = dialog_->lblChannelNumber;
  EXPECT_EQ(rows(13).Top(), rows(1).Top()) << "row 13 level with row 1";
  // Rows lie 300 apart, so row 12 is 11 steps, or 3300, below row 1.
  EXPECT_EQ(rows(12).Top(), rows(1).Top() + 11 * 300);
  // Element 0 of each array gives the widths; one label plus one list make the distance between
  // the columns.
  const int32_t shift = labels(0).Width() + rows(0).Width();
  EXPECT_EQ(rows(13).Left(), rows(1).Left() + shift);
  EXPECT_EQ(labels(24).Left(), labels(1).Left() + shift);
  EXPECT_EQ(rows(24).ListCount(), 12);
  EXPECT_EQ(rows(24).ItemData(11), 12);
}

class ArchWithoutChannels : public ArchTest {
 protected:
  ArchWithoutChannels() : ArchTest(0) {}
};

TEST_F(ArchWithoutChannels, SegmentsStayOnNoChannel) {
  Open();
  EXPECT_EQ(count_, 6);
  EXPECT_EQ(dialog_->cboArchChannel(1).ListCount(), 0);
  // Seven zeros are the unused element 0 and six segments without a channel.
  EXPECT_EQ(channels_, (std::vector<int32_t>(7, 0)));
}

}  // namespace
}  // namespace vavoviruv
