#pragma once
// The application context: built once on the manifest thread (app::build_context), then owned by
// the host.
#include "access/table.hpp"
#include "manifest/manifest.hpp"

namespace ordavin::host {

struct Context {
  manifest::Manifest manifest;
  manifest::AssetTable assets = manifest::AssetTable::embedded();
  manifest::Icon default_icon;
  manifest::PackageInfo package;
  access::CommandAccessTable access_table;  // derived from the catalogue; read-only from here on
};

}  // namespace ordavin::host
