# Installing and packing the program: the application bundle with the program and its data,
# and on Linux the desktop integration around it, packed by CPack into a Debian package
# (scripts/package.sh). Only the component "app" is installed; tests and benchmarks never are.
# Included from the top-level CMakeLists.txt after the program's target is defined.

set(VANTELO_ID com.orrindale.vantelo)
set(VANTELO_ICON_DIR ${CMAKE_SOURCE_DIR}/resources/icons)

if(APPLE)
  include(${CMAKE_CURRENT_LIST_DIR}/MacBundle.cmake)
  return()
endif()

if(NOT UNIX)
  return()
endif()

# "install" and "package" take what is built; scripts/package.sh builds the program first,
# so packing does not build every test and benchmark of the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Relocations resolved at start and then made read-only, as Debian builds its programs.
target_link_options(Vantelo PRIVATE LINKER:-z,relro LINKER:-z,now)

# The bundle keeps the layout of the build folder's Vantelo.app: the program in Contents/MacOS,
# the catalogue in Contents/Resources/lib, which the program finds from its own folder.
set(VANTELO_INSTALL_BUNDLE lib/vantelo/Vantelo.app)
install(TARGETS Vantelo RUNTIME DESTINATION ${VANTELO_INSTALL_BUNDLE}/Contents/MacOS COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/resources/profile.xml
        DESTINATION ${VANTELO_INSTALL_BUNDLE}/Contents/Resources/lib COMPONENT app)

# /usr/bin/vantelo: a relative link to the program inside the bundle.
set(VANTELO_PKG_STAGE ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VANTELO_PKG_STAGE})
file(CREATE_LINK ../${VANTELO_INSTALL_BUNDLE}/Contents/MacOS/Vantelo ${VANTELO_PKG_STAGE}/vantelo SYMBOLIC)
install(FILES ${VANTELO_PKG_STAGE}/vantelo DESTINATION bin COMPONENT app)

# Desktop entry, AppStream metadata and the icon in the hicolor theme.
set(VANTELO_LINUX_DIR ${CMAKE_SOURCE_DIR}/packaging/linux)
install(FILES ${VANTELO_LINUX_DIR}/${VANTELO_ID}.desktop DESTINATION share/applications COMPONENT app)
install(FILES ${VANTELO_LINUX_DIR}/${VANTELO_ID}.metainfo.xml DESTINATION share/metainfo COMPONENT app)
install(FILES ${VANTELO_ICON_DIR}/${VANTELO_ID}.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT app)
foreach(size 48 128 256)
  install(FILES ${VANTELO_ICON_DIR}/${VANTELO_ID}-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${VANTELO_ID}.png COMPONENT app)
endforeach()

# Debian's documentation files: the copyright file as it stands, the changelog and the manual
# page compressed without a time stamp.
find_program(VANTELO_GZIP gzip REQUIRED)
foreach(doc changelog vantelo.1)
  execute_process(COMMAND ${VANTELO_GZIP} -9nc ${VANTELO_LINUX_DIR}/${doc}
                  OUTPUT_FILE ${VANTELO_PKG_STAGE}/${doc}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${VANTELO_LINUX_DIR}/changelog ${VANTELO_LINUX_DIR}/vantelo.1)
install(FILES ${VANTELO_LINUX_DIR}/copyright ${VANTELO_PKG_STAGE}/changelog.gz
        DESTINATION share/doc/vantelo COMPONENT app)
install(FILES ${VANTELO_PKG_STAGE}/vantelo.1.gz DESTINATION share/man/man1 COMPONENT app)

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantelo)
set(CPACK_PACKAGE_VENDOR Orrindale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Orrindale <vantelo@orrindale.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video downloader and converter")
set(CPACK_PACKAGE_DESCRIPTION
    "Vantelo keeps a list of video page addresses and downloads the videos one
after another into a folder of your choice, with the progress, speed and
time left of each download. Each finished download can be converted to an
audio or video format such as MP3, AAC or MP4.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};app;/")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.orrindale.com/vantelo/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The downloader tool is a Python program and merges separate video and audio with the ffmpeg
# program, and gpgv checks the signatures of its updates; the history is an SQLite file that Qt
# reads through its SQLite driver, a plugin the program does not link; the opener, WebP thumbnails and Qt's own
# texts in the user's language (Cancel, Close, key names) come from the recommended packages.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, ffmpeg, gpgv, libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-image-formats-plugins, qt6-translations-l10n")
include(CPack)
