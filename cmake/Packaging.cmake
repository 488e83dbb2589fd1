# The Debian package: the installed copy in /usr/lib/vorazar with its Info.json, the command
# /usr/bin/vorazar with its manual page, the desktop entry, and the copyright and changelog files
# Debian asks of every package. `cmake --build build --target package`.
set(vorazar_package_stage ${PROJECT_BINARY_DIR}/package-stage)
file(MAKE_DIRECTORY ${vorazar_package_stage})
file(CREATE_LINK ../lib/vorazar/vorazar ${vorazar_package_stage}/vorazar SYMBOLIC)
file(WRITE ${vorazar_package_stage}/app.vorazar.Vorazar.desktop
"[Desktop Entry]
Type=Application
Name=Vorazar
Comment=Arrange windows with shortcuts, edge snapping and layouts
Exec=/usr/bin/vorazar
Icon=preferences-system-windows
Categories=Utility;
Keywords=window;layout;tiling;snap;shortcut;switcher;monitor;
StartupNotify=false
")

install(TARGETS vorazar RUNTIME DESTINATION lib/vorazar)
# The root side of an update's installation, at the fixed path the updater hands to pkexec.
install(TARGETS vorazar-install-update RUNTIME DESTINATION libexec/vorazar)
install(FILES ${PROJECT_BINARY_DIR}/src/App/installed/Info.json DESTINATION lib/vorazar)
# CMake's strip leaves the compilers' and the linker's version notes (.comment, .note), which
# dh_strip takes out of a Debian package's programs; so does this, before the signing.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program lib/vorazar/vorazar libexec/vorazar/vorazar-install-update)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\" RESULT_VARIABLE strip_status)
      if(NOT strip_status EQUAL 0)
        message(FATAL_ERROR \"\${program} could not be stripped of its notes\")
      endif()
    endforeach()
  endif()")
# Signed after the strip, with the maker's key when the build has one.
if(VORAZAR_SIGNING_KEY_FILE)
  install(CODE "
    execute_process(COMMAND \"$<TARGET_FILE:vorazar-sign-copy>\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/vorazar\"
                            \"${VORAZAR_SIGNING_KEY_FILE}\" RESULT_VARIABLE signing_status)
    if(NOT signing_status EQUAL 0)
      message(FATAL_ERROR \"the installed copy could not be signed\")
    endif()")
endif()
install(FILES ${vorazar_package_stage}/vorazar DESTINATION bin)
install(FILES ${vorazar_package_stage}/app.vorazar.Vorazar.desktop DESTINATION share/applications)

# The manual page and the changelog carry the version; both are compressed without a name or a
# time stamp (gzip -n), so the same sources make the same package.
configure_file(${PROJECT_SOURCE_DIR}/packaging/vorazar.1 ${vorazar_package_stage}/vorazar.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${vorazar_package_stage}/changelog @ONLY)
foreach(vorazar_compressed vorazar.1 changelog)
  execute_process(COMMAND gzip -n -9 -c ${vorazar_package_stage}/${vorazar_compressed}
                  OUTPUT_FILE ${vorazar_package_stage}/${vorazar_compressed}.gz RESULT_VARIABLE vorazar_gzip_status)
  if(NOT vorazar_gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${vorazar_compressed}")
  endif()
endforeach()
install(FILES ${vorazar_package_stage}/vorazar.1.gz DESTINATION share/man/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${vorazar_package_stage}/changelog.gz
        DESTINATION share/doc/vorazar)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorazar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Window manager companion: layouts, snapping, switcher and previews")
# The long description; CPack puts the summary above it as the synopsis.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vorazar runs beside an X11 desktop's own window manager and places the
windows of other programs by keyboard shortcut (halves, thirds, quarters,
tiling, other monitors), by dragging them to a screen edge, and through a
window switcher with previews. It lives in the panel's system tray.
.
It needs an X11 session: under Wayland it cannot see or move other
programs' windows.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE vorazar_package_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${vorazar_package_architecture})
set(CPACK_DEBIAN_FILE_NAME vorazar_${PROJECT_VERSION}_${vorazar_package_architecture}.deb)
# Where `package` writes it; the start-up test installs the copy from it.
set(VORAZAR_PACKAGE_FILE ${PROJECT_BINARY_DIR}/${CPACK_DEBIAN_FILE_NAME})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vorazar developers <dev@vorazar.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Ejecting drives needs udisks2; event sounds play through the desktop's sound server from the
# freedesktop sound theme. Only a build with an update feed recommends what updates need: the
# system's certificate authorities for the checks, pkexec (policykit-1 before it was split) for
# the installations.
set(vorazar_package_recommends "udisks2, libcanberra-pulse, sound-theme-freedesktop")
if(VORAZAR_UPDATE_FEED_URL)
  string(PREPEND vorazar_package_recommends "ca-certificates, pkexec | policykit-1, ")
endif()
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${vorazar_package_recommends}")
set(CPACK_STRIP_FILES ON)
include(CPack)
