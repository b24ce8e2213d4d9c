/*
 * Turns an Ostrel archive into a File: the archive is size-checked, expanded and parsed, then its
 * audio details, channels and intervals are copied into the document's tables. Process is the
 * entry point and turns an exception into a single ImportError; Build does the work and lets
 * failures throw. Channel rows are added as the show is walked, while events are staged and
 * committed once after the last channel. The bookmarks are refreshed after that, because they are
 * worked out from the event table.
 */
#include "importers/ostrel/import.h"

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>

#include "data_model/event_command.h"
#include "data_model/file.h"
#include "importers/ostrel/gzip_inflate.h"
#include "importers/ostrel/ostrel_show.h"
#include "importers/ostrel/ostrel_tables.h"
#include "importers/shared/channel_addresses.h"
#include "importers/shared/channel_names.h"
#include "importers/shared/intensity.h"
#include "importers/shared/staged_events.h"
#include "platform/app/file_io.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace OstrelIntake {
namespace imp = velkin::importers;
namespace {

constexpr char kSource[] = "OstrelIntake";

// What the repeat test compares: two intervals are repeats when the command and both intensities
// agree, whatever their positions. Each channel starts with a fresh one, so its first interval is
// not matched with the last one of the channel before.
struct Triple {
  int32_t command = -1, start = -1, end = -1;
  bool operator==(const Triple&) const = default;
};

std::vector<uint8_t> ReadArchive(const std::string& file_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file_name, ec);
  // A missing file is left to the reader, which names it.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw velkin::VelkinError(velkin::err::kPathFileAccess, kSource, "It is not a file.");
  }
  // A failing file_size returns the largest uintmax_t value, so the limit is tested only while ec
  // is clear; after a failed query the read below decides. An archive of exactly 256 MB still
  // passes.
  const uintmax_t size = fs::exists(status) ? fs::file_size(file_name, ec) : 0;
  if (!ec && size > Import::kMaxArchiveBytes) {
    throw velkin::VelkinError(
        velkin::err::kBadFileFormat, kSource,
        "The archive is larger than " + std::to_string(Import::kMaxArchiveBytes >> 20) + " MB");
  }
  return velkin::app::ReadFileBytes(file_name);
}

}  // namespace

