// The port mapper's answer: see port_mapper_answer_inputs.h for the input
// and the check, whose failure is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "port_mapper_answer_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const kq::fuzz::PortMapperOutcome outcome = kq::fuzz::PortMapperAnswerInput(data, size);
  if (outcome.answer.status == RPC_SUCCESS && outcome.answer.port == 0) std::abort();
  return 0;
}
