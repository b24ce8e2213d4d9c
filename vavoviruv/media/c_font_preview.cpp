/*
 * Makes the face of a font file usable under its own name for as long as the object lives. Setting
 * the file undoes the previous addition, reads the names and looks for an existing face under
 * them; only when none resolves is the file added and the lookup repeated. The installed flag and
 * the face name together tell the removal step whether there is anything to take back.
 */
#include "vavoviruv/media/c_font_preview.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLocale>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/base/velkin_error.h"
#include "platform/gdi/font_face.h"

namespace vavoviruv {

CFontPreview::CFontPreview(uint16_t language)
    : language_(language != 0 ? language
                              : LanguageIdOfLocale(QLocale::system().name().toStdString())) {}

CFontPreview::~CFontPreview() { RemoveAddedFont(); }

// Throws until some file has supplied a name record; set_FontFile relies on this, since its
// availability check asks for the family name first.
std::string CFontPreview::Name(uint16_t id) const {
  if (!names_read_) {
    throw velkin::VelkinError(velkin::err::kSubscriptOutOfRange, "CFontPreview",
                              "Subscript out of range");
  }
  return NameString(tables_, id, language_);
}

bool CFontPreview::FaceAvailable(const std::string& family) {
  if (family.empty()) return false;
  // Qt substitutes another font for an unknown family, so the family it resolved to must be
  // compared with the one requested.
  const QFont font(QString::fromStdString(family));
  return QFontInfo(font).family() == QString::fromStdString(family);
}

void CFontPreview::set_FontFile(const std::filesystem::path& path) {
  RemoveAddedFont();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return;
  font_file_ = path.string();
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // Names and style bits of an earlier file stay unless this one has its own.
  tables_.valid_truetype = false;
  ReadFontTables(bytes, tables_);
  names_read_ = !tables_.records.empty();
  installed_ = CheckInstalled();
  if (!installed_) {
    AddFontFile();
    // The result is dropped on purpose: this call only records the face name, and installed_ stays
    // false to mark the face as added here, which RemoveAddedFont tests.
    CheckInstalled();
  }
}

bool CFontPreview::CheckInstalled() {
  const std::string family = FamilyName();
  for (const std::string& candidate : {family, family + " " + SubFamilyName(), FullName()}) {
    if (FaceAvailable(candidate)) {
      face_name_ = candidate;
      return true;
    }
  }
  return false;
}

void CFontPreview::AddFontFile() {
  qt_font_id_ = QFontDatabase::addApplicationFont(QString::fromStdString(font_file_));
  try {
    velkin::gdi::AddFontFile(font_file_);
    surface_font_added_ = true;
  } catch (const velkin::VelkinError&) {
    surface_font_added_ = false;
  }
}

void CFontPreview::RemoveAddedFont() {
  // Only a file this object added and whose face it confirmed.
  if (!face_name_.empty() && !installed_) {
    if (qt_font_id_ >= 0) QFontDatabase::removeApplicationFont(qt_font_id_);
    if (surface_font_added_) velkin::gdi::RemoveFontFile(font_file_);
    face_name_.clear();
    tables_.valid_truetype = false;
  }
  qt_font_id_ = -1;
  surface_font_added_ = false;
}

}  // namespace vavoviruv
