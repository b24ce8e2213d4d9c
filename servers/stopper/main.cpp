/*
 * Joins the arguments with single spaces, hands the line to modKillMain::Main and exits with 0
 * regardless.
 */
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "servers/stopper/mod_kill_main.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command_line += ' ';
    command_line += argv[i];
  }
  modKillMain::Main(command_line, std::cout);
  return 0;
}
