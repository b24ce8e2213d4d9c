#include "vavoviruv/common/mod_open_browser.h"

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

}  // namespace modOpenBrowser
