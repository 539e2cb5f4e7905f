# What `cmake --install` puts under the prefix (also into DESTDIR), and the
# Debian package that CPack makes of it:
#
#   lib/qorvantessary/qorvantessary    the executable
#   lib/qorvantessary/libqorvantessary-engine.so
#                                      its engine module (the web view and the
#                                      HTTP client), which it opens by the path
#                                      of its own folder
#   bin/qorvantessary                  a relative link to the executable
#   share/applications/com.qorvan.tess.desktop
#   share/metainfo/com.qorvan.tess.metainfo.xml
#   share/icons/hicolor/{32x32,128x128,128x128@2}/apps/com.qorvan.tess.png
include(GNUInstallDirs)

set(VANDREL_APP_ID com.qorvan.tess)
set(VANDREL_EXECUTABLE qorvantessary)
set(VANDREL_DESCRIPTION "QorvanTessary桌面壳")
set(VANDREL_INSTALL_APPDIR lib/${VANDREL_EXECUTABLE})
set(install_staging ${CMAKE_BINARY_DIR}/install)

# The executable and its module, side by side. The executable has no run
# path: it links nothing of its own folder, and opens the module by its
# absolute path. (A run path to be set at install time would also make CMake
# pad the build tree's one with empty entries, which the loader reads as the
# working folder.)
install(TARGETS qorvantessary ${VANDREL_ENGINE_MODULE}
  RUNTIME DESTINATION ${VANDREL_INSTALL_APPDIR}
  LIBRARY DESTINATION ${VANDREL_INSTALL_APPDIR})

# The command on PATH is a link, so that the executable's own folder is the
# one its module sits in (/proc/self/exe names the file the link points to).
file(RELATIVE_PATH link_target /${CMAKE_INSTALL_BINDIR} /${VANDREL_INSTALL_APPDIR}/${VANDREL_EXECUTABLE})
file(MAKE_DIRECTORY ${install_staging})
file(CREATE_LINK ${link_target} ${install_staging}/${VANDREL_EXECUTABLE} SYMBOLIC)
install(FILES ${install_staging}/${VANDREL_EXECUTABLE} DESTINATION ${CMAKE_INSTALL_BINDIR})

# Identity: the desktop entry and the AppStream metainfo, named after the
# application identifier, and the icon in the hicolor theme.
foreach(file ${VANDREL_APP_ID}.desktop ${VANDREL_APP_ID}.metainfo.xml)
  configure_file(${PROJECT_SOURCE_DIR}/assets/linux/${file}.in ${install_staging}/${file} @ONLY)
endforeach()
install(FILES ${install_staging}/${VANDREL_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${install_staging}/${VANDREL_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(icon 32:32x32 128:128x128 256:128x128@2)
  string(REPLACE ":" ";" icon ${icon})
  list(GET icon 0 side)
  list(GET icon 1 theme_folder)
  install(FILES ${GEN_DIR}/icon-${side}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${theme_folder}/apps
    RENAME ${VANDREL_APP_ID}.png)
endforeach()

# The Debian package: qorvantessary_<version>_<arch>.deb, its dependencies
# found by dpkg-shlibdeps from what the installed files link to.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VANDREL_EXECUTABLE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Qorvan)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${VANDREL_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION "A small desktop shell for one remote web workspace.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER Qorvan)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR})
# The menu and the pages are Chinese texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-noto-cjk)
include(CPack)
