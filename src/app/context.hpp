#pragma once
// The application context: built once on the manifest thread, then owned by the host.
#include "manifest/manifest.hpp"

namespace ordavin::app {

struct Context {
  manifest::Manifest manifest;
  manifest::AssetTable assets = manifest::AssetTable::embedded();
  manifest::Icon default_icon;
  manifest::PackageInfo package;
};

// Builds the context from what is compiled into the program. Cannot fail except by running out
// of memory.
Context build_context();

}  // namespace ordavin::app
