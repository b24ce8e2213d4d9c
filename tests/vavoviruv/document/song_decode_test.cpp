// A song's decode as the user meets it: File > Properties says it decodes and lets Cancel, Esc
// and the close box give it up, keeping the sequence as it was; a stop signal gives up any decode
// under way, and the log's line on the unsaved changes stays true of the workspace backup.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <memory>
#include <set>
#include <string>

#include "audio_analysis/cache_path.h"
#include "data_model/file.h"
#include "platform/app/app_paths.h"
#include "platform/base/velkin_error.h"
#include "platform/forms/scripted_dialog_service.h"
#include "platform/process/stop_signal.h"
#include "tests/support/temp_home.h"
#include "tests/vavoviruv/document/main_window_fixture.h"
#include "tests/vavoviruv/document/window_driver.h"
#include "vavoviruv/document/channel_rules.h"
#include "vavoviruv/document/frm_file_properties.h"
#include "vavoviruv/document/frm_main.h"
#include "vavoviruv/document/media_window.h"
#include "vavoviruv/media/mod_audio_cache.h"
#include "vavoviruv/media/viewer.h"

namespace {

namespace fs = std::filesystem;
namespace forms = velkin::forms;
using Clock = std::chrono::steady_clock;
using velkin::test::PumpUntil;
using velkin::test::WhenReady;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A long song's decode: it runs, a half-made file in place, until cancelled. Left alone it ends
// after ten seconds with a second of tone, as a real decode would end and be taken.
class LongDecode final : public modAudioCache::CacheConverter {
 public:
  bool started = false;
  bool cancelled = false;

  void Start(Kind, const fs::path&, const fs::path& target) override {
    started = true;
    target_ = target;
    began_ = Clock::now();
    std::ofstream(target, std::ios::binary) << "RIFF";
  }
  bool Poll(double& done, double& total) override {
    total = 1500.0;
    done = std::chrono::duration<double>(Clock::now() - began_).count();
    if (cancelled) return true;
    if (Clock::now() - began_ < std::chrono::seconds(10)) return false;
    velkin::test::WriteTone(target_, 1.0);
    ended_ = true;
    return true;
  }
  bool Succeeded() override { return ended_; }
  std::string ErrorText() override { return cancelled ? "cancelled" : ""; }
  void Cancel() override { cancelled = true; }

 private:
  fs::path target_;
  Clock::time_point began_;
  bool ended_ = false;
};

std::set<std::string> CacheFolderNames() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(modAudioCache::Cache().CacheFolder())) {
    names.insert(e.path().filename().string());
  }
  return names;
}

class SongDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scoped_ = std::make_unique<forms::ScopedDialogService>(dialogs);
    home = velkin::app::ProgramFolder();
    w = velkin::test::WindowWithUnnamedShow();
    ASSERT_TRUE(w);
    // A show on a two-second song, cached and loaded as an open leaves it, with a change not
    // saved yet.
    song = velkin::test::WriteTone(velkin::test::FreshDir("songs") / "good.wav", 2.0);
    long_song = song.parent_path() / "long.mp3";
    std::ofstream(long_song, std::ios::binary) << "an mp3 not cached before";
    file = std::make_shared<VelkinData3::File>();
    file->Name = (home / "shown.qvs").string();
    file->Version = 1.1;
    file->Title = "Title";
    file->AVFile = song.string();
    file->Length = 88200 * 4;
    for (int32_t c = 1; c <= 2; ++c) {
      file->Channels()->Add(1, 1, c, "Channel " + std::to_string(c), c);
    }
    vavoviruv::document::CheckFixChannels(*file);
    w->SetCurrentFile(file);
    ASSERT_TRUE(w->InitWAV());
    file->Save(file->Name, VelkinData3::FileTypeQVS);
    w->State.EditCounter = file->EditCount;
    file->Channels()->SetName(2, "Unsaved Edit");
    ++w->State.EditCounter;
    edits = w->State.EditCounter;
    length = file->Length;
    samples = w->AudioView()->WAVDataLength();
    ASSERT_GT(samples, 0);
    cached_before = CacheFolderNames();
    auto decode = std::make_unique<LongDecode>();
    converter = decode.get();
    modAudioCache::Cache().SetConverter(std::move(decode));
  }
  void TearDown() override {
    if (w && w->Loaded()) {
      w->State.EditCounter = w->CurrentFile()->EditCount;  // nothing to ask about
      w->Unload();
    }
    w.reset();
    modAudioCache::Cache().SetConverter(nullptr);
    scoped_.reset();
  }

  // The sequence is as it was before the dialog: its song, length, title and unsaved change.
  void ExpectSequenceKept() {
    EXPECT_EQ(w->CurrentFile(), file);
    EXPECT_EQ(file->AVFile, song.string());
    EXPECT_EQ(file->Length, length);
    EXPECT_EQ(file->Title, "Title");
    EXPECT_TRUE(file->Channels()->HasName("Unsaved Edit"));
    EXPECT_EQ(w->AudioView()->WAVDataLength(), samples);
  }
  // The decode was cancelled and left nothing of itself in the cache.
  void ExpectDecodeGivenUp() {
    EXPECT_TRUE(converter->cancelled) << "the decode ran on";
    EXPECT_FALSE(modAudioCache::IsMediaCached(long_song.string()));
    EXPECT_EQ(CacheFolderNames(), cached_before);
  }

  std::shared_ptr<forms::ScriptedDialogService> dialogs =
      std::make_shared<forms::ScriptedDialogService>();
  std::unique_ptr<forms::ScopedDialogService> scoped_;
  fs::path home, song, long_song;
  std::unique_ptr<frmMain> w;
  std::shared_ptr<VelkinData3::File> file;
  int32_t edits = 0, length = 0, samples = 0;
  std::set<std::string> cached_before;
  LongDecode* converter = nullptr;
};

