// Linked into the tests that hold a CTest resource lock: the same lock, taken machine-wide while
// the tests run (not while CTest lists them), so copies of the suite run from several build
// folders at once, and benchmarks and commands run by hand under the lock, never share the
// servers' fixed ports.

#include "tests/support/machine_lock.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MachineLockEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    lock_ = std::make_unique<velkin::test::MachineLock>(VELKIN_MACHINE_LOCK);
    if (!lock_->Held()) GTEST_SKIP() << "no machine-wide lock: " << lock_->Error();
  }
  void TearDown() override { lock_.reset(); }

 private:
  std::unique_ptr<velkin::test::MachineLock> lock_;
};

[[maybe_unused]] ::testing::Environment* const g_lock =
    ::testing::AddGlobalTestEnvironment(new MachineLockEnvironment);

}  // namespace
