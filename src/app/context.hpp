#pragma once
// The application context: built once on the manifest thread, then owned by the host.
#include "access/table.hpp"
#include "manifest/manifest.hpp"

namespace ordavin::app {

struct Context {
  manifest::Manifest manifest;
  manifest::AssetTable assets = manifest::AssetTable::embedded();
  manifest::Icon default_icon;
  manifest::PackageInfo package;
  access::CommandAccessTable access_table;  // derived from the catalogue; read-only from here on
};

// Builds the context from what is compiled into the program. Cannot fail except by running out
// of memory.
Context build_context();

}  // namespace ordavin::app
