/*
 * Converts media into WAV and AVI copies and keeps an index of them that another program may
 * change at the same time. A caching converts into temporary files without holding the index lock,
 * then takes the lock to choose a name, move the files into place and write the index, and deletes
 * the replaced copies last. Lookups read the index afresh instead of trusting what was loaded
 * before. One busy flag keeps conversions from nesting, since the host's events are pumped while
 * one runs. The free functions at the end forward to a single cache built on first use.
 */
#include "vavoviruv/media/mod_audio_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/app/file_io.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"
#include "platform/media/conversion_job.h"
#include "vavoviruv/common/mod_error_handler.h"

namespace modAudioCache {
namespace fs = std::filesystem;
using namespace std::chrono;
using velkin::VelkinError;

namespace {
constexpr char kSource[] = "modAudioCache.CacheMediaFile";

// The cast matters: tolower is undefined for negative values, which bytes above 127 give where
// char is signed.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Rebuilds the local clock reading field by field, so the result is no longer an instant: the hour
// repeated when clocks go back gives the same values twice. tm_year counts from 1900 and tm_mon
// from 0.
local_seconds ToLocal(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  const year_month_day ymd{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                           day{static_cast<unsigned>(tm.tm_mday)}};
  return local_days{ymd} + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec};
}

// The stem of a cache file name: the text before its last ".".
std::string StemOf(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A name read from the index is used inside the cache folder only when it is a plain file name:
// a planted "../x" must never make a caching delete or read a file elsewhere.
bool IsPlainName(const std::string& name) {
  // The explicit length 2 keeps the zero byte in the searched set; a plain literal would end
  // before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Removes a file when the object goes out of scope, unless released.
class RemoveOnExit {
 public:
  // An empty path means there is nothing to remove, which is how audio-only media pass through the
  // AVI steps.
  explicit RemoveOnExit(fs::path p) : path_(std::move(p)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    if (!path_.empty()) {
      std::error_code ec;
      // The error_code form reports failure without a filesystem exception, which must not leave a
      // destructor.
      fs::remove(path_, ec);
    }
  }
  void Release() { path_.clear(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The progress bar as it was, put back however the conversion ends.
class ProgressRestore {
 public:
  explicit ProgressRestore(CacheHost& host)
      : host_(host), max_(host.ProgressMax()), value_(host.ProgressValue()) {}
  ~ProgressRestore() {
    // The value goes to 0 before the old maximum returns, so a bar left at 100 never stands above
    // a smaller maximum such as 50.
    host_.SetProgressValue(0);
    host_.SetProgressMax(max_);
    host_.SetProgressValue(value_);
  }

 private:
  CacheHost& host_;
  int32_t max_;
  int32_t value_;
};

// Guards against re-entry through DoEvents on the same thread; a plain bool is no lock between
// threads. When the constructor throws, its destructor does not run, so the outer conversion's
// flag stays set.
class BusyFlag {
 public:
  explicit BusyFlag(bool& flag) : flag_(flag) {
    if (flag_) {
      throw VelkinError(velkin::err::kInvalidCall, kSource,
                        "A media file is being converted already; try again when it is done");
    }
    flag_ = true;
  }
  ~BusyFlag() { flag_ = false; }

 private:
  bool& flag_;
};

class JobConverter final : public CacheConverter {
 public:
  JobConverter() {
    // The handler captures this, so the converter must stay at one address while job_ can report.
    job_.Progress.Connect([this](double done, double total) {
      done_ = done;
      total_ = total;
    });
  }
  void Start(Kind kind, const fs::path& source, const fs::path& target) override {
    // Clears the last job's figures, or the first Poll could report them for the new one.
    done_ = total_ = 0.0;
    job_.Start(kind == Kind::kWav ? velkin::media::ConversionJob::Kind::kWav
                                  : velkin::media::ConversionJob::Kind::kAvi,
               source, target);
  }
  bool Poll(double& done, double& total) override {
    job_.Poll();
    done = done_;
    total = total_;
    return job_.Finished();
  }
  bool Succeeded() override { return job_.Succeeded(); }
  std::string ErrorText() override { return job_.ErrorText(); }
  void Cancel() override {
    job_.Cancel();
    job_.Wait(10000);
    job_.Poll();
  }

 private:
  velkin::media::ConversionJob job_;
  double done_ = 0.0;
  double total_ = 0.0;
};
}  // namespace

// Example: 25 is hex 19, which becomes "HP". The do loop lets 0 give "G" rather than nothing, and
// the unsigned shift makes a negative n end after eight digits.
std::string YearCode(int32_t n) {
  static constexpr char kDigits[] = "GHIJKLMNOPQRSTUV";
  uint32_t v = static_cast<uint32_t>(n);
  std::string out;
  do {
    out.insert(out.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

// Example: 2 January 2025, 00:00:01 is 86401 seconds into the year, hex 15181, so the stamp is
// "HP15181". The year's letters G to V are not hex digits, so the two parts cannot run together.
std::string DateStamp(local_seconds when) {
  const local_days day = floor<days>(when);
  const year_month_day ymd{day};
  const local_seconds new_year{local_days{ymd.year() / January / 1}};
  const int64_t secs = (when - new_year).count();
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(secs));
  return YearCode(static_cast<int>(ymd.year()) - 2000) + hex;
}

std::string FolderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, slash + 1));
}

local_seconds LocalNow() { return ToLocal(std::time(nullptr)); }

std::string MediaFileStamp(const fs::path& media) {
  struct stat st {};
  if (::stat(media.c_str(), &st) != 0) {
    // Saved at once, because building the message may change errno.
    const int e = errno;
    throw VelkinError(e == ENOENT ? velkin::err::kFileNotFound : velkin::err::kPathFileAccess,
                      "modAudioCache.MediaFileStamp",
                      "Cannot examine " + media.string() + ": " + std::strerror(e));
  }
  // Only whole seconds count, so two changes within one second leave the same stamp.
  return DateStamp(ToLocal(st.st_mtim.tv_sec));
}

bool IsVideoMedia(std::string_view path) {
  const auto dot = path.rfind('.');
  // The last dot may belong to a folder: "/a.avi/b" yields "avi/b", which matches no kind.
  if (dot == std::string_view::npos) return false;
  const std::string ext = Lower(path.substr(dot + 1));
  return ext == "avi" || ext == "mpg" || ext == "wmv";
}

void QuietCacheHost::Log(std::string_view line) {
  try {
    modErrorHandler::AppendLog(line);
  } catch (...) {
    // A log that cannot be written must not stop the cache.
  }
}

std::unique_ptr<CacheConverter> NewMediaConverter() { return std::make_unique<JobConverter>(); }

// host_ may take the address of quiet_ before quiet_ is constructed, because nothing is called
// through it yet.
AudioCache::AudioCache(Options o)
    : host_(o.host ? o.host : &quiet_),
      converter_(o.converter ? std::move(o.converter) : NewMediaConverter()),
      now_(o.now ? std::move(o.now) : std::function<local_seconds()>(LocalNow)),
      stall_limit_(o.stall_limit),
      lock_timeout_ms_(o.lock_timeout_ms),
      cache_folder_(o.program_folder / kCacheFolderName),
      index_(o.program_folder / kIndexFileName) {}

AudioCache::~AudioCache() = default;

// The host is not owned: it must outlive its use here or be replaced first. Null goes back to the
// quiet host.
void AudioCache::SetHost(CacheHost* host) { host_ = host ? host : &quiet_; }

void AudioCache::SetConverter(std::unique_ptr<CacheConverter> converter) {
  // Refuses the swap during a conversion, which would destroy the converter that Convert is still
  // polling.
  BusyFlag busy(busy_);
  converter_ = converter ? std::move(converter) : NewMediaConverter();
}

void AudioCache::EnsureCacheFolder() {
  std::error_code ec;
  fs::create_directories(cache_folder_, ec);
  // The folder itself is tested instead of the first error code, so an existing folder passes and
  // a plain file of that name fails.
  if (!fs::is_directory(cache_folder_, ec)) {
    throw VelkinError(velkin::err::kPathFileAccess, kSource,
                      "Cannot make the cache folder " + cache_folder_.string());
  }
}

void AudioCache::OpenAudioCache() {
  EnsureCacheFolder();
  // Held across both the check for the file and the writing of an empty index, so a program
  // starting at the same moment cannot have its new index overwritten.
  auto lock = index_.TakeLock(lock_timeout_ms_);
  try {
    index_.Refresh();
  } catch (const VelkinError& e) {
    host_->Log(e.description() + "; it is kept as " + index_.file().string() +
               ".unreadable and a new index is started");
    index_.SetAside();
  }
  if (!velkin::app::FileExists(index_.file())) index_.Write({});
}

// The result refers into index_, so a caller that needs the records beyond the next refresh must
// copy them, as CacheMediaFile does.
const std::vector<MediaCacheRecord>& AudioCache::FreshRecords() {
  index_.Refresh();
  return index_.Records();
}

MediaCacheRecord AudioCache::FindCacheRecord(const std::string& media_path) {
  for (const auto& r : FreshRecords()) {
    if (r.MediaFileName == media_path) {
      MediaCacheRecord out = r;
      // The record is still returned, but its blank name makes CurrentCopies fail, so the media
      // counts as not cached.
      if (!IsPlainName(out.CacheFileName)) out.CacheFileName.clear();
      return out;
    }
  }
  return {};
}

bool AudioCache::IsMediaCached(const std::string& media_path) {
  // Tested first because MediaFileStamp throws for a missing file, while here the answer should be
  // false.
  if (!velkin::app::FileExists(media_path)) return false;
  const MediaCacheRecord r = FindCacheRecord(media_path);
  if (r.MediaFileName.empty()) return false;
  return CurrentCopies(r, MediaFileStamp(media_path), IsVideoMedia(media_path));
}

// Derives the name only: an audio record gives one too, and the file need not exist.
std::string AudioCache::CachedVideoFileName(const std::string& media_path) {
  const MediaCacheRecord r = FindCacheRecord(media_path);
  if (r.CacheFileName.empty()) return {};
  return StemOf(r.CacheFileName) + ".avi";
}

std::vector<std::string> AudioCache::CacheFileNames() {
  std::vector<std::string> names;
  for (const auto& r : FreshRecords()) names.push_back(r.CacheFileName);
  return names;
}

void AudioCache::WithIndexLocked(
    const std::function<void(const std::vector<MediaCacheRecord>&)>& fn) {
  // Stays locked until fn returns or throws. A caching that wants to commit waits meanwhile, up to
  // its own timeout, so fn should be short.
  auto lock = index_.TakeLock(lock_timeout_ms_);
  fn(FreshRecords());
}

// Polls on the calling thread until the converter ends, stalls or is abandoned. Returning means
// the target exists; the other outcomes throw, and removing a partial target is left to the
// caller's RemoveOnExit.
void AudioCache::Convert(CacheConverter::Kind kind, const fs::path& source, const fs::path& target,
                         const char* status) {
  host_->SetSubStatus(status);
  host_->SetProgressValue(0);
  host_->SetProgressMax(100);
  converter_->Start(kind, source, target);
  // No real progress is negative, so the first poll counts as a change even at 0 of 0.
  double last_done = -1.0;
  double last_total = -1.0;
  // A steady clock keeps a change of the system time from looking like a stall.
  auto last_change = steady_clock::now();
  double done = 0.0;
  double total = 0.0;
  while (!converter_->Poll(done, total)) {
    const auto now = steady_clock::now();
    // A change in either figure restarts the stall timer. With an unknown total the bar stands
    // still, yet the conversion is not taken as stalled.
    if (done != last_done || total != last_total) {
      last_done = done;
      last_total = total;
      last_change = now;
      if (total > 0) {
        // 30 of 120 seconds shows 25; the clamp covers a done that runs past the total.
        host_->SetProgressValue(
            static_cast<int32_t>(std::clamp(done / total * 100.0, 0.0, 100.0)));
      }
    } else if (now - last_change > stall_limit_) {
      // Cancelled before throwing, so the converter has been told to stop before the caller's
      // cleanup removes its target.
      converter_->Cancel();
      throw VelkinError(velkin::err::kBadFileFormat, kSource,
                        "The conversion of " + source.string() + " made no progress for " +
                            std::to_string(duration_cast<seconds>(stall_limit_).count()) +
                            " seconds and was cancelled");
    }
    host_->DoEvents();
    // Asked right after the events are pumped, since the stop may have come in through them.
    if (host_->Abandoned()) {
      converter_->Cancel();
      throw VelkinError(velkin::err::kBadFileFormat, kSource,
                        "The conversion of " + source.string() + " was abandoned");
    }
    velkin::app::SleepMs(5);
  }
  if (!converter_->Succeeded() || !velkin::app::FileExists(target)) {
    const std::string why = converter_->ErrorText();
    throw VelkinError(velkin::err::kBadFileFormat, kSource,
                      "Cannot convert " + source.string() + ": " +
                          (why.empty() ? std::string("the converter made no file") : why));
  }
}

// Writes no index record and does not put the progress bar back. A failed conversion leaves an
// existing target alone, because only the temporary file has been written.
void AudioCache::ExtractVideo(const fs::path& source, const fs::path& target) {
  BusyFlag busy(busy_);
  RemoveOnExit temp(velkin::app::TempPathBeside(target));
  Convert(CacheConverter::Kind::kAvi, source, temp.path(), kExtractingVideo);
  velkin::app::CommitTempFile(temp.path(), target);
  temp.Release();
}

bool AudioCache::CurrentCopies(const MediaCacheRecord& r, const std::string& stamp,
                               bool video) const {
  // Stamps are compared for equality, not age, so an older file put back in place also makes the
  // copies stale.
  if (r.Checksum != stamp || !IsPlainName(r.CacheFileName)) return false;
  if (!velkin::app::FileExists(cache_folder_ / r.CacheFileName)) return false;
  return !video || velkin::app::FileExists(cache_folder_ / (StemOf(r.CacheFileName) + ".avi"));
}

void AudioCache::DeleteOld(const fs::path& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone is still found and
  // removed.
  if (!fs::exists(fs::symlink_status(file, ec))) return;
  // False without an error means the file had already vanished, which needs no log line.
  if (!fs::remove(file, ec) && ec) {
    // A copy in use by the other program is left; the purge takes it later.
    host_->Log("Cannot delete the old cache file " + file.string() + ": " + ec.message());
  }
}

void AudioCache::CacheMediaFile(const std::string& media_path) {
  BusyFlag busy(busy_);
  // Checked before the conversion, so a path the index cannot hold fails at once and not after a
  // long wait.
  if (media_path.size() > kIndexTextSize || media_path.find('\0') != std::string::npos) {
    throw VelkinError(velkin::err::kBadFileFormat, kSource,
                      "The media path is longer than " + std::to_string(kIndexTextSize) +
                          " characters: " + std::string(velkin::text::Utf8Prefix(media_path, 80)) +
                          "...");
  }
  if (!velkin::app::FileExists(media_path)) {
    throw VelkinError(velkin::err::kFileNotFound, kSource, "File not found: " + media_path);
  }
  // Taken before converting: if the media changes meanwhile, the record keeps the earlier stamp
  // and the next IsMediaCached answers false.
  const std::string stamp = MediaFileStamp(media_path);
  EnsureCacheFolder();
  ProgressRestore restore(*host_);
  // Kept for comparison under the lock later, to tell whether the record changed while this
  // conversion ran.
  const MediaCacheRecord before = FindCacheRecord(media_path);

  // Every new copy is made under a temporary name first.
  RemoveOnExit avi(IsVideoMedia(media_path)
                       ? velkin::app::TempPathBeside(cache_folder_ / "new.avi")
                       : fs::path());
  RemoveOnExit wav(velkin::app::TempPathBeside(cache_folder_ / "new.wav"));
  fs::path audio_source = media_path;
  if (!avi.path().empty()) {
    Convert(CacheConverter::Kind::kAvi, media_path, avi.path(), kExtractingVideo);
    // For a video, the sound is taken from the fresh AVI rather than from the original.
    audio_source = avi.path();
  }
  Convert(CacheConverter::Kind::kWav, audio_source, wav.path(), kExtractingAudio);

  // Declared outside the locked block because the old copies are deleted after the lock is
  // released.
  MediaCacheRecord old;
  std::string stem;
  {
    auto lock = index_.TakeLock(lock_timeout_ms_);
    std::vector<MediaCacheRecord> records = FreshRecords();
    // A stem no record and no file in the folder has, so two cachings never share a copy.
    auto taken = [&](const std::string& s) {
      for (const auto& r : records) {
        if (Lower(StemOf(r.CacheFileName)) == Lower(s)) return true;
      }
      // A leftover with any of these extensions blocks the stem, since replacing a record later
      // deletes all three names by stem.
      for (const char* ext : {".wav", ".avi", ".ffc"}) {
        std::error_code ec;
        if (fs::exists(fs::symlink_status(cache_folder_ / (s + ext), ec))) return true;
      }
      return false;
    };
    local_seconds when = now_();
    stem = DateStamp(when);
    // Moves on a second at a time: if "HP15181" is taken, "HP15182" is tried. The lock is held
    // from this test to the index write, so another caching cannot claim the stem in between.
    while (taken(stem)) {
      when += seconds{1};
      stem = DateStamp(when);
    }
    auto it = std::find_if(records.begin(), records.end(),
                           [&](const MediaCacheRecord& r) { return r.MediaFileName == media_path; });
    if (it != records.end()) {
      // The other program cached this very media while this conversion ran: its copies are
      // as good as these and may be playing there already, so they stay and these go.
      if (*it != before && CurrentCopies(*it, stamp, !avi.path().empty())) return;
      old = *it;
      // Removing the old record before adding the new one keeps the path from being listed twice.
      records.erase(it);
    }
    // Only the WAV name is stored; the AVI is found through the shared stem.
    records.push_back({media_path, stem + ".wav", stamp});

    const fs::path wav_final = cache_folder_ / (stem + ".wav");
    const fs::path avi_final = cache_folder_ / (stem + ".avi");
    // Until the index names them, the new copies are removed on any failure.
    RemoveOnExit wav_new(wav_final);
    // The guard on the final name is set before the move. Being declared after the lock, it is
    // destroyed first, so a failed commit is cleaned up while the index is still locked.
    velkin::app::CommitTempFile(wav.path(), wav_final);
    wav.Release();
    RemoveOnExit avi_new(avi.path().empty() ? fs::path() : avi_final);
    if (!avi.path().empty()) {
      velkin::app::CommitTempFile(avi.path(), avi_final);
      avi.Release();
    }
    // Written after the files are in place, so the index does not name copies yet to arrive. Only
    // then do the guards let go.
    index_.Write(records);
    wav_new.Release();
    avi_new.Release();
  }

  // A first caching leaves old empty, which fails this test, so nothing is deleted. Otherwise the
  // index no longer names these files, and a failed deletion is logged without failing the
  // caching.
  if (IsPlainName(old.CacheFileName)) {
    const std::string old_stem = StemOf(old.CacheFileName);
    DeleteOld(cache_folder_ / old.CacheFileName);
    DeleteOld(cache_folder_ / (old_stem + ".ffc"));
    DeleteOld(cache_folder_ / (old_stem + ".avi"));
  }
}

namespace {
// A function-local static is built on first call, so it does not depend on the order in which
// globals are initialised.
std::unique_ptr<AudioCache>& ProgramCache() {
  static std::unique_ptr<AudioCache> cache;
  return cache;
}
// Remembers a host set before the cache exists; Cache passes it on when it builds one.
CacheHost* g_host = nullptr;
}  // namespace

AudioCache& Cache() {
  auto& cache = ProgramCache();
  if (!cache) {
    AudioCache::Options o;
    o.program_folder = velkin::app::ProgramFolder();
    o.host = g_host;
    cache = std::make_unique<AudioCache>(std::move(o));
  }
  return *cache;
}

void SetCacheHost(CacheHost* host) {
  g_host = host;
  // An existing cache is updated, but none is built just to receive a host.
  if (ProgramCache()) ProgramCache()->SetHost(host);
}

// Whichever of these forwarders runs first builds the cache, so SetCacheHost may come before or
// after it.
void OpenAudioCache() { Cache().OpenAudioCache(); }
MediaCacheRecord FindCacheRecord(const std::string& p) { return Cache().FindCacheRecord(p); }
bool IsMediaCached(const std::string& p) { return Cache().IsMediaCached(p); }
void CacheMediaFile(const std::string& p) { Cache().CacheMediaFile(p); }
void ExtractVideo(const fs::path& s, const fs::path& t) { Cache().ExtractVideo(s, t); }
std::string CachedVideoFileName(const std::string& p) { return Cache().CachedVideoFileName(p); }

}  // namespace modAudioCache
