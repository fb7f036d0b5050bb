# What `cmake --install` puts in place on Linux, and the Debian package made from it (CPack).
#
#   <bindir>/ordavin                                  the program
#   <libdir>/ordavin/webext/libordavin-webext.so      its web-process extension, found from the
#                                                     program's own folder (src/gtk/ui/gtk_host.cpp)
#   <datadir>/applications/<identifier>.desktop       desktop entry; Exec names the installed program
#   <datadir>/icons/hicolor/<size>/apps/<identifier>.png (and scalable/.svg)
#   <datadir>/metainfo/<identifier>.metainfo.xml      AppStream metadata
#   <datadir>/doc/ordavin/copyright                   the copyright file Debian's policy asks of a package
#
# The harness and the other test tools are never installed.
include(GNUInstallDirs)

set(ORDAVIN_RELEASE_DATE "2026-12-14" CACHE STRING "Release date of this version (AppStream metadata)")
set(ORDAVIN_PACKAGE_MAINTAINER "Kestrovan <packages@ordavin.example>" CACHE STRING
  "Maintainer field of the Debian package")

# What the program is, for the package's description and the AppStream metadata (lines kept
# short for the package's control file).
set(ORDAVIN_LONG_DESCRIPTION
"${ORDAVIN_PRODUCT_NAME} is the desktop client of the ${ORDAVIN_PRODUCT_NAME} chat service, an intelligent
model aggregation platform that brings several AI models together. It opens
the service's web app in its own window.")

set(linux_resources "${PROJECT_SOURCE_DIR}/resources/linux")
set(linux_out "${PROJECT_BINARY_DIR}/linux")

install(TARGETS ordavin RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(TARGETS ordavin-webext LIBRARY DESTINATION "${ORDAVIN_WEBEXT_INSTALL_DIR}")

# --- icons: the pictures the program and the Windows icon are made from -----------------------
foreach(size IN LISTS ORDAVIN_DESKTOP_ICON_SIZES)
  install(FILES "${ORDAVIN_ICON_DIR}/${size}x${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${ORDAVIN_IDENTIFIER}.png")
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/resources/icon.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${ORDAVIN_IDENTIFIER}.svg")

# --- AppStream metadata ------------------------------------------------------------------------
function(ordavin_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
block(SCOPE_FOR VARIABLES)
  foreach(name ORDAVIN_PRODUCT_NAME ORDAVIN_IDENTIFIER ORDAVIN_DESCRIPTION ORDAVIN_SUMMARY ORDAVIN_LONG_DESCRIPTION
               ORDAVIN_SERVICE_URL ORDAVIN_RELEASE_DATE)
    ordavin_xml_escape(${name} "${${name}}")
  endforeach()
  configure_file("${linux_resources}/app.metainfo.xml.in" "${linux_out}/${ORDAVIN_IDENTIFIER}.metainfo.xml" @ONLY)
endblock()
install(FILES "${linux_out}/${ORDAVIN_IDENTIFIER}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# --- copyright file (machine-readable format), where Debian's policy puts it ------------------
configure_file("${linux_resources}/copyright.in" "${linux_out}/copyright" @ONLY)
install(FILES "${linux_out}/copyright" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/ordavin")

# --- desktop entry: written at install time, when the program's final place is known ----------
configure_file("${linux_resources}/install_desktop_entry.cmake.in" "${linux_out}/install_desktop_entry.cmake" @ONLY)
install(SCRIPT "${linux_out}/install_desktop_entry.cmake")

# --- the Debian package ------------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ordavin)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR Kestrovan)
set(CPACK_PACKAGE_CONTACT "${ORDAVIN_PACKAGE_MAINTAINER}")
# A control file has one description, read in every language: the English summary (translations
# of it reach users through Debian's own translation service, as for any package).
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${ORDAVIN_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "${ORDAVIN_LONG_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${ORDAVIN_SERVICE_URL}")
# Depends: the programs WebKit's web-process sandbox runs (the program starts without them, but
# then shows its pages unsandboxed), and, added by dpkg-shlibdeps, the libraries the binaries
# really link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The binaries go in stripped; their debug information goes into ordavin-dbgsym (.ddeb).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
# The package builder marks the program with the kind of package it went into (the bundle type
# a page may ask for), before the binaries are stripped.
set(CPACK_PRE_BUILD_SCRIPTS "${linux_out}/mark_bundle_kind.cmake")
configure_file("${linux_resources}/mark_bundle_kind.cmake.in" "${linux_out}/mark_bundle_kind.cmake" @ONLY)
include(CPack)
