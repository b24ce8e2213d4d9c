/*
 * Runs the folder-to-playlist dialog over a small music tree and checks the folder list, the
 * status line and the file written. Setting a button's value to true works as a click, and its
 * handler has finished when the call returns. Answers to message boxes and file dialogs are
 * therefore queued before the click that asks for them, and asked() shows afterwards what was
 * asked. The name of a written list comes back through the callback into written_, which stays
 * empty when nothing was saved.
 */
#include "vavoviruv/shell_forms/frm_create_playlist.h"

#include <gtest/gtest.h>

#include "tests/vavoviruv/shell_forms/shell_forms_test_support.h"
#include "vavoviruv/shell_forms/playlist_maker.h"

namespace vavoviruv {
namespace {

using shell_forms_test::DialogTest;
using shell_forms_test::ReadAll;
namespace fs = std::filesystem;
using velkin::forms::vbNo;
using velkin::forms::vbOK;
using velkin::forms::vbYes;
using velkin::forms::vbYesNo;

// Folders A and A/B each hold one media file, the second with an upper-case extension. C holds
// only a text file, so it must not appear in a list or a count.
class CreatePlaylist : public ::testing::Test {
 protected:
  CreatePlaylist() : t_("maker") {
    for (const fs::path& f :
         {t_.music / "A" / "x.mp3", t_.music / "A" / "B" / "y.WAV", t_.music / "C" / "notes.txt"}) {
      // Opening a file for writing does not create its folders, so they are made first.
      fs::create_directories(f.parent_path());
      std::ofstream(f) << "x";
    }
    form_ = std::make_unique<frmCreatePlaylist>(
        t_.Host(), [this](const std::string& name) { written_.push_back(name); });
    form_->Show();
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> out;
    for (int32_t i = 0; i < form_->List1.ListCount(); ++i) out.push_back(form_->List1.List(i));
    return out;
  }
  // The expected order puts a folder before the one below it.
  std::vector<std::string> BothFolders() const {
    return {(t_.music / "A").string(), (t_.music / "A" / "B").string()};
  }

  DialogTest t_;
  std::unique_ptr<frmCreatePlaylist> form_;
  std::vector<std::string> written_;
};

TEST_F(CreatePlaylist, OpensInTheMusicFolderReadyForFolders) {
  EXPECT_EQ(form_->Caption(), "Create Playlist From Folders");
  EXPECT_EQ(form_->Dir1.Path(), t_.music.string());
  EXPECT_EQ(form_->lblStatus.Caption(), "Ready for folder selection");
  EXPECT_EQ(form_->List1.ListCount(), 0);
  EXPECT_FALSE(form_->Drive1.Drive().empty());
}

TEST_F(CreatePlaylist, AddingListsEachMediaFolderOnceAndReportsAllFound) {
  form_->cdmAdd.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders());
  EXPECT_EQ(form_->lblStatus.Caption(), "Found 2 folder(s) containing media files.");

  // Again from the same folder, and from a folder below it: nothing new, all still counted.
  form_->cdmAdd.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders());
  EXPECT_EQ(form_->lblStatus.Caption(), "Found 2 folder(s) containing media files.");
  form_->Dir1.set_Path((t_.music / "A" / "B").string());
  form_->cdmAdd.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders());
  // The status counts what this search found, not what the list holds: from A/B that is 1, while
  // two folders stay listed.
  EXPECT_EQ(form_->lblStatus.Caption(), "Found 1 folder(s) containing media files.");

  // A removed folder can be added again.
  form_->cmdRemove.set_Value(true);  // nothing selected: nothing happens
  EXPECT_EQ(Listed().size(), 2u);
  // Index 1 is A/B, so only A remains. Adding again puts A/B back after it, which restores the
  // first order.
  form_->List1.set_ListIndex(1);
  form_->cmdRemove.set_Value(true);
  EXPECT_EQ(Listed(), std::vector<std::string>{(t_.music / "A").string()});
  form_->cdmAdd.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders());
}

