/*
 * Gets a sequence's media into the cache ahead of playback and removes cached files that no record
 * refers to. CheckSequenceMedia reads the media fields of the sequence file, handles the AVFile
 * copy first and then, for video kinds, the playable video copy. When a source file is missing and
 * prompting is allowed, Relocate asks for it, stores the new path in the sequence file and caches
 * the chosen file. PurgeAVCache works separately, comparing file names in the cache folder with
 * the names it is given.
 */
#include "scheduler/media_check.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <system_error>

#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "data_model/sequence_format.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

namespace velkin::scheduler {
namespace fs = std::filesystem;
using VelkinData3::Recordset;
namespace sf = VelkinData3::modSequenceFile;

namespace {
std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The error_code form makes a path that cannot be examined count as missing instead of throwing.
bool RegularFileExists(const std::string& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

constexpr char kTitle[] = "Quintara";

// Asks for a moved media file; writes the choice into the sequence's field. Empty: cancelled.
std::string Relocate(const std::string& media, const std::string& path, const std::string& title,
                     const std::string& field, Recordset& rs, MediaCacheIndex& cache,
                     forms::DialogService& dialogs) {
  dialogs.MsgBox("The file '" + media + "' for sequence '" + path +
                     "' could not be located... you will now be prompted to browse for it",
                 forms::vbOKOnly, kTitle);
  forms::FileDialogRequest req;
  req.title = title;
  const auto chosen = dialogs.ShowOpen(req);
  if (!chosen || chosen->empty()) {
    dialogs.MsgBox(
        "File Not Found... this sequence will be skipped during playback until this is corrected.",
        forms::vbOKOnly, kTitle);
    return {};
  }
  // The field is set on the first record, and only in memory; the file itself is written at the
  // end.
  rs.MoveFirst();
  try {
    sf::SetText(rs, field, *chosen);
  } catch (const velkin::VelkinError& e) {
    // Too long for the field, say: the sequence stays as it was.
    dialogs.MsgBox(e.description() +
                       ". This sequence will be skipped during playback until this is corrected.",
                   forms::vbOKOnly, kTitle);
    return {};
  }
  // Caching comes before writing: if it throws, the sequence file on disk still has its old path.
  cache.CacheMediaFile(*chosen);
  const auto bytes = VelkinData3::adtg::AdtgWriter::Write(rs);
  app::WriteFileAtomic(path, std::span<const uint8_t>(bytes));
  return *chosen;
}
}  // namespace

// An alternate file takes priority, even over an empty AVFile. Otherwise the text after the last
// dot counts, so "Intro.WMV" gives "wmv"; a name without a dot is returned whole in lower case.
std::string MediaKind(const std::string& av_file, const std::string& alternate) {
  if (!alternate.empty()) return "alternate";
  if (av_file.empty()) return "none";
  const auto dot = av_file.rfind('.');
  return Lower(dot == std::string::npos ? av_file : av_file.substr(dot + 1));
}

bool CheckSequenceMedia(const std::string& path, bool prompt, const fs::path& cache_folder,
                        MediaCacheIndex& cache, forms::DialogService& dialogs,
                        const std::function<void(std::string_view)>& set_sub_status) {
  Recordset rs;
  rs.Open(fs::path(path));
  rs.MoveFirst();
  const std::string av = sf::GetText(rs, "AVFile");
  const std::string alternate = sf::GetText(rs, "AlternateMediaFile");
  const std::string kind = MediaKind(av, alternate);
  // A sequence without media has nothing to play from.
  if (av.empty()) return false;
  // A current cached copy is enough. The original may then be missing without a prompt or a
  // skipped sequence.
  if (!cache.IsMediaCached(av)) {
    if (RegularFileExists(av)) {
      set_sub_status("Updating AV cache to enable future fast playback");
      cache.CacheMediaFile(av);
    } else if (!prompt) {
      return false;
    } else if (Relocate(av, path, "Location of media file", "AVFile", rs, cache, dialogs).empty()) {
      return false;
    }
  }
  // The index is read again so that the video lookup below sees a copy that was just made.
  cache.OpenAudioCache();
  if (kind == "wmv" || kind == "avi" || kind == "mpg" || kind == "alternate") {
    const std::string field = kind == "alternate" ? "AlternateMediaFile" : "AVFile";
    rs.MoveFirst();
    // Read again from the recordset and not taken from `av`, because Relocate may have just put a
    // new path there.
    const std::string video = sf::GetText(rs, field);
    std::error_code ec;
    // This tests for the file on disk, not for an index entry. A failed test counts as missing, so
    // the copy is made again.
    if (!fs::exists(cache_folder / cache.CachedVideoFileName(video), ec)) {
      if (RegularFileExists(video)) {
        cache.CacheMediaFile(video);
      } else if (!prompt) {
        return false;
      } else if (Relocate(video, path, "Location of video file", field, rs, cache, dialogs).empty()) {
        return false;
      }
    }
  }
  cache.OpenAudioCache();
  return true;
}

void PurgeAVCache(const fs::path& cache_folder, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::set<std::string> stems;
  for (const std::string& n : names) {
    // Dropping four characters removes a dot and a three-letter extension, so "Ab12.wav" and
    // "ab12.wmv" share the stem "ab12" and one record keeps both files.
    if (n.size() >= 4) stems.insert(Lower(n.substr(0, n.size() - 4)));
  }
  // Uses the file system's own clock, so it can be compared directly with last_write_time.
  const auto fresh_after = fs::file_time_type::clock::now() - std::chrono::minutes(10);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache_folder)) {
    // Links are tested first, because is_regular_file follows a link and would report on its
    // target.
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name.size() < 4) continue;
    const std::string stem = Lower(name.substr(0, name.size() - 4));
    if (stem == "readme_cache" || stems.count(stem)) continue;
    const auto changed = entry.last_write_time(ec);
    // A file whose change time cannot be read is kept, as its age is unknown.
    if (ec || changed > fresh_after) continue;
    fs::remove(entry.path(), ec);  // in use or read-only: left in place
  }
}

}  // namespace velkin::scheduler
