/*
 * Opens web addresses and installed pages with a given opener program. Web addresses are completed
 * with a scheme first, while installed pages are checked against the install folder and turned
 * into file addresses.
 */
#include "vavoviruv/common/mod_open_browser.h"

#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"
#include "platform/process/process.h"

namespace modOpenBrowser {

std::string BrowserAddress(std::string_view address) {
  if (velkin::text::ToLowerAscii(address.substr(0, 4)) == "http") return std::string(address);
  return "http://" + std::string(address);
}

bool OpenBrowser(std::string_view address, const std::string& opener) {
  return velkin::process::OpenUrl(BrowserAddress(address), opener);
}

std::string FileAddress(const std::filesystem::path& file) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string address = "file://";
  // The bytes are read as unsigned so that c >> 4 stays within 0 to 15. A space becomes %20, and a
  // UTF-8 character is escaped byte by byte, so é becomes %C3%A9.
  for (const unsigned char c : file.string()) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      address += static_cast<char>(c);
    } else {
      address += '%';
      address += kHex[c >> 4];
      address += kHex[c & 15];
    }
  }
  return address;
}

bool OpenInstalledPage(const std::filesystem::path& relative, const std::string& opener) {
  const std::filesystem::path install = velkin::app::InstallFolder();
  const std::filesystem::path page = install / relative;
  std::error_code ec;
  // The folder check is needed because joining an absolute path replaces the install folder, and
  // ".." can climb out of it.
  if (!velkin::app::IsInsideFolder(page, install) || !std::filesystem::is_regular_file(page, ec))
    return false;
  // The page exists at this point, so the result is absolute with links resolved, as a file
  // address needs.
  const std::filesystem::path full = std::filesystem::weakly_canonical(page, ec);
  if (ec) return false;
  return velkin::process::StartDetached({opener, FileAddress(full)});
}

}  // namespace modOpenBrowser
