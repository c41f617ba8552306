// Helpers of the version-step tests: a session made current on the test's
// thread (with a wire view of the server version the test plays), the rows
// and programs of the step tables by name, and records of a layout built
// from the layout registry's samples.
#ifndef KQ_TESTS_COMPAT_COMPAT_FIXTURE_H
#define KQ_TESTS_COMPAT_COMPAT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/conversion_frame.h"
#include "compat/conversion_program.h"
#include "compat/step_tables.h"
#include "platform/xdr_runtime.h"
#include "session/core/session_context.h"
#include "stubs/client_stub.h"
#include "wire/fake_wire_session.h"
#include "wire/layout_registry.h"

namespace kq::test {

// A bare session, current on the calling thread while the scope lives, and
// a wire view that plays a server of `version` with UTF-8 on both sides.
class CurrentSessionScope {
 public:
  explicit CurrentSessionScope(int version = 20) : wire_(65, 65, version) {
    previous_ = CurrentSessionUnchecked();
    SetCurrentSession(&session_);
  }
  ~CurrentSessionScope() {
    compat::ReleaseScratchRecords(session_);
    SetCurrentSession(previous_);
  }
  CurrentSessionScope(const CurrentSessionScope &) = delete;
  CurrentSessionScope &operator=(const CurrentSessionScope &) = delete;

  SessionContext &session() { return session_; }
  void setVersion(int version) { wire_.setVersion(version); }

 private:
  SessionContext session_;
  FakeWireSession wire_;
  SessionContext *previous_ = nullptr;
};

// The program of a layout pair ("Source>Target"); fails the test when the
// tables have none.
inline uint16_t ProgramNamed(const std::string &name) {
  std::size_t count = 0;
  const compat::ConversionProgram *programs = compat::ConversionPrograms(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (name == programs[i].name) return static_cast<uint16_t>(i);
  ADD_FAILURE() << "no program " << name;
  return 0;
}

// Zero-filled, aligned storage for one record.
class Record {
 public:
  explicit Record(std::size_t size) : words_(size / sizeof(std::max_align_t) + 1) {
    std::memset(words_.data(), 0, words_.size() * sizeof(std::max_align_t));
  }
  void *get() { return words_.data(); }
  template <class T>
  T *as() {
    return static_cast<T *>(get());
  }

 private:
  std::vector<std::max_align_t> words_;
};

// The registry's entry of a layout; fails the test when there is none.
inline const wire::LayoutInfo &Layout(const char *name) {
  const wire::LayoutInfo *layout = wire::FindLayout(name);
  EXPECT_NE(layout, nullptr) << name;
  static const wire::LayoutInfo none{"", nullptr, 0, nullptr};
  return layout != nullptr ? *layout : none;
}

// The bytes of a record in a layout; empty when it does not encode.
inline std::vector<uint8_t> Encoded(xdrproc_t filter, void *record) {
  std::vector<uint8_t> bytes(xdr::EncodedSize(filter, record));
  xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
  if (bytes.empty() || !filter(stream.get(), record, 0)) return {};
  return bytes;
}

// A call's stub and record after a chain of steps.
struct Chain {
  ClientStub stub;
  void *record;
};

// Runs the steps' chains on records as the call engine does, in a session
// current on the test's thread.
class StepChains : public ::testing::Test {
 protected:
  // The argument chain from the newest step down to `version`.
  Chain Down(ClientStub stub, void *record, int version) {
    CallContext context{stub, &scope_.session()};
    context.lastStep = version;
    for (int step = 19; step >= version; --step)
      record = compat::ConvertArgumentsStep(step, context, record);
    refusal_ = context.conversionError;
    return {context.currentStub, record};
  }
  // The result chain from `version` up to 20.
  Chain Up(ClientStub stub, void *reply, int version) {
    CallContext context{stub, &scope_.session()};
    context.lastStep = 20;
    for (int step = version + 1; step <= 20 && reply != nullptr; ++step)
      reply = compat::ConvertResultStep(step, context, reply);
    refusal_ = context.conversionError;
    return {context.currentStub, reply};
  }
  // Releases a reply in the newest layout as the exported calls do.
  static void Release(const Chain &chain) {
    xdr::FreeDecoded(FindStubInfo(chain.stub)->resultFilter, chain.record);
  }
  // The status of the last chain's refusal (0 when it refused nothing).
  int Refusal() const { return refusal_; }

  CurrentSessionScope scope_{20};
  int refusal_ = 0;
};

}  // namespace kq::test

#endif
