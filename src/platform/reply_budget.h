// What one reply may cost: the bytes it may bring (the ReplyLimit setting)
// and the memory decoding it may allocate, kReplyMemoryPerByte for each byte
// read so far plus kReplyMemoryAllowance (decode_limits.h), whatever counts
// and lengths it announces.
//
// The budget is kept where every decode passes: the runtime's allocation
// (rpc_runtime.h) charges the budget that is charging on the calling thread,
// and refuses what goes past it, so that no filter can allocate around it.
// The reader of a reply stream counts the bytes it receives into the
// thread's current budget. Once over, a budget stays over: every later
// charge is refused, so that the decode fails at once and its caller
// releases what was decoded.
//
// Thread rules: a budget belongs to the thread that opened its scopes.
#ifndef KQ_PLATFORM_REPLY_BUDGET_H
#define KQ_PLATFORM_REPLY_BUDGET_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/decode_limits.h"

namespace kq::rpc {

class ReplyBudget {
 public:
  // Why a budget is over.
  enum class Excess { kNone, kReplyBytes, kMemory };

  explicit ReplyBudget(uint64_t reply_limit = limits::kDefaultReplyLimit)
      : reply_limit_(reply_limit) {}

  // Bytes of the reply that arrived. False once the reply is over its limit.
  bool Receive(uint64_t bytes);
  // An allocation of `bytes` made while decoding. False (nothing counted)
  // when it would take the decode past what the bytes so far allow, or the
  // budget is over already.
  bool Charge(uint64_t bytes);

  Excess excess() const { return excess_; }
  bool over() const { return excess_ != Excess::kNone; }
  uint64_t received() const { return received_; }
  uint64_t charged() const { return charged_; }
  uint64_t reply_limit() const { return reply_limit_; }
  // What decoding may allocate with the bytes received so far.
  uint64_t memory_allowed() const;
  // What it may still allocate (0 once over).
  uint64_t memory_left() const;
  // "<what> too large: decoding N bytes would take more than M bytes of
  // memory", the appended text of a decode that went past the memory
  // allowed.
  std::string MemoryExcessText(const char *what) const;

 private:
  uint64_t reply_limit_;
  uint64_t received_ = 0;
  uint64_t charged_ = 0;
  Excess excess_ = Excess::kNone;
};

// Makes a budget the calling thread's current one for the life of the
// object (the previous one comes back after): the reply a call reads on this
// thread meanwhile is counted and decoded against it. Allocations are not
// charged to it until a DecodeCharging scope says so, so that encoding the
// request costs the reply nothing.
class ScopedReplyBudget {
 public:
  explicit ScopedReplyBudget(ReplyBudget &budget);
  ~ScopedReplyBudget();
  ScopedReplyBudget(const ScopedReplyBudget &) = delete;
  ScopedReplyBudget &operator=(const ScopedReplyBudget &) = delete;

 private:
  ReplyBudget *previous_;
};

// The calling thread's current budget, or null.
ReplyBudget *CurrentReplyBudget();

// While alive, the runtime's allocations on the calling thread are charged
// to `budget` (the previous charging comes back after).
class DecodeCharging {
 public:
  explicit DecodeCharging(ReplyBudget &budget);
  ~DecodeCharging();
  DecodeCharging(const DecodeCharging &) = delete;
  DecodeCharging &operator=(const DecodeCharging &) = delete;

 private:
  ReplyBudget *previous_;
};

// Charges an allocation to the budget charging on the calling thread; true
// when none is charging. For the runtime's allocation functions.
bool ChargeDecodeAllocation(size_t bytes);

// The budget charging on the calling thread, or null.
ReplyBudget *ChargingBudget();

// The budget of a local decoder of server text (a text the caller hands the
// library, as servers wrote it): what decoding a reply of the text's size
// may allocate, 64 bytes a byte and the fixed allowance, charged with every
// runtime allocation on the calling thread while it lives. The text's size
// is no limit of its own.
class TextDecodeBudget {
 public:
  explicit TextDecodeBudget(uint64_t textBytes);
  TextDecodeBudget(const TextDecodeBudget &) = delete;
  TextDecodeBudget &operator=(const TextDecodeBudget &) = delete;

  const ReplyBudget &budget() const { return budget_; }
  bool over() const { return budget_.over(); }

 private:
  ReplyBudget budget_;
  DecodeCharging charging_;
};

}  // namespace kq::rpc

#endif