TEST_F(CreatePlaylist, ClearAsksOnlyWhenThereIsSomethingToClear) {
  form_->cmdClear.set_Value(true);
  // An empty list is cleared without a question, yet the status still changes.
  EXPECT_TRUE(t_.dialogs->asked().empty());
  EXPECT_EQ(form_->lblStatus.Caption(), "Playlist cleared.");

  form_->cdmAdd.set_Value(true);
  t_.dialogs->AnswerMsgBox(vbNo);
  form_->cmdClear.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders());
  ASSERT_EQ(t_.dialogs->asked().size(), 1u);
  EXPECT_EQ(t_.dialogs->asked()[0].text,
            "This will remove all folders from your playlist.  Are you sure?");
  EXPECT_EQ(t_.dialogs->asked()[0].title, "Clear Playlist");
  EXPECT_EQ(t_.dialogs->asked()[0].buttons, vbYesNo);

  t_.dialogs->AnswerMsgBox(vbYes);
  form_->cmdClear.set_Value(true);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(form_->lblStatus.Caption(), "Playlist cleared.");
  form_->cdmAdd.set_Value(true);
  EXPECT_EQ(Listed(), BothFolders()) << "cleared folders can be added again";
}

TEST_F(CreatePlaylist, GenerateWritesTheListAppendsAsxAndHandsBackTheName) {
  form_->cdmAdd.set_Value(true);
  // Only a lower-case ".asx" counts as the extension, so "Standby.ASX" is written as
  // "Standby.ASX.asx".
  const std::string chosen = (t_.dir / "Standby.ASX").string();
  t_.dialogs->AnswerFileDialog(chosen);
  form_->cmdGenerate.set_Value(true);

  ASSERT_EQ(t_.dialogs->asked().size(), 1u);
  EXPECT_EQ(t_.dialogs->asked()[0].kind, "ShowSave");
  EXPECT_EQ(t_.dialogs->asked()[0].request.file_name, t_.music.string());
  EXPECT_EQ(written_, std::vector<std::string>{chosen + ".asx"});
  EXPECT_EQ(ReadAll(chosen + ".asx"), AsxText({(t_.music / "A" / "x.mp3").string(),
                                               (t_.music / "A" / "B" / "y.WAV").string()}));
  EXPECT_FALSE(form_->Loaded());
}

TEST_F(CreatePlaylist, ACancelledSaveWritesNothingAndCloses) {
  form_->cdmAdd.set_Value(true);
  t_.dialogs->AnswerFileDialog(std::nullopt);
  form_->cmdGenerate.set_Value(true);
  EXPECT_TRUE(written_.empty());
  EXPECT_FALSE(form_->Loaded());
  // Looks through the whole test folder, so a list saved under an unexpected name would be found
  // too.
  for (const auto& e : fs::recursive_directory_iterator(t_.dir)) {
    EXPECT_NE(e.path().extension(), ".asx") << e.path();
  }
}

TEST_F(CreatePlaylist, AFailedSaveIsReportedAndKeepsTheFolders) {
  form_->cdmAdd.set_Value(true);
  // The folder "missing" does not exist, so the write fails after a name was chosen. The second
  // answer is for the message box that reports it.
  t_.dialogs->AnswerFileDialog((t_.dir / "missing" / "list.asx").string());
  t_.dialogs->AnswerMsgBox(vbOK);
  form_->cmdGenerate.set_Value(true);
  EXPECT_TRUE(written_.empty());
  EXPECT_TRUE(form_->Loaded());
  EXPECT_EQ(Listed(), BothFolders());
  ASSERT_EQ(t_.dialogs->asked().size(), 2u);
  EXPECT_EQ(t_.dialogs->asked()[1].kind, "MsgBox");
  // The failed save must not create the folder on the way.
  EXPECT_FALSE(fs::exists(t_.dir / "missing"));
  // A failed save leaves the dialog open, so the test closes it.
  form_->Unload();
}

}  // namespace
}  // namespace vavoviruv
