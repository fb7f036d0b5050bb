# Our own code is compiled with a broad set of warnings; third-party headers come in as system
# includes. Warnings stop the build only where asked (ORDAVIN_WERROR: the developer presets and
# CI), so that a packager's build with another compiler version is not stopped by a new warning.
option(ORDAVIN_WERROR "Treat warnings in Ordavin's own code as errors" OFF)

add_library(ordavin_warnings INTERFACE)
target_compile_options(ordavin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wformat=2
  -Wimplicit-fallthrough)
if(ORDAVIN_WERROR)
  target_compile_options(ordavin_warnings INTERFACE -Werror)
endif()
