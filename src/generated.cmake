# Code generated at build time from the schemas under tools/. Outputs go to
# ${KQ_GENERATED_DIR} and are never checked in.

# The wire layer: public types, XDR filters and the layout registry.
file(GLOB KQ_WIRE_SCHEMA CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/schema/*.py)
set(KQ_WIRE_OUTPUTS
  ${KQ_GENERATED_DIR}/kq/codes.h
  ${KQ_GENERATED_DIR}/kq/wire_types.h
  ${KQ_GENERATED_DIR}/wire/wire_records.h
  ${KQ_GENERATED_DIR}/wire/wire_filters.h
  ${KQ_GENERATED_DIR}/wire_filters.cpp
  ${KQ_GENERATED_DIR}/wire_registry.cpp)
add_custom_command(
  OUTPUT ${KQ_WIRE_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/schema/gen_wire.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_WIRE_SCHEMA}
  COMMENT "Generating the wire layer from the schema"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES
  ${KQ_GENERATED_DIR}/wire_filters.cpp
  ${KQ_GENERATED_DIR}/kq/codes.h
  ${KQ_GENERATED_DIR}/kq/wire_types.h
  ${KQ_GENERATED_DIR}/wire/wire_records.h
  ${KQ_GENERATED_DIR}/wire/wire_filters.h)
# The layout registry serves tests, fuzzers and benchmarks only: it goes into
# the static library, not into the shared one.
list(APPEND KQ_TEST_ONLY_SOURCES ${KQ_GENERATED_DIR}/wire_registry.cpp)
include(${PROJECT_SOURCE_DIR}/tools/stubs/stubs.cmake OPTIONAL)
include(${PROJECT_SOURCE_DIR}/tools/compat/compat.cmake OPTIONAL)
include(${PROJECT_SOURCE_DIR}/tools/procedures/call_table.cmake OPTIONAL)

# Structure memory: a release and a deep copy for every type that owns
# memory, the exported release and copy functions, and their registry.
set(KQ_MEMORY_OUTPUTS
  ${KQ_GENERATED_DIR}/kq/structure_memory.h
  ${KQ_GENERATED_DIR}/memory/structure_memory.h
  ${KQ_GENERATED_DIR}/structure_memory.cpp
  ${KQ_GENERATED_DIR}/memory_registry.cpp)
add_custom_command(
  OUTPUT ${KQ_MEMORY_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/schema/gen_memory.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_WIRE_SCHEMA}
  COMMENT "Generating structure memory from the schema"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES
  ${KQ_GENERATED_DIR}/structure_memory.cpp
  ${KQ_GENERATED_DIR}/kq/structure_memory.h
  ${KQ_GENERATED_DIR}/memory/structure_memory.h)
list(APPEND KQ_TEST_ONLY_SOURCES ${KQ_GENERATED_DIR}/memory_registry.cpp)

# The message numbers' names and the message catalogue.
include(${PROJECT_SOURCE_DIR}/tools/messages/messages.cmake)

# The exported XML calls.
include(${PROJECT_SOURCE_DIR}/tools/xml/xml.cmake)
include(${PROJECT_SOURCE_DIR}/tools/recording/recording.cmake OPTIONAL)
# The parts of the definition calls.
include(${PROJECT_SOURCE_DIR}/tools/definitions/definitions.cmake)
