#pragma once

#include <string>

// The interface the test plug-ins implement.
class Greeter {
 public:
  static constexpr char kInterfaceId[] = "velkin.test.Greeter/1";
  virtual ~Greeter() = default;
  virtual std::string Greet() const = 0;
};
