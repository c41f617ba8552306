// The budget of the decoders of server text that callers hand the library
// (status histories, diaries, qualifiers, alert messages, entry-list texts):
// decoding may allocate what decoding a reply of the text's size may, 64
// bytes a byte and the fixed allowance (platform/decode_limits.h); past it
// the decoder fails (as without memory) and its status says so.
#ifndef KQ_API_TEXT_BUDGET_H
#define KQ_API_TEXT_BUDGET_H

#include <cstddef>

#include "kq/session.h"
#include "platform/reply_budget.h"

namespace kq::api {

// Charges the runtime's allocations on the calling thread while it lives.
class TextBudget {
 public:
  explicit TextBudget(std::size_t textBytes) : budget_(textBytes) {}

  // The decoder's error as a status, with `detail` appended, or with what
  // decoding would have taken when the budget ran out.
  int Failed(KQStatusList *status, int error, const char *detail = nullptr) const {
    if (!budget_.over()) return KQAddStatus(status, KQ_MESSAGE_ERROR, error, detail);
    return KQAddStatus(status, KQ_MESSAGE_ERROR, error,
                       budget_.budget().MemoryExcessText("text").c_str());
  }

 private:
  rpc::TextDecodeBudget budget_;
};

}  // namespace kq::api

#endif
