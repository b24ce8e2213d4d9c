// Opening, on the real main window, a sequence an older save left with one name on several
// channels and its song in a folder named in another script.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/forms/scripted_dialog_service.h"
#include "tests/data_model/document/stored_file.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/frm_main.h"

namespace {

namespace forms = velkin::forms;
namespace fs = std::filesystem;
using velkin::test::PumpUntil;
using velkin::test::WithStoredNames;

// Saves three channels with distinct names and a song path in Cyrillic and accented letters, then
// derives a second file whose stored names are all equal and loads that one into a shown main
// window. The scripted dialog service is in place before the window exists and records each
// question, so both the number and the order of the messages can be checked.
TEST(OpenNamesTest, EveryChannelOpensAndTheRenamesAreToldOnce) {
  const fs::path home = velkin::app::ProgramFolder();
  const fs::path dir = velkin::test::FreshDir("Музыка");
  const fs::path song = velkin::test::WriteTone(dir / "Noël.wav", 1.0);
  VelkinData3::File f;
  f.Version = 1.1;
  f.Length = 88200;
  f.AVFile = song.string();
  for (int32_t c = 1; c <= 3; ++c) f.Channels()->Add(1, 1, c, "Ель " + std::to_string(c), c);
  f.Save((dir / "new.qvs").string(), VelkinData3::FileTypeQVS);
  WithStoredNames(dir / "new.qvs", dir / "older.qvs", {"??? ?", "??? ?", "??? ?"});

  auto dialogs = std::make_shared<forms::ScriptedDialogService>();
  forms::ScopedDialogService scoped(dialogs);
  frmMain::Startup s;
  s.command_line = "-nohook";
  s.program_folder = home;
  auto w = std::make_unique<frmMain>(std::move(s));
  int wizards = 0;
  w->show_wizard = [&](frmMain&) { ++wizards; };
  w->Show();
  ASSERT_TRUE(PumpUntil([&] { return wizards == 1 && !w->State.RedrawBlocked; }));

  // Both answers are queued ahead, because the boxes are asked inside LoadFile and their record is
  // read as soon as it returns.
  dialogs->AnswerMsgBox(forms::vbOK);  // the renames
  dialogs->AnswerMsgBox(forms::vbOK);  // the summary
  w->LoadFile((dir / "older.qvs").string(), false, 0);
  const auto& asked = dialogs->asked();
  // A fatal check, since the lines below index the first two entries.
  ASSERT_EQ(asked.size(), 2u) << "the song is found where the file says: nothing else is asked";
  EXPECT_EQ(asked[0].title, "Channels Renamed");
  EXPECT_EQ(
      asked[0].text.rfind("2 channels of this sequence had the names of earlier channels.", 0), 0u)
      << asked[0].text;
  EXPECT_EQ(asked[1].text.rfind("Opened ", 0), 0u) << asked[1].text;
  EXPECT_NE(asked[1].text.find(" 3 channels."), std::string::npos) << asked[1].text;
  const auto& channels = *w->CurrentFile()->Channels();
  ASSERT_EQ(channels.GetBounds(), 3);
  // Of three equal names the first channel's is not counted as a rename, hence "2 channels" in the
  // message; the suffixes here equal the channels' own indexes, 2 and 3.
  EXPECT_EQ(channels.Name(2), "??? ? (2)");
  EXPECT_EQ(channels.Name(3), "??? ? (3)");
  EXPECT_EQ(w->CurrentFile()->AVFile, song.string());
  EXPECT_TRUE(w->Unload());
}

}  // namespace
