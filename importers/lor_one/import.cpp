/*
 * Turns a version 1 sequence into a VelkinData3::File, or returns an empty one when the sequence
 * is refused. Process creates the document and turns the failures Build throws into messages;
 * Build reads the bytes, cuts them into parts and takes media, channels, records, author and title
 * from them. Channels must be placed before records are converted: a record names its channel only
 * by its index in the file, and the `addresses` list filled on the way maps that index to a device
 * and channel. Events collect in a StagedEvents and reach the document at Commit, before the
 * bookmarks are refreshed from them.
 */
#include "importers/lor_one/import.h"

#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "data_model/device_type.h"
#include "data_model/file.h"
#include "importers/lor_one/lms_events.h"
#include "importers/lor_one/lms_file.h"
#include "importers/shared/channel_addresses.h"
#include "importers/shared/channel_names.h"
#include "importers/shared/staged_events.h"
#include "platform/app/file_io.h"
#include "platform/base/vb_math.h"
#include "platform/base/velkin_error.h"

namespace LorOneIntake {
namespace imp = velkin::importers;
namespace {

// Red sits in the low byte: red 255, green 128, blue 0.
constexpr int32_t kChannelColor = 0x80FF;  // orange

// A file without a single part marker is some other format (a version 2 file is XML).
struct NotAVersionOneFile {};

std::string ReadSequenceFile(const std::string& file_name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file_name, ec);
  // A missing file is left to the reader, which names it.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    throw velkin::VelkinError(velkin::err::kPathFileAccess, "LorOneIntake", "It is not a file.");
  }
  const uintmax_t size = fs::exists(status) ? fs::file_size(file_name, ec) : 0;
  // A failed size query sets `ec` and returns the largest uintmax_t, so `ec` is tested first;
  // otherwise the failure would be reported as an oversized file.
  if (!ec && size > kMaxFileBytes) {
    throw velkin::VelkinError(velkin::err::kBadFileFormat, "LorOneIntake",
                              "It is larger than " + std::to_string(kMaxFileBytes >> 20) +
                                  " MB, far more than a sequence holds.");
  }
  const std::vector<uint8_t> bytes = velkin::app::ReadFileBytes(file_name);
  // The string keeps zero bytes too, which the marker and the field separator contain.
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void Import::Progress(size_t done, size_t count) const {
  // Called after every 1000th record only, so `count` is at least 1000 and never a zero divisor;
  // 1000 of 4000 records gives 25.
  RaiseImporterMessage(
      "Progress", velkin::vb::Int(static_cast<double>(done) / static_cast<double>(count) * 100.0));
}

void Import::Build(VelkinData3::File& file, const std::string& file_name) {
  RaiseImporterMessage("Status", std::string("Opening LMS File"));
  RaiseImporterMessage("Progress", int16_t{0});
  const std::string text = ReadSequenceFile(file_name);
  // Tested before cutting, because CutParts does not fail without markers: it gives eight empty
  // parts, which would import as an empty sequence.
  if (text.find(PartMarker()) == std::string::npos) throw NotAVersionOneFile{};
  RaiseImporterMessage("Status", std::string("Reading LMS File"));
  const std::array<std::string, kPartCount> parts = CutParts(text);

  const std::vector<LmsField> media = SplitFields(parts[1], "The media part");
  if (!media.empty()) file.AVFile = media[0].name;

  RaiseImporterMessage("Status", std::string("Importing Channels"));
  VelkinData3::Channels& channels = *file.Channels();
  // The address each channel of the file got, by its index in the file; none when it was left
  // out, so that later records never land on another channel's row.
  std::vector<std::optional<ChannelAddress>> addresses;
  std::unordered_map<std::string, int32_t> name_suffixes;
  int32_t scan_from = 0;
  for (const LmsField& field : SplitFields(parts[2], "The channel part")) {
    const LmsChannel ch = ChannelFromField(field);
    // The name is made unique against the table as it stands at the moment of the call, and the
    // row goes after the last one.
    auto add_at = [&](int32_t device, int32_t channel) {
      return channels.Add(imp::kImportNetwork, device, channel,
                          imp::UniqueChannelName(channels, ch.name, &name_suffixes),
                          channels.GetBounds() + 1);
    };
    int32_t device = 0, channel = 0, row = -1;
    // Unit 3 with circuit 5 becomes device 3, channel 5. A 0 in either, which is also what a field
    // too short to hold them gives, sends the channel to a free address.
    if (ch.unit != 0 && ch.circuit != 0) {
      row = add_at(ch.unit, ch.circuit);
    } else if (imp::NextFreeAddress(channels, device, channel, &scan_from)) {
      row = add_at(device, channel);
    }
    // Refused (an earlier channel holds the address): the first free address instead.
    if (row < 0 && imp::NextFreeAddress(channels, device, channel, &scan_from)) {
      row = add_at(device, channel);
    }
    if (row >= 0) {
      channels.SetColor(row, kChannelColor);
      channels.SetDeviceType(row, VelkinData3::DeviceType::kGenericLor1);
      // Read back from the row, so that records follow the channel to whichever address the
      // attempts above gave it.
      addresses.push_back(ChannelAddress{channels.Device(row), channels.Channel(row)});
    } else {
      addresses.push_back(std::nullopt);  // network 1 is full
    }
  }

  RaiseImporterMessage("Status", std::string("Importing Events"));
  RaiseImporterMessage("Progress", int16_t{0});
  // The total for the progress display, in whole records as ReadRecords counts them: 100 bytes
  // hold 3.
  const size_t count = parts[4].size() / kRecordBytes;
  const std::vector<LmsRecord> records =
      ReadRecords(parts[4], [&](size_t done) { Progress(done, count); });

  RaiseImporterMessage("Status", std::string("Importing Info"));
  // A damaged author or title costs only those: the channels and events are the show.
  std::vector<LmsField> info;
  try {
    // When this throws, `info` stays empty, so both size checks below fail and neither author nor
    // title is set.
    info = SplitFields(parts[7], "The information part");
  } catch (const velkin::VelkinError& e) {
    RaiseImporterMessage("ImportWarning",
                         "The author and title of '" + file_name +
                             "' could not be read and were left out; the channels and events "
                             "were imported.\r\n" +
                             e.description());
  }
  if (info.size() >= 3) file.Author = info[2].name;
  file.AlternateMediaFile.clear();
  // Indexes count from 0, so this is field 7 followed by field 6; with only six fields no title is
  // set.
  if (info.size() >= 7) file.Title = info[6].name + "; " + info[5].name;

  RaiseImporterMessage("Status", std::string("Converting Events"));
  RaiseImporterMessage("Progress", int16_t{0});
  imp::StagedEvents staged(*file.Events(), *file.Timeline());
  ConvertRecords(records, addresses, staged, [&](size_t done) { Progress(done, records.size()); });
  staged.Commit();

  RaiseImporterMessage("Status", std::string("Updating Bookmarks"));
  // Process switched this off before Build; it comes back on once channels and events are in
  // place.
  file.AutoRefresh = true;
  file.Bookmark()->Refresh(channels, *file.Events());
}

// NotAVersionOneFile has no base class and needs a handler of its own; bad_alloc stands before
// std::exception, its base, or its message would never be used. The document lives inside the try
// block, so a failure drops it half filled and a new empty one is returned.
std::shared_ptr<VelkinData3::File> Import::Process(const std::string& file_name) {
  std::string problem;
  try {
    auto file = std::make_shared<VelkinData3::File>();
    file->AutoRefresh = false;
    Build(*file, file_name);
    ReportUnplayable(*file);
    return file;
  } catch (const NotAVersionOneFile&) {
    RaiseImporterMessage("ImportError", std::string(kNotAVersionOneFile));
    return std::make_shared<VelkinData3::File>();
  } catch (const velkin::VelkinError& e) {
    problem = e.description();
  } catch (const std::bad_alloc&) {
    problem = "There is not enough memory to import it.";
  } catch (const std::exception& e) {
    problem = std::string("The import failed: ") + e.what();
  }
  // Never a half-built document.
  RaiseImporterMessage("ImportError", "The file '" + file_name +
                                          "' could not be imported as a Light-O-Rama version 1 "
                                          "file.  The import has been cancelled.\r\n" +
                                          problem);
  return std::make_shared<VelkinData3::File>();
}

}  // namespace LorOneIntake
