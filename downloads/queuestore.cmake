# The kept list (downloads/queuestore.*, and downloads/queuesaver.* that writes it off the
# user-interface thread): window-free, Qt Core and Gui (pictures) and pugixml.
# Its sources are taken out of vantelo_downloads, whose folder glob also finds them, and the
# download library links it instead.
set(VANTELO_QUEUESTORE_SOURCES
  ${CMAKE_SOURCE_DIR}/downloads/queuestore.cpp ${CMAKE_SOURCE_DIR}/downloads/queuestore.h
  ${CMAKE_SOURCE_DIR}/downloads/queuesaver.cpp ${CMAKE_SOURCE_DIR}/downloads/queuesaver.h)
add_library(vantelo_queuestore STATIC ${VANTELO_QUEUESTORE_SOURCES})
target_include_directories(vantelo_queuestore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vantelo_queuestore PUBLIC Qt6::Core Qt6::Gui pugixml::pugixml)

if(TARGET vantelo_downloads)
  get_target_property(_vantelo_dl_sources vantelo_downloads SOURCES)
  list(REMOVE_ITEM _vantelo_dl_sources ${VANTELO_QUEUESTORE_SOURCES})
  set_property(TARGET vantelo_downloads PROPERTY SOURCES ${_vantelo_dl_sources})
  target_link_libraries(vantelo_downloads PUBLIC vantelo_queuestore)
endif()
