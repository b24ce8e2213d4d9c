/*
 * Runs a tool from VELKIN_BIN_DIR to its end and returns its exit code and standard output.
 */
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>

namespace velkin::test {

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

inline ToolRun RunTool(const char* name, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString(VELKIN_BIN_DIR) + "/" + name, args);
  // A failed start or a 20-second timeout fails the test but still returns a result.
  EXPECT_TRUE(p.waitForFinished(20000)) << name;
  return {p.exitCode(), p.readAllStandardOutput().toStdString()};
}

}  // namespace velkin::test
