#pragma once

// Opening a web page in the user's browser.

#include <filesystem>
#include <string>
#include <string_view>

namespace modOpenBrowser {

// The address as handed to the browser: "http://" in front unless it already begins with
// "http" (any case).
std::string BrowserAddress(std::string_view address);

// True when the desktop's opener was started. Only http and https addresses are opened.
bool OpenBrowser(std::string_view address, const std::string& opener = "xdg-open");

// The file address ("file://" and the percent-encoded absolute path) of a local file.
std::string FileAddress(const std::filesystem::path& file);

// Opens a page shipped with the program: `relative` inside the install folder. False, with
// nothing started, for a page that is missing or would lie outside that folder.
bool OpenInstalledPage(const std::filesystem::path& relative,
                       const std::string& opener = "xdg-open");

}  // namespace modOpenBrowser
