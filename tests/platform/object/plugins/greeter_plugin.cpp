// A plug-in with one class, built once for the current plug-in ABI and once for an old one.
#include <memory>

#include "platform/object/plugin_abi.h"
#include "tests/platform/object/greeter.h"

namespace {
class Hello : public Greeter {
 public:
  std::string Greet() const override { return "hello from a plug-in"; }
};

void Register(velkin::object::ClassRegistrar& registrar) {
  registrar.RegisterClass("VelkinTest.Greeter", Greeter::kInterfaceId, [] {
    std::shared_ptr<Greeter> g = std::make_shared<Hello>();
    return std::static_pointer_cast<void>(g);
  });
}

const velkin::object::PluginEntry kEntry{TEST_PLUGIN_ABI, &Register};
}  // namespace

VELKIN_PLUGIN_EXPORT const velkin::object::PluginEntry* VelkinPluginEntry() { return &kEntry; }