// Cancel, Esc and the close box during the decode were not heard, and the decoded song and its
// length were taken when it ended; Clear meanwhile left the show with no song at all.
TEST_F(SongDecodeTest, CancellingPropertiesDuringTheDecodeKeepsTheSequence) {
  struct Way {
    const char* name;
    void (*cancel)(frmFileProperties&);
  };
  const Way ways[] = {
      {"Cancel", [](frmFileProperties& p) { p.cmdCancel_Click(); }},
      {"Esc", [](frmFileProperties& p) { QTest::keyClick(p.widget(), Qt::Key_Escape); }},
      {"the close box", [](frmFileProperties& p) { p.widget()->close(); }},
      {"Clear, browse, then Cancel",
       [](frmFileProperties& p) {
         p.cmdClrAV_Click();
         p.cmdMediaFile_Click();  // no file dialog is shown: none is answered
         p.cmdCancel_Click();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    converter->started = converter->cancelled = false;
    bool shown_decoding = false, fields_held = false, dialog_stayed = false;
    std::string field_meanwhile;
    WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
      auto& p = *w->PropertiesDialog();
      p.txtTitle->set_Text("Changed");
      dialogs->AnswerFileDialog(long_song.string());
      p.cmdMediaFile_Click();
      WhenReady([&] { return converter->started; }, [&] {
        shown_decoding = p.Decoding() && p.lblDecoding->Visible() &&
                         p.lblDecoding->Caption().find("Cancel") != std::string::npos;
        fields_held = !p.cmdSave->Enabled() && !p.cmdMediaFile->Enabled() &&
                      !p.cmdClrAV->Enabled() && !p.txtTitle->Enabled() && p.cmdCancel->Enabled();
        way.cancel(p);
        field_meanwhile = p.txtMediaFile->Text();
        dialog_stayed = p.Visible();
      });
      p.cmdSave_Click();
    });
    w->mnuProperties_Click();

    EXPECT_TRUE(shown_decoding) << "the dialog did not say it decodes";
    EXPECT_TRUE(fields_held) << "controls that change the song stayed live";
    EXPECT_EQ(field_meanwhile, long_song.string());
    EXPECT_TRUE(dialog_stayed) << "the dialog went before the decode had stopped";
    EXPECT_EQ(w->PropertiesDialog(), nullptr);
    ExpectDecodeGivenUp();
    ExpectSequenceKept();
    EXPECT_EQ(w->State.EditCounter, edits);
    for (const auto& a : dialogs->asked()) EXPECT_NE(a.kind, "MsgBox") << a.text;
    EXPECT_EQ(dialogs->UnusedAnswers(), 0u);
  }
  // Save keeps the song and length the sequence kept.
  dialogs->AnswerMsgBox(forms::vbOK);  // "File Saved: ..."
  w->mnuSave_Click();
  VelkinData3::File saved;
  saved.Load(file->Name, VelkinData3::FileTypeQVS);
  EXPECT_EQ(saved.AVFile, song.string());
  EXPECT_EQ(saved.Length, length);
  EXPECT_TRUE(saved.Channels()->HasName("Unsaved Edit"));
}

