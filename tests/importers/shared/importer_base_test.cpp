/*
 * Checks that messages from an ImporterBase subclass reach its host unchanged, and that an import
 * runs to its end with no host, a throwing host or a cleared one.
 */
#include "importers/shared/importer_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "data_model/file.h"
#include "tests/importers/import_test_util.h"

namespace velkin::importers {
namespace {

// Sends what a real import sends and counts how far it got.
class Probe : public ImporterBase {
 public:
  // Progress is sent once as int16_t and once as double, so the test can see that each type
  // arrives as sent. The counter rises last, so it counts only runs that got through every
  // message.
  std::shared_ptr<VelkinData3::File> Process(const std::string& name) override {
    RaiseImporterMessage("Status", std::string("Reading ") + name);
    RaiseImporterMessage("Progress", int16_t{0});
    PumpHostEvents();
    RaiseImporterMessage("Progress", 50.0);
    ++finished;
    return std::make_shared<VelkinData3::File>();
  }
  int finished = 0;
};

TEST(ImporterBase, DeliversMessagesAsSentAndSurvivesAnyHost) {
  Probe probe;
  EXPECT_TRUE(probe.Process("a"));  // no host: nothing to send to
  EXPECT_EQ(probe.finished, 1);

  auto recorder = std::make_shared<test::RecordingHost>();
  probe.SetHost(recorder);
  probe.Process("b");
  ASSERT_EQ(recorder->messages.size(), 3u);
  EXPECT_EQ(recorder->Texts("Status"), std::vector<std::string>{"Reading b"});
  EXPECT_TRUE(std::holds_alternative<int16_t>(recorder->messages[1].second));
  EXPECT_TRUE(std::holds_alternative<double>(recorder->messages[2].second));

  probe.SetHost(std::make_shared<test::ThrowingHost>());
  // An exception from the host must not leave Process; otherwise the count would stay at 2.
  probe.Process("c");
  EXPECT_EQ(probe.finished, 3);

  probe.SetHost(nullptr);  // clears: the recorder hears nothing more
  probe.Process("d");
  EXPECT_EQ(recorder->messages.size(), 3u);
}

}  // namespace
}  // namespace velkin::importers
