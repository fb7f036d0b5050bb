#pragma once
// Builds the application context from what is compiled into the program.
#include "host/context.hpp"

namespace ordavin::app {

// Cannot fail except by running out of memory.
host::Context build_context();

}  // namespace ordavin::app