// A stop signal during a decode: the decode ran on, the process with it, for as long as the
// song took; during an open the log said the backup was left as it was, and the load wrote it
// afterwards.
enum class During { kProperties, kOpen, kBackupRestore };
struct SignalCase {
  const char* name;
  During during;
  const char* told;       // the log's line on the unsaved changes
  const char* in_backup;  // the name the backup's second channel has
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalDuringADecode : public SongDecodeTest,
                            public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalDuringADecode, GivesItUpAndTheLogTellsWhatTheBackupHolds) {
  const SignalCase& c = GetParam();
  fs::remove(home / "velkin.log");
  fs::remove(home / "workspace.bak");
  // What is opened names the song not cached yet.
  VelkinData3::File other;
  other.Version = 1.1;
  other.Length = length;
  other.AVFile = long_song.string();
  other.Channels()->Add(1, 1, 1, "Channel 1", 1);
  other.Channels()->Add(1, 1, 2, c.during == During::kBackupRestore ? "Restored" : "Channel 2", 2);
  if (c.during == During::kBackupRestore) {
    other.Save((home / "workspace.bak").string(), VelkinData3::FileTypeBAK);
  } else {
    other.Save((home / "uncached.qvs").string(), VelkinData3::FileTypeQVS);
  }

  const auto stop = frmMain::InstallStopSignal([this] { return w.get(); });
  QEventLoop program;
  w->Unloaded.Connect([&] { program.exit(0); });
  QTimer give_up;  // a decode that is never given up must fail the test, not hang it
  give_up.setSingleShot(true);
  QObject::connect(&give_up, &QTimer::timeout, [&] { program.exit(1); });
  give_up.start(60000);
  WhenReady([&] { return converter->started; }, [] { raise(SIGTERM); });
  QTimer::singleShot(0, [&] {
    switch (c.during) {
      case During::kProperties:
        WhenReady([&] { return w->PropertiesDialog() && w->PropertiesDialog()->Visible(); }, [&] {
          auto& p = *w->PropertiesDialog();
          dialogs->AnswerFileDialog(long_song.string());
          p.cmdMediaFile_Click();
          p.cmdSave_Click();
        });
        w->mnuProperties_Click();
        break;
      case During::kOpen:
        w->LoadFile((home / "uncached.qvs").string(), false, VelkinData3::FileTypeQVS);
        break;
      case During::kBackupRestore:
        w->LoadFile((home / "workspace.bak").string(), true, VelkinData3::FileTypeBAK);
        break;
    }
  });
  EXPECT_EQ(program.exec(), 0) << "the window never unloaded";
  give_up.stop();

  EXPECT_FALSE(w->Loaded());
  ExpectDecodeGivenUp();
  const std::string log = ReadAll(home / "velkin.log");
  EXPECT_NE(log.find("Stop signal (SIGTERM)"), std::string::npos) << log;
  EXPECT_NE(log.find(std::string("Stop signal: ") + c.told), std::string::npos) << log;
  // No box about the song: giving its decode up is no fault of it.
  EXPECT_EQ(log.find("not asked: The audio/video file"), std::string::npos) << log;
  if (c.during == During::kProperties) ExpectSequenceKept();
  ASSERT_TRUE(fs::exists(home / "workspace.bak"));
  VelkinData3::File backup;
  backup.Load((home / "workspace.bak").string(), VelkinData3::FileTypeBAK);
  EXPECT_EQ(backup.Channels()->Name(2), c.in_backup);
}

