# The Debian package: the installed copy in /usr/lib/vorazar with its Info.json, the command
# /usr/bin/vorazar and the desktop entry. `cmake --build build --target package`.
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
StartupNotify=false
")

install(TARGETS vorazar RUNTIME DESTINATION lib/vorazar)
# The root side of an update's installation, at the fixed path the updater hands to pkexec.
install(TARGETS vorazar-install-update RUNTIME DESTINATION libexec/vorazar)
install(FILES ${PROJECT_BINARY_DIR}/src/App/installed/Info.json DESTINATION lib/vorazar)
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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorazar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Window manager companion: layouts, snapping, switcher and previews")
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
# Update checks need the system's certificate authorities, installations pkexec (policykit-1
# before it was split), ejecting drives udisks2; event sounds play through the desktop's sound
# server from the freedesktop sound theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, pkexec | policykit-1, udisks2, libcanberra-pulse, sound-theme-freedesktop")
set(CPACK_STRIP_FILES ON)
include(CPack)
