/*
 * Turns a plug-in's name into a file in the plug-in folder, loads it and lets it register its
 * classes. RegisterLibrary works in a fixed order: check the name, resolve links, confirm the real
 * file lies in the folder, load it, find the entry function, compare ABI versions, and only then
 * call the registration. A failed step throws, and a library refused after loading is closed
 * again.
 */
#include "platform/object/plugin_loader.h"

#include <dlfcn.h>

#include <mutex>
#include <system_error>

#include "platform/app/app_paths.h"
#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace velkin::object {
namespace fs = std::filesystem;

namespace {
constexpr char kSource[] = "PluginLoader";
constexpr int32_t kErrorLoadingLibrary = 48;
constexpr int32_t kEntryPointMissing = 453;

// Records the ProgIDs one library registers, passing them on to the real registry.
class RecordingRegistrar : public ClassRegistrar {
 public:
  explicit RecordingRegistrar(ProgIdRegistry& target) : target_(target) {}
  void RegisterClass(std::string_view prog_id, std::string_view interface_id,
                     ObjectFactory factory) override {
    // The registry comes first, so a class it refuses by throwing is not recorded. A ProgID
    // registered twice is listed twice.
    target_.RegisterClass(prog_id, interface_id, std::move(factory));
    prog_ids_.emplace_back(prog_id);
  }
  std::vector<std::string> prog_ids_;

 private:
  ProgIdRegistry& target_;
};

// dlerror is process-wide state.
std::mutex& DlMutex() {
  static std::mutex m;
  return m;
}

std::string DlError() {
  // dlerror returns null when no error is pending, and reading the message clears it.
  const char* e = dlerror();
  return e ? e : "unknown error";
}
}  // namespace

PluginLoader::PluginLoader(ProgIdRegistry& registry)
    : PluginLoader(registry, app::PluginFolder()) {}

PluginLoader::PluginLoader(ProgIdRegistry& registry, fs::path folder)
    : registry_(registry), folder_(std::move(folder)) {}

fs::path PluginLoader::ResolveLibrary(std::string_view library_name) const {
  if (library_name.empty() || library_name.find('/') != std::string_view::npos ||
      library_name.find('\\') != std::string_view::npos ||
      library_name.find('\0') != std::string_view::npos || library_name == "." ||
      library_name == "..") {
    return {};
  }
  std::string file(library_name);
  // The lower-case copy serves only to compare endings; the file keeps its own case. "Tools.DLL"
  // becomes "Tools" and then "Tools.so", while "Tools.SO" stays as it is.
  const std::string lower = text::ToLowerAscii(file);
  if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".dll") == 0) {
    file.resize(file.size() - 4);
  }
  if (!(lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".so") == 0)) file += ".so";
  return folder_ / file;
}

std::vector<std::string> PluginLoader::RegisterLibrary(std::string_view library_name) {
  const fs::path path = ResolveLibrary(library_name);
  if (path.empty()) {
    throw VelkinError(
        err::kInvalidCall, kSource,
        "A plug-in is named by its file name only: '" + std::string(library_name) + "'");
  }
  std::error_code ec;
  // canonical follows links and fails for a missing file, so the folder check below judges the
  // file that would really be loaded, not the link's own place.
  const fs::path real = fs::canonical(path, ec);
  if (ec || !fs::is_regular_file(real, ec)) {
    throw VelkinError(err::kFileNotFound, kSource,
                      "The plug-in '" + path.filename().string() + "' was not found in '" +
                          folder_.string() + "'");
  }
  if (!app::IsInsideFolder(real, folder_)) {
    throw VelkinError(err::kPathFileAccess, kSource,
                      "The plug-in '" + path.filename().string() +
                          "' lies outside the plug-in folder and is not loaded");
  }

  // Held until the registration returns. The mutex is not recursive, so a plug-in's
  // register_classes must not call RegisterLibrary on the same thread.
  std::lock_guard lock(DlMutex());
  // A library that registers classes is never closed: see the class comment.
  void* handle = dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    throw VelkinError(
        kErrorLoadingLibrary, kSource,
        "The plug-in '" + path.filename().string() + "' cannot be loaded: " + DlError());
  }
  dlerror();
  auto entry = reinterpret_cast<PluginEntryFunction>(dlsym(handle, kPluginEntrySymbol));
  if (!entry) {
    dlclose(handle);  // nothing of it ran beyond its constructors
    throw VelkinError(kEntryPointMissing, kSource,
                      "The library '" + path.filename().string() +
                          "' is not a plug-in: it has no " + kPluginEntrySymbol);
  }
  const PluginEntry* info = entry();
  // The version is compared before register_classes is called, because a library built for another
  // layout could not use the registrar correctly.
  if (!info || info->abi_version != kPluginAbiVersion || !info->register_classes) {
    // register_classes has not run yet, so the registry holds no factory whose code would vanish
    // with the library.
    dlclose(handle);
    throw VelkinError(kErrorLoadingLibrary, kSource,
                      "The plug-in '" + path.filename().string() +
                          "' was built for another version of the program");
  }
  RecordingRegistrar recorder(registry_);
  info->register_classes(recorder);
  return recorder.prog_ids_;
}

}  // namespace velkin::object