INSTANTIATE_TEST_SUITE_P(
    Decodes, SignalDuringADecode,
    ::testing::Values(
        SignalCase{"FileProperties", During::kProperties,
                   "the unsaved changes are kept in the workspace backup", "Unsaved Edit"},
        SignalCase{"Open", During::kOpen, "nothing was unsaved", "Channel 2"},
        SignalCase{"BackupRestore", During::kBackupRestore,
                   "the unsaved changes are kept in the workspace backup", "Restored"}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// The song's analysis and drawing, after its decode, ran on for half a minute after a stop
// signal (they pump no messages, so the signal was not even seen until they ended), and the
// program with them.
TEST_F(SongDecodeTest, AStopSignalDuringTheSongsLoadGivesItUp) {
  const struct {
    const char* step;  // the status the signal comes at
    const char* next;  // a later step the load must not reach
    bool analysed;     // the analysis had written its cache file by then
  } steps[] = {{"Spectral Analysis", "Writing Audio Cache Files", false},
               {"Backbuffering Spectrogram", "Caching Backbuffer", true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    modAudioCache::Cache().SetConverter(nullptr);
    const fs::path other =
        velkin::test::WriteTone(velkin::test::FreshDir("other") / "other.wav", 30.0);
    auto stop = frmMain::InstallStopSignal([this] { return w.get(); });
    bool raised = false, went_on = false;
    const auto watch = w->lblSubStatus->Change.Connect([&] {
      const std::string status = w->lblSubStatus->Caption();
      went_on = went_on || (raised && status == step.next);
      if (raised || status.rfind(step.step, 0) != 0) return;
      raised = true;
      raise(SIGTERM);
    });
    file->AVFile = other.string();
    EXPECT_FALSE(w->InitWAV(true));
    w->lblSubStatus->Change.Disconnect(watch);
    ASSERT_TRUE(raised) << "the step never came";
    EXPECT_FALSE(went_on) << "the load went on to " << step.next;
    const std::string wav = modAudioCache::FindCacheRecord(other.string()).CacheFileName;
    EXPECT_EQ(fs::exists(VelkinAudio3::CachePathFor(modAudioCache::Cache().CacheFolder() / wav)),
              step.analysed);
    EXPECT_EQ(file->Length, length) << "a length taken from a load given up";
    EXPECT_EQ(w->AudioView()->WaveformUbound(), 0) << "a song given up is shown";
    EXPECT_TRUE(PumpUntil([&] { return !w->Loaded(); }, 30)) << "the window never unloaded";
    for (const auto& a : dialogs->asked()) EXPECT_NE(a.kind, "MsgBox") << a.text;
    stop.reset();  // the next window must not see this signal
    TearDown();
    SetUp();
  }
}

// Once the end on a signal has said the backup was left as it was (a file operation outlasted
// the grace), the operation's own backup at its end wrote it all the same.
TEST_F(SongDecodeTest, NoBackupIsWrittenAfterTheLogSaysItWasLeftAsItWas) {
  fs::remove(home / "velkin.log");
  fs::remove(home / "workspace.bak");
  w->State.FileBusy = true;  // an open whose analysis runs on past the grace
  w->EndOnSignal(SIGTERM);
  ASSERT_TRUE(PumpUntil([&] { return !w->Loaded(); }, 30));
  const std::string log = ReadAll(home / "velkin.log");
  EXPECT_NE(log.find("a file operation was under way, and the workspace backup was left as it "
                     "was"),
            std::string::npos)
      << log;
  w->State.FileBusy = false;
  EXPECT_FALSE(w->BackupWorkspace()) << "the operation's end";
  EXPECT_FALSE(fs::exists(home / "workspace.bak"));
}

// Each box names the file once and says in plain words why it cannot be used; the raw reason
// ("Invalid argument", the converter's text with the path in it again) stays in the log.
TEST(SongProblem, SaysInPlainWordsWhyASongCannotBeUsed) {
  const fs::path dir = velkin::test::FreshDir("problems");
  const fs::path text = dir / "text.mp3";
  std::ofstream(text) << "this is no song!\r\n";
  const fs::path locked = dir / "locked.mp3";
  std::ofstream(locked) << "ID3";
  fs::permissions(locked, fs::perms::none);
  const bool root_reads_all = std::ifstream(locked).good();
  const struct Case {
    std::string media;
    int32_t error;
    const char* words;
  } cases[] = {
      {(dir / "gone.mp3").string(), velkin::err::kFileNotFound, "it does not exist"},
      {"", 0, "it does not exist"},
      {dir.string(), 0, "it is a folder, not a file"},
      {text.string(), velkin::err::kBadFileFormat, "it is not a song or video Velkin can read"},
      {text.string(), 0, "it is not a song or video Velkin can read"},
      {text.string(), velkin::err::kInvalidCall,
       "another song is still being decoded; try again when it is done"},
      {text.string(), velkin::err::kPathFileAccess,
       "its decoded copy could not be stored in the media cache (velkin.log says why)"},
      {locked.string(), velkin::err::kBadFileFormat, "it cannot be read (permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media + " / " + std::to_string(c.error));
    if (c.media == locked.string() && root_reads_all) continue;  // root reads any file
    EXPECT_EQ(vavoviruv::document::SongProblem(c.media, c.error), c.words);
  }

  vavoviruv::document::SongLoad load;
  load.failure = "Cannot convert " + text.string() + ": Invalid argument";
  load.error = velkin::err::kBadFileFormat;
  EXPECT_EQ(vavoviruv::document::SongRefusedNotice(text.string(), load, "/songs/kept.wav"),
            "The media file " + text.string() +
                " cannot be used: it is not a song or video Velkin can read.  The sequence "
                "keeps its media file /songs/kept.wav.");
  EXPECT_EQ(vavoviruv::document::SongNotUsedNotice(text.string(), load),
            "The audio/video file " + text.string() +
                " cannot be used: it is not a song or video Velkin can read.  Your sequence "
                "plays without it until you select a file under File/Properties.");
}

}  // namespace
