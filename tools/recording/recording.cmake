# The results-file printers of the regular structures, generated from the
# wire schema (tools/schema) and the printer rows (tools/recording), and the
# names of the server's information and statistics tags.
file(GLOB KQ_PRINTER_GENERATOR_INPUTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/recording/*.py
  ${PROJECT_SOURCE_DIR}/tools/schema/*.py)
set(KQ_PRINTER_OUTPUTS
  ${KQ_GENERATED_DIR}/regular_printers.cpp
  ${KQ_GENERATED_DIR}/recording/regular_printers.h
  ${KQ_GENERATED_DIR}/recording/server_info_names.inc
  ${KQ_GENERATED_DIR}/recording/server_statistic_names.inc)
add_custom_command(
  OUTPUT ${KQ_PRINTER_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/recording/gen_printers.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_PRINTER_GENERATOR_INPUTS}
  COMMENT "Generating the regular printers of the results file from the wire schema"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_PRINTER_OUTPUTS})
