# The client stubs, generated from the procedure table (tools/procedures) for
# every stub whose records the wire schema (tools/schema) declares.
file(GLOB KQ_STUB_GENERATOR_INPUTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/stubs/*.py
  ${PROJECT_SOURCE_DIR}/tools/procedures/*.py
  ${PROJECT_SOURCE_DIR}/tools/schema/*.py)
set(KQ_STUB_OUTPUTS
  ${KQ_GENERATED_DIR}/client_stubs.cpp
  ${KQ_GENERATED_DIR}/stubs/client_stubs.h
  ${KQ_GENERATED_DIR}/stubs/waiting_stubs.txt
  ${KQ_GENERATED_DIR}/stubs/stub_records.h)
add_custom_command(
  OUTPUT ${KQ_STUB_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stubs/gen_stubs.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_STUB_GENERATOR_INPUTS}
  COMMENT "Generating the client stubs from the procedure table"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES
  ${KQ_GENERATED_DIR}/client_stubs.cpp
  ${KQ_GENERATED_DIR}/stubs/client_stubs.h
  ${KQ_GENERATED_DIR}/stubs/stub_records.h)
