#pragma once
// An environment read from a table, with an optional passwd home, for tests that must not see
// the real variables of the process running them.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/paths.hpp"

namespace platform::testing {

class FakeEnvironment : public Environment {
 public:
  std::map<std::string, std::string, std::less<>> vars;
  std::optional<std::string> passwd;

  std::optional<std::string> get(std::string_view name) const override {
    auto found = vars.find(name);
    if (found == vars.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> passwd_home() const override { return passwd; }
};

}  // namespace platform::testing
