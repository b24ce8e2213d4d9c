/*
 * Checks loading plug-in libraries from one folder and creating objects from the classes they
 * register. Each loader test builds a fresh folder with copies of the test libraries, and the
 * loader puts the classes it finds into the registry it was given. Failures are compared by the
 * number the error carries. The last test uses the registry alone, with factories written in
 * place.
 */
#include "platform/object/plugin_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/velkin_error.h"
#include "platform/object/prog_id_registry.h"
#include "tests/platform/object/greeter.h"
#include "tests/support/temp_home.h"

namespace velkin::object {
namespace {
namespace fs = std::filesystem;

// A plug-in folder holding copies of the test libraries.
fs::path PluginFolderWith(const std::string& name) {
  // The folder sits one level below the fresh directory, so its parent is a place outside the
  // plug-in folder that still belongs to the test.
  const fs::path folder = test::FreshDir(name) / "plugins";
  fs::create_directories(folder);
  for (const char* lib : {"greeter.so", "old_greeter.so", "plain.so"}) {
    fs::copy_file(fs::path(TEST_PLUGIN_DIR) / lib, folder / lib);
  }
  return folder;
}

// Gives 0 when nothing was thrown, so a library accepted by mistake fails its case, as each
// expects a nonzero number.
int32_t ErrorNumber(PluginLoader& loader, const std::string& name) {
  try {
    loader.RegisterLibrary(name);
  } catch (const VelkinError& e) {
    return e.number();
  }
  return 0;
}

TEST(PluginLoader, RegistersTheClassesOfALibraryInItsFolder) {
  ProgIdRegistry registry;
  PluginLoader loader(registry, PluginFolderWith("good"));
  EXPECT_FALSE(registry.IsRegistered("VelkinTest.Greeter"));
  // Only .so files were copied, so the .dll name must be mapped to greeter.so.
  EXPECT_EQ(loader.RegisterLibrary("greeter.dll"), std::vector<std::string>{"VelkinTest.Greeter"});
  EXPECT_TRUE(registry.IsRegistered("velkintest.greeter"));  // ProgIDs ignore case
  auto greeter = registry.Create<Greeter>("VELKINTEST.GREETER");
  EXPECT_EQ(greeter->Greet(), "hello from a plug-in");
  // The same name in its other spellings names the same file.
  EXPECT_EQ(loader.ResolveLibrary("greeter"), loader.ResolveLibrary("greeter.so"));
}

TEST(PluginLoader, RefusesWhatIsNotAPluginOfThisProgramInItsFolder) {
  ProgIdRegistry registry;
  const fs::path folder = PluginFolderWith("refused");
  PluginLoader loader(registry, folder);

  // Outside code reached through a link in the folder, or by a path.
  fs::copy_file(folder / "greeter.so", folder.parent_path() / "outside.so");
  fs::create_symlink(folder.parent_path() / "outside.so", folder / "link.so");
  std::ofstream(folder / "garbage.so") << "not an ELF file";

  // A name with a path in it, or an empty one, gives 5 before any question of existence; a link
  // leading out of the folder gives 75. plain.so has no entry function and gives 453, while a
  // wrong ABI and a file that can't be loaded both give 48.
  const struct {
    const char* name;
    int32_t error;
  } cases[] = {
      {"missing", 53}, {"link", 75},   {"../outside", 5},   {"/tmp/x.so", 5}, {"", 5},
      {"..", 5},       {"plain", 453}, {"old_greeter", 48}, {"garbage", 48},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorNumber(loader, c.name), c.error) << c.name;
  EXPECT_TRUE(registry.ProgIds().empty());
}

TEST(ProgIdRegistry, CreatesOnlyKnownClassesOfTheExpectedInterface) {
  ProgIdRegistry registry;
  // A factory that returns null ends in the same error, 429, as an unknown ProgID, so callers
  // never receive a null object.
  registry.RegisterClass("Test.Null", Greeter::kInterfaceId, [] { return nullptr; });
  // The factory's result says nothing about its type, so only the interface id keeps this int from
  // being used as a Greeter.
  registry.RegisterClass("Test.Other", "another/1", [] { return std::make_shared<int>(1); });
  const struct {
    const char* prog_id;
    int32_t error;
  } cases[] = {{"Test.Missing", 429}, {"Test.Null", 429}, {"Test.Other", 13}};
  for (const auto& c : cases) {
    try {
      registry.Create<Greeter>(c.prog_id);
      ADD_FAILURE() << c.prog_id;
    } catch (const VelkinError& e) {
      EXPECT_EQ(e.number(), c.error) << c.prog_id;
    }
  }
  // Removal ignores case too, while ProgIds lists a name as it was registered.
  registry.Unregister("test.other");
  EXPECT_EQ(registry.ProgIds(), std::vector<std::string>{"Test.Null"});
}

}  // namespace
}  // namespace velkin::object
