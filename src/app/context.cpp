#include "app/context.hpp"

namespace ordavin::app {

Context build_context() {
  Context context;
  context.manifest = manifest::build_manifest();
  context.assets = manifest::AssetTable::embedded();
  context.default_icon = manifest::default_window_icon();
  context.package = manifest::package_info();
  return context;
}

}  // namespace ordavin::app