bool Import::Build(VelkinData3::File& file, const std::string& file_name) {
  RaiseImporterMessage("Status", std::string("Decompressing Ostrel Archive"));
  RaiseImporterMessage("Progress", int16_t{0});
  // Bytes without a gzip header give no text, and text the XML loader refuses gives no show; both
  // end in the refusal below. A corrupt or truncated archive throws instead and is reported by
  // Process.
  const std::optional<std::string> xml = InflateGzip(ReadArchive(file_name));
  const std::unique_ptr<OstrelShow> show = xml ? OstrelShow::Parse(*xml) : nullptr;
  if (!show) {
    RaiseImporterMessage("ImportError",
                         std::string("The file specified was not a valid Ostrel file.  "
                                     "The import has been cancelled."));
    return false;
  }

  RaiseImporterMessage("Status", std::string("Reading Audio Information"));
  RaiseImporterMessage("Progress", int16_t{0});
  const OstrelAudio audio = show->ReadAudio();
  file.Title = audio.title + " - " + audio.artist;
  file.AVFile = audio.file_path;

  RaiseImporterMessage("Status", std::string("Determining The Number Of Channels"));
  RaiseImporterMessage("Progress", int16_t{0});
  // Counted by the same rules ForEachChannel walks by, so n ends equal to total: channel 3 of 8 is
  // 37.5 percent before Int. With no channels the callback never runs, so there is no division by
  // zero.
  const int32_t total = show->CountChannels();

  VelkinData3::Channels& channels = *file.Channels();
  // A throw during the walk skips Commit; Process then drops the whole File, so no half-filled
  // document reaches the host.
  imp::StagedEvents staged(*file.Events(), *file.Timeline());
  std::unordered_map<std::string, int32_t> name_suffixes;
  int32_t n = 0;
  show->ForEachChannel([&](const OstrelController& controller, const OstrelChannel& channel) {
    ++n;
    RaiseImporterMessage("Status", "Reading Device '" + channel.name + "'");
    RaiseImporterMessage("Progress", velkin::vb::Int(static_cast<double>(n) / total * 100.0));
    PumpHostEvents();

    const int32_t network = imp::kImportNetwork;
    int32_t row = channels.Add(network, controller.id, channel.number, channel.name,
                               channels.GetBounds() + 1);
    // A name an earlier channel has would leave this channel's events on an address without a
    // row, where nobody sees them: the channel gets a name of its own instead.
    if (row < 0 && channels.Find(network, controller.id, channel.number) < 0) {
      // Tried only while the address has no row. When an earlier channel holds the address, row
      // stays negative and that channel keeps its colour, device type and settings.
      row = channels.Add(network, controller.id, channel.number,
                         imp::UniqueChannelName(channels, channel.name, &name_suffixes),
                         channels.GetBounds() + 1);
    }
    if (row >= 0) {
      channels.SetColor(row, ColorFromName(channel.color_name));
      channels.SetDeviceType(row, DeviceTypeFromControllerName(controller.name));
      for (int32_t s = 0; s < VelkinData3::Channels::kSettingCount; ++s) {
        channels.SetSetting(row, s, 0);
      }
    }

    // Intervals are imported on the channel's address even when its row was refused.
    Triple previous;
    for (const OstrelInterval& interval : channel.intervals) {
      Triple now{CommandForEffectCode(interval.effect), interval.intensity_in,
                 interval.intensity_out};
      // The intensities in the file do not count for effect 4. They are replaced before the
      // comparison, so differing values cannot hide a repeat.
      if (interval.effect == 4) now.start = now.end = imp::kOff;
      // An interval without a command leaves no event, no snap point and no change to previous, so
      // its neighbours are compared with each other.
      if (now.command == 0) continue;
      // Repeats of a set, twinkle or shimmer interval are dropped; fades always pass.
      if (now.command != VelkinData3::EventCommand::kFade && now == previous) continue;
      if (imp::StagedEvents::Event* e =
              staged.Add(network, controller.id, channel.number, interval.position, false)) {
        e->Command = now.command;
        e->StartIntensity = now.start;
        e->EndIntensity = now.end;
      }
      staged.AddSnapPoint(interval.position);  // also when the event was refused
      // Fades and refused events count as previous too. In set 50, fade 50 to 0, set 50, the last
      // set is compared with the fade and so passes.
      previous = now;
    }
  });

  RaiseImporterMessage("Status", std::string("Bookmarking"));
  RaiseImporterMessage("Progress", int16_t{0});
  staged.Commit();
  file.AutoRefresh = true;
  file.Bookmark()->Refresh(channels, *file.Events());
  return true;
}

std::shared_ptr<VelkinData3::File> Import::Process(const std::string& file_name) {
  // The handlers fill these in for the one message below; source keeps this importer's name unless
  // a VelkinError brings its own.
  int32_t number = 0;
  std::string source = kSource;
  std::string problem;
  try {
    auto file = std::make_shared<VelkinData3::File>();
    file->AutoRefresh = false;
    const bool built = Build(*file, file_name);
    file->AutoRefresh = true;
    // A refusal comes before Build writes any show data, so in that case an empty File is returned
    // and there is nothing to check.
    if (built) ReportUnplayable(*file);
    return file;
  } catch (const velkin::VelkinError& e) {
    number = e.number();
    source = e.source();
    problem = e.description();
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so this handler must stand before the general one,
    // which would report an invalid call.
    number = velkin::err::kOutOfMemory;
    problem = "Out of memory";
  } catch (const std::exception& e) {
    number = velkin::err::kInvalidCall;
    problem = e.what();
  }
  // The partly built document is dropped; the host gets a new, empty one.
  RaiseImporterMessage("ImportError", "An error occurred while importing the file '" + file_name +
                                          "'.  The import has been cancelled.\r\nCode: " +
                                          std::to_string(number) + " " + source + "\r\n" + problem);
  return std::make_shared<VelkinData3::File>();
}

}  // namespace OstrelIntake
