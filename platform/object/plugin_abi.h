#pragma once

// What a plug-in library and the program agree on. A plug-in exports exactly one C function,
// `VelkinPluginEntry`, returning a PluginEntry; the loader checks its ABI version before it calls
// the library's registration, so a library built against another layout is refused before any
// object crosses between them. Loading the library (dlopen) already runs its static
// constructors, before any version can be asked for: a plug-in keeps them free of anything that
// touches the program's types. Plug-ins come only from the program's own plug-in folder.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace velkin::object {

// Raised whenever a class or interface exchanged with plug-ins changes layout; plug-ins take it
// from here when they are built, so this is the one place to raise it.
inline constexpr uint32_t kPluginAbiVersion = 1;
inline constexpr char kPluginEntrySymbol[] = "VelkinPluginEntry";

// Makes one new object; the caller casts it to the interface it was registered with.
using ObjectFactory = std::function<std::shared_ptr<void>()>;

// What a plug-in sees of the registry while it registers its classes.
class ClassRegistrar {
 public:
  virtual void RegisterClass(std::string_view prog_id, std::string_view interface_id,
                             ObjectFactory factory) = 0;

 protected:
  ~ClassRegistrar() = default;
};

struct PluginEntry {
  uint32_t abi_version;
  void (*register_classes)(ClassRegistrar& registrar);
};

using PluginEntryFunction = const PluginEntry* (*)();

}  // namespace velkin::object

// Marks the one function a plug-in exports.
#define VELKIN_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
