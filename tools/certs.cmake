# The HTTP client's root certificates, compiled in from the Mozilla set that
# Debian's ca-certificates package ships, one certificate a file. The system
# bundle is not used: it also holds whatever authorities were added on the
# build machine, and those must not ship in every build.
set(VANDREL_CA_FOLDER /usr/share/ca-certificates/mozilla CACHE PATH
  "Folder of the root certificates (one PEM file each) compiled into the HTTP client")
file(GLOB VANDREL_CA_FILES CONFIGURE_DEPENDS ${VANDREL_CA_FOLDER}/*.crt)
list(SORT VANDREL_CA_FILES)
list(LENGTH VANDREL_CA_FILES VANDREL_CA_COUNT)
if(VANDREL_CA_COUNT EQUAL 0)
  message(FATAL_ERROR "no certificate in ${VANDREL_CA_FOLDER}: install the ca-certificates package")
endif()
message(STATUS "Root certificates: ${VANDREL_CA_COUNT} from ${VANDREL_CA_FOLDER}")

add_executable(certs ${CMAKE_CURRENT_LIST_DIR}/certs.cpp)
target_link_libraries(certs PRIVATE vandrel_warnings)

set(VANDREL_ROOT_CERTIFICATES ${GEN_DIR}/root_certificates.cpp)
add_custom_command(
  OUTPUT ${VANDREL_ROOT_CERTIFICATES}
  COMMAND certs ${VANDREL_ROOT_CERTIFICATES} ${VANDREL_CA_FILES}
  DEPENDS certs ${VANDREL_CA_FILES}
  COMMENT "Embedding the root certificates"
  VERBATIM)
add_library(vandrel_root_certificates OBJECT ${VANDREL_ROOT_CERTIFICATES})
target_link_libraries(vandrel_root_certificates PRIVATE vandrel_options)
