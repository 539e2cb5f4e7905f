# Compiles the page-call script (src/platform/linux/gui/page_call.js) into the
# GTK backend as a byte array. Run with -P it writes the generated source;
# included from tools/CMakeLists.txt it adds the rule that does so.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${INPUT} content HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  file(WRITE ${OUTPUT}.tmp
    "// Generated from page_call.js by tools/page_call_script.cmake; do not edit.\n"
    "#include \"platform/linux/gui/page_call_script.h\"\n\n"
    "namespace vandrel::platform {\n"
    "namespace {\n"
    "const char script_bytes[] = {${bytes}};\n"
    "}  // namespace\n\n"
    "std::string_view page_call_script() { return {script_bytes, sizeof script_bytes}; }\n\n"
    "}  // namespace vandrel::platform\n")
  file(RENAME ${OUTPUT}.tmp ${OUTPUT})
  return()
endif()

set(page_call_input ${CMAKE_SOURCE_DIR}/src/platform/linux/gui/page_call.js)
set(page_call_output ${GEN_DIR}/page_call_script.cpp)
add_custom_command(
  OUTPUT ${page_call_output}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${page_call_input} -DOUTPUT=${page_call_output}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${page_call_input} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the page-call script"
  VERBATIM)
add_library(vandrel_page_call_script OBJECT ${page_call_output})
target_include_directories(vandrel_page_call_script PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vandrel_page_call_script PRIVATE vandrel_options)
