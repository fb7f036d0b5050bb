# Warnings are errors for our own code only; third-party headers come in as system includes.
add_library(ordavin_warnings INTERFACE)
target_compile_options(ordavin_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference -Wformat=2
  -Wimplicit-fallthrough -Werror)
