# The local pages, Brotli-compressed at build time into the embedded page table.
add_executable(pack_pages ${CMAKE_CURRENT_LIST_DIR}/pack_pages.cpp)
target_link_libraries(pack_pages PRIVATE vandrel_warnings PkgConfig::BROTLIENC PkgConfig::BROTLIDEC)

set(VANDREL_PAGE_SOURCES
  ${PROJECT_SOURCE_DIR}/web/loading.html
  ${PROJECT_SOURCE_DIR}/web/error.html)
set(VANDREL_PACKED_PAGES ${GEN_DIR}/packed_pages.cpp)
add_custom_command(
  OUTPUT ${VANDREL_PACKED_PAGES}
  COMMAND pack_pages ${VANDREL_PACKED_PAGES}
    /loading.html=${PROJECT_SOURCE_DIR}/web/loading.html
    /error.html=${PROJECT_SOURCE_DIR}/web/error.html
  DEPENDS pack_pages ${VANDREL_PAGE_SOURCES}
  COMMENT "Packing the local pages"
  VERBATIM)
add_library(vandrel_packed_pages OBJECT ${VANDREL_PACKED_PAGES})
target_include_directories(vandrel_packed_pages PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vandrel_packed_pages PRIVATE vandrel_options)
