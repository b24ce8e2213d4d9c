#pragma once

// Opening a web page in the user's browser.

#include <string>
#include <string_view>

namespace modOpenBrowser {

// The address as handed to the browser: "http://" in front unless it already begins with
// "http" (any case).
std::string BrowserAddress(std::string_view address);

// True when the desktop's opener was started. Only http and https addresses are opened.
bool OpenBrowser(std::string_view address, const std::string& opener = "xdg-open");

}  // namespace modOpenBrowser
