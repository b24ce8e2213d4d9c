/*
 * Keeps a table from class name to factory and makes objects from it on request. Registration
 * stores the factory under the lower-cased name, and creation finds it the same way, compares the
 * interface text and then calls it. One mutex guards the table, and it is released before a
 * factory runs.
 */
#include "platform/object/prog_id_registry.h"

#include "platform/base/text_codec.h"
#include "platform/base/velkin_error.h"

namespace velkin::object {
namespace {
constexpr char kSource[] = "ProgIdRegistry";
constexpr int32_t kCannotCreateObject = 429;
}  // namespace

// Built on the first call, so code that registers during static initialization finds it ready
// whatever the order.
ProgIdRegistry& ProgIdRegistry::Global() {
  static ProgIdRegistry registry;
  return registry;
}

std::string ProgIdRegistry::Key(std::string_view prog_id) { return text::ToLowerAscii(prog_id); }

void ProgIdRegistry::RegisterClass(std::string_view prog_id, std::string_view interface_id,
                                   ObjectFactory factory) {
  if (prog_id.empty() || !factory) {
    throw VelkinError(err::kInvalidCall, kSource, "A class needs a ProgID and a factory");
  }
  std::lock_guard lock(mutex_);
  // The key is folded but the record keeps the spelling given: "App.Main" is found as "app.main"
  // and listed as "App.Main".
  classes_[Key(prog_id)] = {std::string(prog_id), std::string(interface_id), std::move(factory)};
}

void ProgIdRegistry::Unregister(std::string_view prog_id) {
  std::lock_guard lock(mutex_);
  classes_.erase(Key(prog_id));
}

bool ProgIdRegistry::IsRegistered(std::string_view prog_id) const {
  std::lock_guard lock(mutex_);
  return classes_.count(Key(prog_id)) > 0;
}

std::vector<std::string> ProgIdRegistry::ProgIds() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> ids;
  for (const auto& [key, info] : classes_) ids.push_back(info.prog_id);
  return ids;
}

std::shared_ptr<void> ProgIdRegistry::CreateObject(std::string_view prog_id,
                                                   std::string_view interface_id) const {
  ObjectFactory factory;
  {
    std::lock_guard lock(mutex_);
    const auto it = classes_.find(Key(prog_id));
    if (it == classes_.end()) {
      throw VelkinError(kCannotCreateObject, kSource,
                        "ActiveX component can't create object: no class is registered as '" +
                            std::string(prog_id) + "'");
    }
    // Unlike ProgIDs, interface ids must match exactly. Create casts from a void pointer on the
    // strength of this comparison alone.
    if (it->second.interface_id != interface_id) {
      throw VelkinError(err::kTypeMismatch, kSource,
                        "The class '" + std::string(prog_id) + "' implements '" +
                            it->second.interface_id + "', not '" + std::string(interface_id) + "'");
    }
    // A copy, so a class unregistered or replaced on another thread does not destroy the factory
    // during the call.
    factory = it->second.factory;
  }
  // Outside the lock: a factory may itself create objects.
  std::shared_ptr<void> object = factory();
  if (!object) {
    throw VelkinError(kCannotCreateObject, kSource,
                      "ActiveX component can't create object: '" + std::string(prog_id) + "'");
  }
  return object;
}

}  // namespace velkin::object
