// The download sink's growth: the content block doubles as bytes come, never
// beyond what has arrived and one chunk more, and never beyond the announced
// size; what it grows by is charged to the reply being decoded.
#include "api/entry/download_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq/heap.h"
#include "platform/reply_budget.h"

namespace kq::entry {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kChunks = 8;

std::string Header(uint32_t length) {
  const unsigned char bytes[8] = {0,
                                  0,
                                  0,
                                  0,
                                  static_cast<unsigned char>(length >> 24),
                                  static_cast<unsigned char>(length >> 16),
                                  static_cast<unsigned char>(length >> 8),
                                  static_cast<unsigned char>(length)};
  return std::string(reinterpret_cast<const char *>(bytes), sizeof bytes);
}

// Gathers kChunks chunks of kChunk content bytes (the first led by the
// header), each as a reply of its own; returns what each reply charged.
std::vector<uint64_t> Gather(bool arrived, std::string *content) {
  KQLocStruct locator{};
  locator.locType = KQ_LOC_BUFFER;
  std::vector<uint64_t> charged;
  {
    DownloadSink sink(locator, nullptr);
    for (std::size_t i = 0; i < kChunks; ++i) {
      std::string chunk = i == 0 ? Header(kChunk * kChunks) : std::string();
      chunk += std::string(kChunk, static_cast<char>('a' + i));
      rpc::ReplyBudget budget;
      rpc::DecodeCharging charging(budget);
      sink.Begin(chunk.size(), arrived);
      for (std::size_t taken = 0; taken < chunk.size();) {
        std::size_t room = 0;
        char *place = sink.Room(chunk.size() - taken, &room);
        std::memcpy(place, chunk.data() + taken, room);
        sink.Filled(room);
        taken += room;
      }
      charged.push_back(budget.charged());
    }
    EXPECT_EQ(sink.Finish(0, true), 0);
  }
  content->assign(locator.u.buf.buffer, locator.u.buf.length);
  KQFree(locator.u.buf.buffer);
  return charged;
}

TEST(DownloadSink, GrowsNeverBeyondWhatArrivedAndOneChunk) {
  for (const bool arrived : {false, true}) {
    SCOPED_TRACE(arrived ? "chunks in memory" : "chunks from the connection");
    std::string content;
    const std::vector<uint64_t> charged = Gather(arrived, &content);
    uint64_t held = 0;
    std::size_t growths = 0;
    for (std::size_t i = 0; i < kChunks; ++i) {
      held += charged[i];
      growths += charged[i] != 0 ? 1 : 0;
      const uint64_t received = (i + 1) * kChunk;
      EXPECT_GE(held, received);
      EXPECT_LE(held, arrived ? received + kChunk : received) << "after chunk " << i;
      EXPECT_LE(held, kChunk * kChunks);
    }
    // In memory, the room of the next chunk comes with this one's.
    if (arrived) {
      EXPECT_LT(growths, kChunks);
    }
    ASSERT_EQ(content.size(), kChunk * kChunks);
    for (std::size_t i = 0; i < kChunks; ++i)
      EXPECT_EQ(content[i * kChunk], static_cast<char>('a' + i));
  }
}

}  // namespace
}  // namespace kq::entry
