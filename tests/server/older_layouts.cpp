/*
 * Serves one procedure of the loopback server in the layout of whichever protocol version each
 * call carries. The size of every version's argument record is looked up once from the stub and
 * layout tables. The installed handler then decodes into zero-filled storage with that version's
 * filter, requires every byte to be consumed, lets the test fill a zero-filled reply, and encodes
 * it with the version's result filter.
 */
#include "server/older_layouts.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/xdr_runtime.h"
#include "stubs/client_stub.h"
#include "wire/layout_registry.h"

namespace kq::test {
namespace {

// Zero-filled storage for one record of a layout, released with its filter.
class Decoded {
 public:
  Decoded(std::size_t size, xdrproc_t filter)
      : words_(size / sizeof(std::max_align_t) + 1), filter_(filter) {
    std::memset(words_.data(), 0, words_.size() * sizeof(std::max_align_t));
  }
  // Runs on every return path, including after a failed decode.
  ~Decoded() { xdr::FreeDecoded(filter_, words_.data()); }
  Decoded(const Decoded &) = delete;
  Decoded &operator=(const Decoded &) = delete;
  void *get() { return words_.data(); }

 private:
  std::vector<std::max_align_t> words_;
  xdrproc_t filter_;
};

}  // namespace

void ServeInOlderLayouts(LoopbackServer &server, uint32_t procedure, ReplyFill fill) {
  // The size of the argument record of each version, looked up once.
  std::array<std::size_t, 21> sizes{};
  for (int32_t version = 7; version <= 20; ++version)
    if (const StubInfo *stub = FindStubByProcedure(procedure, version))
      if (const wire::LayoutInfo *layout = wire::FindLayout(stub->argumentRecord))
        sizes[version] = layout->size;
  server.SetHandler(procedure, [fill, sizes](const ReceivedCall &call,
                                             std::vector<uint8_t> &results) {
    const StubInfo *stub = FindStubByProcedure(call.procedure, static_cast<int32_t>(call.version));
    // The bounds check comes before indexing, so a version above 20 cannot read past the array.
    if (stub == nullptr || call.version >= sizes.size() || sizes[call.version] == 0)
      return PROC_UNAVAIL;
    Decoded arguments(sizes[call.version], stub->argumentFilter);
    std::vector<uint8_t> bytes(call.arguments);
    xdr::MemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_DECODE);
    // Leftover bytes mean another layout's arguments, so the call is refused.
    if (!stub->argumentFilter(in.get(), arguments.get(), 0) || in.position() != bytes.size())
      return GARBAGE_ARGS;
    Decoded reply(stub->resultSize, stub->resultFilter);
    if (fill) fill(call.version, arguments.get(), reply.get());
    return EncodeRecord(stub->resultFilter, reply.get(), results) ? SUCCESS : SYSTEM_ERR;
  });
}

}  // namespace kq::test
