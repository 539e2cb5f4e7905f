# The application icon group, rendered from its SVG at build time and compiled
# into the executable as data (the icon resource 32512 of the system backend).
add_executable(make_icon ${CMAKE_CURRENT_LIST_DIR}/make_icon.cpp)
target_link_libraries(make_icon PRIVATE vandrel_warnings PkgConfig::PIXBUF)

set(VANDREL_ICON_SVG ${PROJECT_SOURCE_DIR}/assets/icon/icon.svg)
set(VANDREL_ICON_ICO ${GEN_DIR}/icon.ico)
set(VANDREL_ICON_GROUP ${GEN_DIR}/icon_group_data.cpp)
# The theme icons that are installed: 32, 128 and 256 (the 128 one at scale 2).
set(VANDREL_THEME_ICON_SIDES 32 128 256)
set(VANDREL_THEME_ICONS)
set(theme_icon_args)
foreach(side IN LISTS VANDREL_THEME_ICON_SIDES)
  list(APPEND VANDREL_THEME_ICONS ${GEN_DIR}/icon-${side}.png)
  list(APPEND theme_icon_args ${side}=${GEN_DIR}/icon-${side}.png)
endforeach()
add_custom_command(
  OUTPUT ${VANDREL_ICON_GROUP} ${VANDREL_ICON_ICO} ${VANDREL_THEME_ICONS}
  COMMAND make_icon ${VANDREL_ICON_SVG} ${VANDREL_ICON_ICO} ${VANDREL_ICON_GROUP} ${theme_icon_args}
  DEPENDS make_icon ${VANDREL_ICON_SVG}
  COMMENT "Rendering the application icon group"
  VERBATIM)
# The theme icons are installed from GEN_DIR (cmake/install.cmake); the rule
# that makes them runs for the icon group.
add_library(vandrel_icon_group OBJECT ${VANDREL_ICON_GROUP})
target_include_directories(vandrel_icon_group PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vandrel_icon_group PRIVATE vandrel_options)
