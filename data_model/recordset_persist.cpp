/*
 * Connects the in-memory table to ADTG files. Reading decodes a whole file into fields and rows
 * and hands them to Assign; writing streams the table through the ADTG writer into a file
 * replacer. Save puts the format check, the existence check and the commit around SaveTo, which
 * only writes, so a caller with its own replacer can use SaveTo directly.
 */
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "data_model/adtg/adtg_reader.h"
#include "data_model/adtg/adtg_writer.h"
#include "data_model/recordset.h"
#include "platform/app/file_io.h"
#include "platform/base/velkin_error.h"

// Open(path) and Save: the recordset's files are ADTG.
namespace VelkinData3 {
using velkin::VelkinError;
namespace err = velkin::err;
namespace fs = std::filesystem;

namespace {
constexpr char kSource[] = "VelkinData3.Recordset";
}  // namespace

void Recordset::Open(const fs::path& path) {
  if (open_) throw VelkinError(err::kInvalidCall, kSource, "The recordset is already open");
  // Declared outside the try block so that the file's bytes are released before Assign runs. If
  // reading fails, this recordset stays closed and unchanged.
  adtg::AdtgTable table;
  try {
    const velkin::app::FileBytes file = velkin::app::ReadWholeFile(path);
    table = adtg::AdtgReader::Read(file.bytes());
  } catch (const std::bad_alloc&) {
    throw VelkinError(err::kOutOfMemory, kSource, "Out of memory opening " + path.string());
  } catch (const VelkinError& e) {
    // The path is put in front only when the message lacks it, so the file is not named twice;
    // number and source are kept.
    if (e.description().find(path.string()) != std::string::npos) throw;
    throw VelkinError(e.number(), e.source(), path.string() + ": " + e.description());
  }
  Assign(std::move(table.fields), std::move(table.rows));
}

void Recordset::Save(const fs::path& path, int32_t persist_format) const {
  if (persist_format != adPersistADTG) {
    throw VelkinError(err::kInvalidCall, kSource,
                      "Unsupported save format " + std::to_string(persist_format));
  }
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link at the target also counts as an
  // existing file.
  if (fs::exists(fs::symlink_status(path, ec))) {
    throw VelkinError(err::kFileAlreadyExists, kSource, "File already exists: " + path.string());
  }
  // Streamed to a temporary file beside the target, which takes its place only when complete.
  velkin::app::FileReplacer out(path);
  SaveTo(out, path);
  out.CommitNoReplace();
}

void Recordset::SaveTo(velkin::app::FileReplacer& out, const fs::path& path) const {
  struct FileSink : adtg::AdtgWriter::Sink {
    velkin::app::FileReplacer& out;
    explicit FileSink(velkin::app::FileReplacer& o) : out(o) {}
    // The sink ignores the writer's opening call and passes each piece straight on to the
    // replacer.
    void Begin(uint64_t) override {}
    void Put(std::span<const uint8_t> piece) override { out.Write(piece); }
  } sink(out);
  try {
    adtg::AdtgWriter::Write(*this, sink);
  } catch (const std::bad_alloc&) {
    throw VelkinError(err::kOutOfMemory, kSource, "Out of memory saving " + path.string());
  }
}

}  // namespace VelkinData3
