# The XML bridge's exported calls and the companion functions they end in,
# generated from the table in tools/xml/xml_calls.py.
set(KQ_XML_GENERATOR_INPUTS
  ${PROJECT_SOURCE_DIR}/tools/xml/gen_xml.py
  ${PROJECT_SOURCE_DIR}/tools/xml/xml_calls.py
  ${PROJECT_SOURCE_DIR}/tools/generated_output.py)
set(KQ_XML_OUTPUTS
  ${KQ_GENERATED_DIR}/kq/xml_calls.h
  ${KQ_GENERATED_DIR}/xml/companion_functions.h
  ${KQ_GENERATED_DIR}/xml_calls.cpp)
add_custom_command(
  OUTPUT ${KQ_XML_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/xml/gen_xml.py ${KQ_GENERATED_DIR}
  DEPENDS ${KQ_XML_GENERATOR_INPUTS}
  COMMENT "Generating the XML calls from their table"
  VERBATIM)
list(APPEND KQ_GENERATED_SOURCES ${KQ_XML_OUTPUTS})
