#include "app/context.hpp"

#include "app/fatal.hpp"

namespace ordavin::app {

host::Context build_context() {
  host::Context context;
  context.manifest = manifest::build_manifest();
  context.assets = manifest::AssetTable::embedded();
  context.default_icon = manifest::default_window_icon();
  context.package = manifest::package_info();
  // Derived from compiled-in data: a failure is a fault of the build, reported as fatal.
  auto table = access::program_table();
  if (!table) fatal("deriving the command access table failed: " + table.message());
  context.access_table = std::move(table).value();
  return context;
}

}  // namespace ordavin::app
