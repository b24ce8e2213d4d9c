#pragma once

// CFontPreview: reads a TrueType file's names and style bits and, while the object lives, makes
// its face available to the program under its name when it is not already: as a Qt application
// font (for lists and labels) and as a surface font. Release removes only what it added.

#include <cstdint>
#include <filesystem>
#include <string>

#include "vavoviruv/media/font_tables.h"

namespace vavoviruv {

class CFontPreview {
 public:
  // `language`: the system language as a Windows language id; by default from the locale.
  explicit CFontPreview(uint16_t language = 0);
  ~CFontPreview();
  CFontPreview(const CFontPreview&) = delete;
  CFontPreview& operator=(const CFontPreview&) = delete;

  // Kept for callers; there is no font-change broadcast to send on this platform.
  bool Broadcast = false;

  const std::string& FontFile() const { return font_file_; }
  // Removes a file this object added, then reads `path` and adds it when its face is not
  // available. A missing path or a folder changes nothing else. Throws VelkinError (9) when the
  // file is not TrueType and no names were read before.
  void set_FontFile(const std::filesystem::path& path);

  bool Bold() const { return (tables_.fs_selection & 0x20) != 0; }
  bool Italic() const { return (tables_.fs_selection & 0x01) != 0; }
  bool StrikeOut() const { return (tables_.fs_selection & 0x10) != 0; }
  bool Underlined() const { return (tables_.fs_selection & 0x02) != 0; }

  std::string Copyright() const { return Name(0); }
  std::string FamilyName() const { return Name(1); }
  std::string SubFamilyName() const { return Name(2); }
  std::string UniqueIdentifier() const { return Name(3); }
  std::string FullName() const { return Name(4); }
  std::string VersionString() const { return Name(5); }
  std::string PostscriptName() const { return Name(6); }
  std::string Trademark() const { return Name(7); }

  const std::string& FaceName() const { return face_name_; }
  bool Installed() const { return installed_; }
  bool ValidTrueTypeFile() const { return tables_.valid_truetype; }

  // Whether Qt resolves `family` to exactly that family.
  static bool FaceAvailable(const std::string& family);

 private:
  std::string Name(uint16_t id) const;
  bool CheckInstalled();
  void AddFontFile();
  void RemoveAddedFont();

  uint16_t language_;
  FontTables tables_;
  bool names_read_ = false;
  std::string font_file_;
  std::string face_name_;
  bool installed_ = false;
  int qt_font_id_ = -1;
  bool surface_font_added_ = false;
};

}  // namespace vavoviruv
