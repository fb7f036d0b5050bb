#pragma once
// The external-open facility: the plugin group `shell`.
#include <memory>

#include "host/plugin.hpp"

namespace ordavin::commands {

class ShellPlugin final : public host::Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "shell"; }
  Status setup(const app::Context& context) override;
};

std::unique_ptr<host::Plugin> make_shell_plugin();

}  // namespace ordavin::commands
