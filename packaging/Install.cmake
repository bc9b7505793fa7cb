# Installation and the .deb. The program finds its data beside itself, so the executable, the
# UI library and the data files go together into <prefix>/lib/keyloft/, and <prefix>/bin/keyloft
# links to the executable there. The udev rules, the desktop entry, the metainfo and the icons go
# where the system looks for them.
set(KL_INSTALL_DIR lib/keyloft)

# The UI library is the program's own: it stays beside it (the executable's RPATH is $ORIGIN).
install(TARGETS keyloft velaui RUNTIME DESTINATION ${KL_INSTALL_DIR} LIBRARY DESTINATION ${KL_INSTALL_DIR})
install(FILES ${KL_DATA_DIR}/config.xml DESTINATION ${KL_INSTALL_DIR})
install(DIRECTORY ${KL_DATA_DIR}/layouts ${KL_DATA_DIR}/language DESTINATION ${KL_INSTALL_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/skins DESTINATION ${KL_INSTALL_DIR})
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK ../${KL_INSTALL_DIR}/keyloft \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/keyloft\" SYMBOLIC)")

install(FILES ${CMAKE_BINARY_DIR}/packaging/70-keyloft.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/example.keyloft.Keyloft.desktop DESTINATION share/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/example.keyloft.Keyloft.metainfo.xml DESTINATION share/metainfo)

# Debian wants the changelog and the manual page compressed, reproducibly (no name, no time).
foreach(page debian/changelog keyloft.1)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${page} > ${CMAKE_BINARY_DIR}/packaging/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page})
  list(APPEND KL_COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(keyloft_docs ALL DEPENDS ${KL_COMPRESSED_DOCS})
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION share/doc/keyloft)
install(FILES ${CMAKE_BINARY_DIR}/packaging/keyloft.1.gz DESTINATION share/man/man1)

# The program's icon in the desktop's icon theme, drawn by tools/skingen.
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/skins/theme1/app/${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME example.keyloft.Keyloft.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME keyloft)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Keyloft <support@keyloft.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration program for RGB mechanical keyboards")
set(CPACK_PACKAGE_DESCRIPTION "Keyloft configures RGB mechanical keyboards connected by USB
cable or 2.4 GHz receiver: key functions on two layers, macros,
lighting effects and per-key colours, lighting that follows music
or the screen, profiles and updates.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the program's own library where the package puts it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://keyloft.example/")
# The maintainer scripts make udev read the new rules and apply them to keyboards already
# plugged in, so that the user need not re-plug.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
