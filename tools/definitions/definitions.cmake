# The parts of the definition calls (wanted-output and given-part masks, how
# each part is cleared, handed over and sent), generated from
# tools/definitions/definition_parts.py.
set(KQ_DEFINITION_PARTS_INPUTS
  ${PROJECT_SOURCE_DIR}/tools/definitions/definition_parts.py
  ${PROJECT_SOURCE_DIR}/tools/definitions/gen_definition_parts.py
  ${PROJECT_SOURCE_DIR}/tools/generated_output.py)
add_custom_command(
  OUTPUT ${KQ_GENERATED_DIR}/definitions/definition_parts.h
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/definitions/gen_definition_parts.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_DEFINITION_PARTS_INPUTS}
  COMMENT "Generating the parts of the definition calls"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_GENERATED_DIR}/definitions/definition_parts.h)
