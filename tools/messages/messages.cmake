# The message numbers' public names and the message catalogue "quillon.cat",
# generated from the message table and the table of environment-variable
# names (src/platform). The catalogue is built beside libkqapi.so, where the
# library looks for it in the build tree, and installed into the data folder,
# where it looks for it once installed. Included from src/generated.cmake.
find_program(KQ_GENCAT gencat REQUIRED)

set(KQ_MESSAGE_TABLES
  ${PROJECT_SOURCE_DIR}/src/platform/message_numbers.def
  ${PROJECT_SOURCE_DIR}/src/platform/environment_names.def)
add_custom_command(
  OUTPUT ${KQ_GENERATED_DIR}/kq/message_numbers.h ${KQ_GENERATED_DIR}/quillon.msg
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/gen_messages.py ${KQ_MESSAGE_TABLES}
          ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_MESSAGE_TABLES} ${CMAKE_CURRENT_LIST_DIR}/gen_messages.py
  COMMENT "Generating the message numbers and the catalogue's source"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_GENERATED_DIR}/kq/message_numbers.h)

set(KQ_CATALOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/quillon.cat)
# gencat merges into a catalogue that exists already: start from none, so a
# text taken out of the table leaves the catalogue too.
add_custom_command(
  OUTPUT ${KQ_CATALOG_FILE}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${KQ_CATALOG_FILE}
  COMMAND ${KQ_GENCAT} ${KQ_CATALOG_FILE} ${KQ_GENERATED_DIR}/quillon.msg
  DEPENDS ${KQ_GENERATED_DIR}/quillon.msg
  COMMENT "Building the message catalogue"
  VERBATIM)
add_custom_target(kqapi_catalog ALL DEPENDS ${KQ_CATALOG_FILE})

# Where the installed library finds the catalogue: the data folder, named
# relative to the library's own folder so that an installation moved as a
# whole (or installed with another prefix) still finds it.
set(KQ_CATALOG_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/kqapi)
file(RELATIVE_PATH KQ_CATALOG_FOLDER_FROM_LIBRARY ${CMAKE_INSTALL_FULL_LIBDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/kqapi)
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/platform/catalog.cpp PROPERTIES
  COMPILE_DEFINITIONS KQ_CATALOG_FOLDER_FROM_LIBRARY="${KQ_CATALOG_FOLDER_FROM_LIBRARY}")
