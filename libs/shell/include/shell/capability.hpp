#pragma once
// Shell and plug-in operations are named "plugin:" + plug-in + "|" + operation; each call of one
// passes the capability check before it reaches the plug-in. The program's own commands do not.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell {

struct OperationKey {
  std::string plugin;
  std::string operation;
  bool operator==(const OperationKey&) const = default;
};

// Splits "plugin:NAME|OP"; none when `command` is not an operation key (then it is one of the
// program's own commands). Both halves must be non-empty, and NAME holds no "|".
std::optional<OperationKey> parse_operation_key(std::string_view command);

struct CapabilityRequest {
  std::string_view key;            // the whole "plugin:NAME|OP"
  std::string_view window_label;   // the calling window
  std::string_view webview_label;  // the calling web view (the same as the window here)
  bool local_page = false;         // the page is one of the program's embedded pages
};

// The scope values the admitting entries contribute; the plug-in applies them to its argument.
struct CapabilityScopes {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

class CapabilityCheck {
 public:
  virtual ~CapabilityCheck() = default;
  // The scopes of an admitted call, or none when the call is refused.
  virtual std::optional<CapabilityScopes> admit(const CapabilityRequest& request) const = 0;
};

// Admits nothing: a shell built without a table refuses every operation.
class DenyAllCapabilities final : public CapabilityCheck {
 public:
  std::optional<CapabilityScopes> admit(const CapabilityRequest&) const override {
    return std::nullopt;
  }
};

// The refusal text of a call the check does not admit.
std::string not_allowed_by_acl(std::string_view key);

}  // namespace shell
