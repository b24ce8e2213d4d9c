#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/plugin_abi.h"

namespace velkin::object {

// Classes creatable by ProgID. ProgIDs match without regard to case. Each class is recorded
// with the interface it implements, so creation can refuse a caller that expects another one
// without relying on run-time type information across library boundaries.
class ProgIdRegistry : public ClassRegistrar {
 public:
  ProgIdRegistry() = default;
  ProgIdRegistry(const ProgIdRegistry&) = delete;
  ProgIdRegistry& operator=(const ProgIdRegistry&) = delete;

  // The registry the programs share.
  static ProgIdRegistry& Global();

  // A later registration of the same ProgID replaces the earlier one.
  void RegisterClass(std::string_view prog_id, std::string_view interface_id,
                     ObjectFactory factory) override;
  void Unregister(std::string_view prog_id);
  bool IsRegistered(std::string_view prog_id) const;
  std::vector<std::string> ProgIds() const;

  // A new object of the class. Throws VelkinError 429 when the ProgID is unknown or the factory
  // gives nothing, 13 when the class implements another interface.
  std::shared_ptr<void> CreateObject(std::string_view prog_id, std::string_view interface_id) const;

  // T names its interface in `T::kInterfaceId`.
  template <typename T>
  std::shared_ptr<T> Create(std::string_view prog_id) const {
    return std::static_pointer_cast<T>(CreateObject(prog_id, T::kInterfaceId));
  }

 private:
  struct ClassInfo {
    std::string prog_id;
    std::string interface_id;
    ObjectFactory factory;
  };
  static std::string Key(std::string_view prog_id);

  mutable std::mutex mutex_;
  std::map<std::string, ClassInfo> classes_;
};

}  // namespace velkin::object
