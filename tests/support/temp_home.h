#pragma once

#include <filesystem>

namespace velkin::test {

// The fresh program folder ($VELKIN_HOME) made for this test process.
const std::filesystem::path& TempHome();

// Makes the fresh program folder and points VELKIN_HOME and VELKIN_BIN at it and the build's bin.
void SetUpTempHome();

// A fresh empty folder below the program folder, for one test.
std::filesystem::path FreshDir(const std::string& name);

}  // namespace velkin::test
