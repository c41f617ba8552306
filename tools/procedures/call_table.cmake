# The call frame's table of calls, generated from tools/procedures/call_table.py
# with the records the procedure table and the wire schema give each call,
# and the recorder rows the calls point at (tools/procedures/recorders.py).
file(GLOB KQ_CALL_TABLE_INPUTS CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/tools/procedures/*.py
  ${PROJECT_SOURCE_DIR}/tools/stubs/*.py
  ${PROJECT_SOURCE_DIR}/tools/schema/*.py)
add_custom_command(
  OUTPUT ${KQ_GENERATED_DIR}/calls/call_table.h ${KQ_GENERATED_DIR}/calls/call_recorders.h
    ${KQ_GENERATED_DIR}/recorder_rows.cpp
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/procedures/gen_call_table.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_CALL_TABLE_INPUTS}
  COMMENT "Generating the call table"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_GENERATED_DIR}/calls/call_table.h
  ${KQ_GENERATED_DIR}/calls/call_recorders.h ${KQ_GENERATED_DIR}/recorder_rows.cpp)
