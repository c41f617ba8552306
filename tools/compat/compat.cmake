# The version steps' tables, generated from the step table (tools/compat),
# the procedure table (tools/procedures) and the wire schema (tools/schema).
file(GLOB KQ_STEP_GENERATOR_INPUTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/compat/*.py
  ${PROJECT_SOURCE_DIR}/tools/procedures/*.py
  ${PROJECT_SOURCE_DIR}/tools/schema/*.py
  ${PROJECT_SOURCE_DIR}/tools/generated_output.py)
add_custom_command(
  OUTPUT ${KQ_GENERATED_DIR}/compat_steps.cpp
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/compat/gen_steps.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_STEP_GENERATOR_INPUTS}
  COMMENT "Generating the version steps' tables from the step table"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_GENERATED_DIR}/compat_steps.cpp)
