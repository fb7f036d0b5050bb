# Every dependency comes from the system (Debian packages on Linux, the cross-built prefix for
# Windows); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)

if(NOT WIN32 AND ORDAVIN_BUILD_HOST)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_EXT REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
endif()
if(NOT WIN32)
  # The glue's protocol library and the external open's hand-off (built with the host or not).
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 gio-unix-2.0)
endif()

# The Unicode Character Database (Debian: unicode-data) for the generated Unicode tables.
find_path(ORDAVIN_UCD_DIR DerivedCoreProperties.txt PATHS /usr/share/unicode
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

find_program(BROTLI_EXECUTABLE brotli REQUIRED)
find_program(RSVG_CONVERT_EXECUTABLE rsvg-convert REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
