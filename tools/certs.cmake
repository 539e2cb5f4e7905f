# The HTTP client's root certificates, compiled in from the CA bundle of the
# ca-certificates package on the build machine.
set(VANDREL_CA_BUNDLE /etc/ssl/certs/ca-certificates.crt CACHE FILEPATH
  "PEM bundle of the root certificates compiled into the HTTP client")
if(NOT EXISTS ${VANDREL_CA_BUNDLE})
  message(FATAL_ERROR "${VANDREL_CA_BUNDLE} is missing: install the ca-certificates package")
endif()

add_executable(certs ${CMAKE_CURRENT_LIST_DIR}/certs.cpp)
# A build helper only: it must run at build time even in the sanitizer build.
set_target_properties(certs PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")

set(VANDREL_ROOT_CERTIFICATES ${GEN_DIR}/root_certificates.cpp)
add_custom_command(
  OUTPUT ${VANDREL_ROOT_CERTIFICATES}
  COMMAND certs ${VANDREL_ROOT_CERTIFICATES} ${VANDREL_CA_BUNDLE}
  DEPENDS certs ${VANDREL_CA_BUNDLE}
  COMMENT "Embedding the root certificates"
  VERBATIM)
list(APPEND VANDREL_GENERATED_SYSTEM_SOURCES ${VANDREL_ROOT_CERTIFICATES})
# The library that compiles the file lives in another directory: give the rule a
# target here and order the library after it once the library exists.
add_custom_target(vandrel_root_certificates DEPENDS ${VANDREL_ROOT_CERTIFICATES})
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR}
  CALL add_dependencies vandrel_platform_system vandrel_root_certificates)
