# The macOS application bundle: Vantelo.app in the build folder, with the program in
# Contents/MacOS, Info.plist, the icon in Contents/Resources and the catalogue in
# Contents/Resources/lib (copied there by the top-level vantelo_bundle_resources target).
# Included from Packaging.cmake on Apple.

# A bundle target writes <output folder>/Vantelo.app/Contents/MacOS/Vantelo itself.
set_target_properties(Vantelo PROPERTIES
  MACOSX_BUNDLE TRUE
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
  OUTPUT_NAME Vantelo
  MACOSX_BUNDLE_INFO_PLIST ${CMAKE_SOURCE_DIR}/packaging/macos/Info.plist.in
  MACOSX_BUNDLE_GUI_IDENTIFIER ${VANTELO_ID}
  MACOSX_BUNDLE_BUNDLE_NAME Vantelo
  MACOSX_BUNDLE_EXECUTABLE_NAME Vantelo
  MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
  MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
  MACOSX_BUNDLE_ICON_FILE Vantelo.icns
  MACOSX_BUNDLE_COPYRIGHT "© 2026 Orrindale. All rights reserved.")

# Vantelo.icns from the PNG sizes kept beside the SVG, when the system's iconutil is there.
find_program(VANTELO_ICONUTIL iconutil)
if(VANTELO_ICONUTIL)
  set(_iconset ${CMAKE_BINARY_DIR}/Vantelo.iconset)
  set(_icns ${CMAKE_BINARY_DIR}/Vantelo.icns)
  set(_copies)
  set(_inputs)
  # iconutil's names: icon_<points>x<points>[@2x].png
  foreach(pair 16:16 32:16@2x 32:32 64:32@2x 128:128 256:128@2x 256:256 512:256@2x 512:512)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 pixels)
    list(GET pair 1 name)
    string(REPLACE "@2x" "" points ${name})
    string(FIND ${name} "@2x" _retina)
    set(_suffix "")
    if(_retina GREATER -1)
      set(_suffix "@2x")
    endif()
    set(_src ${VANTELO_ICON_DIR}/${VANTELO_ID}-${pixels}.png)
    list(APPEND _inputs ${_src})
    list(APPEND _copies COMMAND ${CMAKE_COMMAND} -E copy ${_src}
         ${_iconset}/icon_${points}x${points}${_suffix}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${_icns}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${_iconset}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_iconset}
    ${_copies}
    COMMAND ${VANTELO_ICONUTIL} -c icns -o ${_icns} ${_iconset}
    DEPENDS ${_inputs}
    COMMENT "Making the bundle's icon")
  # The program may be defined in another folder, where this rule is not seen: a target of
  # this folder makes the file, the program's own folder learns that it is generated.
  add_custom_target(vantelo_icns DEPENDS ${_icns})
  add_dependencies(Vantelo vantelo_icns)
  target_sources(Vantelo PRIVATE ${_icns})
  set_source_files_properties(${_icns} TARGET_DIRECTORY Vantelo
                              PROPERTIES GENERATED TRUE MACOSX_PACKAGE_LOCATION Resources)
else()
  message(STATUS "iconutil not found: the bundle gets no Vantelo.icns")
endif()

# "cmake --install" and CPack put the whole bundle, catalogue included, into a disk image.
install(TARGETS Vantelo BUNDLE DESTINATION . COMPONENT app)
install(FILES ${CMAKE_SOURCE_DIR}/resources/profile.xml
        DESTINATION Vantelo.app/Contents/Resources/lib COMPONENT app)
# Qt's deployment (macdeployqt) copies the Qt frameworks and the other libraries the program
# links into the installed bundle, so that it runs on a Mac without them.
if(COMMAND qt_generate_deploy_app_script)
  if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
    qt_generate_deploy_app_script(TARGET Vantelo OUTPUT_SCRIPT _deploy NO_UNSUPPORTED_PLATFORM_ERROR)
  else()
    qt_generate_deploy_app_script(TARGET Vantelo FILENAME_VARIABLE _deploy NO_UNSUPPORTED_PLATFORM_ERROR)
  endif()
  install(SCRIPT ${_deploy} COMPONENT app)
endif()
set(CPACK_GENERATOR DragNDrop)
set(CPACK_PACKAGE_NAME Vantelo)
set(CPACK_PACKAGE_VENDOR Orrindale)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};app;/")
include(CPack)
