# The local pages, Brotli-compressed at build time into the embedded page table.
add_executable(pack_pages ${CMAKE_CURRENT_LIST_DIR}/pack_pages.cpp)
target_link_libraries(pack_pages PRIVATE PkgConfig::BROTLIENC PkgConfig::BROTLIDEC)
# A build helper only: it must run at build time even in the sanitizer build.
set_target_properties(pack_pages PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")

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
list(APPEND VANDREL_GENERATED_CONTEXT_SOURCES ${VANDREL_PACKED_PAGES})
# The library that compiles the file lives in another directory: give the rule a
# target here and order the library after it once the library exists.
add_custom_target(vandrel_packed_pages DEPENDS ${VANDREL_PACKED_PAGES})
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
  CALL add_dependencies vandrel_context vandrel_packed_pages)
