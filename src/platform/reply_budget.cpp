/*
 * Keeps two per-thread budget pointers, each set by a scope object. The current budget counts the
 * reply bytes received, and the charging budget has every runtime allocation charged to it through
 * ChargeDecodeAllocation. Each scope saves and restores the previous pointer, so scopes must end
 * in the reverse order of opening.
 */
#include "platform/reply_budget.h"

#include <cstdio>

namespace kq::rpc {
namespace {

thread_local ReplyBudget *current_budget = nullptr;
thread_local ReplyBudget *charging_budget = nullptr;

}  // namespace

bool ReplyBudget::Receive(uint64_t bytes) {
  // The count saturates at UINT64_MAX rather than wrapping.
  received_ = bytes > UINT64_MAX - received_ ? UINT64_MAX : received_ + bytes;
  // Only the first reason for going over is kept.
  if (received_ > reply_limit_ && excess_ == Excess::kNone) excess_ = Excess::kReplyBytes;
  return received_ <= reply_limit_;
}

uint64_t ReplyBudget::memory_allowed() const {
  // received_ is clamped so that the product plus the allowance cannot overflow.
  const uint64_t most = (UINT64_MAX - limits::kReplyMemoryAllowance) / limits::kReplyMemoryPerByte;
  const uint64_t bytes = received_ < most ? received_ : most;
  return bytes * limits::kReplyMemoryPerByte + limits::kReplyMemoryAllowance;
}

uint64_t ReplyBudget::memory_left() const {
  const uint64_t allowed = memory_allowed();
  return over() || charged_ >= allowed ? 0 : allowed - charged_;
}

std::string ReplyBudget::MemoryExcessText(const char *what) const {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s too large: decoding %llu bytes would take more than %llu bytes of memory", what,
                static_cast<unsigned long long>(received_),
                static_cast<unsigned long long>(memory_allowed()));
  return text;
}

bool ReplyBudget::Charge(uint64_t bytes) {
  if (over()) return false;
  const uint64_t allowed = memory_allowed();
  // The test subtracts, so charged_ + bytes cannot overflow; a refused charge leaves the budget
  // over for good.
  if (charged_ > allowed || bytes > allowed - charged_) {
    excess_ = Excess::kMemory;
    return false;
  }
  charged_ += bytes;
  return true;
}

ScopedReplyBudget::ScopedReplyBudget(ReplyBudget &budget) : previous_(current_budget) {
  current_budget = &budget;
}

ScopedReplyBudget::~ScopedReplyBudget() {
  current_budget = previous_;
}

ReplyBudget *CurrentReplyBudget() {
  return current_budget;
}

DecodeCharging::DecodeCharging(ReplyBudget &budget) : previous_(charging_budget) {
  charging_budget = &budget;
}

DecodeCharging::~DecodeCharging() {
  charging_budget = previous_;
}

bool ChargeDecodeAllocation(size_t bytes) {
  return charging_budget == nullptr || charging_budget->Charge(bytes);
}

ReplyBudget *ChargingBudget() {
  return charging_budget;
}

// The unbounded reply limit means Receive never marks a reply-byte excess; budget_ is declared
// before charging_, so it exists when charging_ points the thread at it.
TextDecodeBudget::TextDecodeBudget(uint64_t textBytes) : budget_(UINT64_MAX), charging_(budget_) {
  budget_.Receive(textBytes);
}

}  // namespace kq::rpc
