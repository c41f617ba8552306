// Attachment contents on their way to the server (read, compressed, checked
// by Python's zlib) and back (inflated in place).
#include "api/entry/attachment_values.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/attachment_inflation_inputs.h"
#include "kq/release.h"
#include "platform/compression.h"
#include "platform/message_numbers.h"
#include "support/hostile_replies.h"
#include "support/python_runner.h"

namespace kq::entry {
namespace {

std::string Content(size_t length) {
  std::string bytes;
  for (size_t i = 0; i < length; ++i)
    bytes.push_back(static_cast<char>("attachment "[i % 11] + i / 1000));
  return bytes;
}

// A file that goes away with the test.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string &bytes) {
    // mkstemp rewrites the XXXXXX suffix in place, so the template must be a writable array, and
    // the path is read only after the call.
    char name[] = "/tmp/kq-attachment-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // The file is removed when the test's TempFile leaves scope, even after a failed expectation.
  ~TempFile() { unlink(path.c_str()); }
};

// The caller's item and the call's working copy of it, as the entry calls
// make it (the working copy owns its own name and bytes).
struct Attachment {
  // The caller's attachment lives inside this object, so the caller's value can be checked after
  // Load to confirm it was left as given.
  KQAttachStruct callersAttachment{};
  KQFieldValueStruct callers{};
  // Starts as a copy of callers, then gets its own heap attachment record, which Load rewrites and
  // the destructor releases.
  KQFieldValueStruct working{};
  // Starts empty; Load appends its faults here, and the destructor frees whatever was added.
  KQStatusList status{0, nullptr};

  Attachment(uint32_t locType, const char *fileName, const std::string *bytes, int32_t origSize) {
    callersAttachment.name = const_cast<char *>("name.bin");
    callersAttachment.origSize = origSize;
    callersAttachment.loc.locType = locType;
    // Only the member the locator type selects is set; any other type (3 in the fault table)
    // leaves the location zeroed.
    if (locType == KQ_LOC_FILENAME) callersAttachment.loc.u.filename = const_cast<char *>(fileName);
    if (locType == KQ_LOC_BUFFER && bytes != nullptr) {
      callersAttachment.loc.u.buf.length = static_cast<uint32_t>(bytes->size());
      callersAttachment.loc.u.buf.buffer = const_cast<char *>(bytes->data());
    }
    callers.fieldId = 536870913;
    callers.value.dataType = KQ_DATA_TYPE_ATTACH;
    callers.value.u.attachVal = &callersAttachment;
    // The copy brings over fieldId and dataType, but its attachVal still points at the caller's
    // record until it is replaced below.
    working = callers;
    auto *copy = static_cast<KQAttachStruct *>(std::calloc(1, sizeof(KQAttachStruct)));
    *copy = callersAttachment;
    copy->name = strdup(callersAttachment.name);
    // The file name and the buffer are duplicated so the working copy never shares memory with the
    // caller's item.
    if (locType == KQ_LOC_FILENAME && fileName != nullptr) copy->loc.u.filename = strdup(fileName);
    if (locType == KQ_LOC_BUFFER && bytes != nullptr) {
      // One spare byte means empty content still gets a one-byte allocation; the length field is
      // carried over from the caller by the struct copy above.
      copy->loc.u.buf.buffer = static_cast<char *>(std::malloc(bytes->size() + 1));
      std::memcpy(copy->loc.u.buf.buffer, bytes->data(), bytes->size());
    }
    working.value.u.attachVal = copy;
  }
  ~Attachment() {
    // Only the working value is freed; the caller's record and its name are members or literals
    // owned elsewhere.
    FreeKQValueStruct(&working.value, 0);
    FreeKQStatusList(&status, 0);
  }
  // The caller's item is passed alongside the working copy, so the call can read the original
  // while it writes only the copy.
  int Load() { return LoadAttachmentValue(callers, working, &status); }
  // Only meaningful after Load, which turns the working copy into what would be sent.
  const KQAttachStruct &sent() const { return *working.value.u.attachVal; }
  std::string SentBytes() const {
    // Valid only when the sent locator is a buffer; in the empty-content case the buffer is null
    // and this is not called.
    return std::string(sent().loc.u.buf.buffer, sent().loc.u.buf.length);
  }
};

// The compressed bytes go into the script as hex and come back as hex, so no raw binary passes
// through the script text or stdout; a non-zero Python exit fails the expectation.
std::string PythonInflate(const std::string &compressed) {
  std::string output;
  EXPECT_EQ(test::RunPython(KQ_PYTHON,
                            "import sys, zlib\nsys.stdout.write(zlib.decompress(bytes.fromhex('" +
                                test::ToHex(compressed.data(), compressed.size()) + "')).hex())\n",
                            output),
            0);
  return test::FromHex(output);
}

TEST(AttachmentValues, FileContentTravelsCompressedAsZlibReadsIt) {
  const std::string content = Content(50000);
  TempFile file(content);
  // An original size of 0 asks for the whole file; the sent record then reports the 50000 bytes
  // actually read.
  Attachment attachment(KQ_LOC_FILENAME, file.path.c_str(), nullptr, 0);
  ASSERT_EQ(attachment.Load(), 0);
  const KQAttachStruct &sent = attachment.sent();
  // A file locator comes out as a buffer locator, because the file's bytes are read and carried in
  // memory.
  EXPECT_EQ(sent.loc.locType, uint32_t{KQ_LOC_BUFFER});
  EXPECT_EQ(sent.origSize, 50000);
  // The compressed size must equal the length of the buffer that is sent.
  EXPECT_EQ(sent.compSize, static_cast<int32_t>(sent.loc.u.buf.length));
  EXPECT_LT(sent.compSize, sent.origSize);
  EXPECT_EQ(PythonInflate(attachment.SentBytes()), content);
  // The caller's value is untouched.
  EXPECT_EQ(attachment.callersAttachment.loc.locType, uint32_t{KQ_LOC_FILENAME});
  EXPECT_STREQ(attachment.callersAttachment.loc.u.filename, file.path.c_str());
  EXPECT_EQ(attachment.callersAttachment.origSize, 0);
}

TEST(AttachmentValues, OriginalSizeLimitsTheBytesReadFromAFile) {
  const std::string content = Content(5000);
  TempFile file(content);
  // An original size of 10 caps the read at the first 10 of the 5000 bytes, and the sent size
  // reports 10.
  Attachment attachment(KQ_LOC_FILENAME, file.path.c_str(), nullptr, 10);
  ASSERT_EQ(attachment.Load(), 0);
  EXPECT_EQ(attachment.sent().origSize, 10);
  EXPECT_EQ(PythonInflate(attachment.SentBytes()), content.substr(0, 10));
}

TEST(AttachmentValues, EmptyContentTravelsWithoutABuffer) {
  TempFile file("");
  const std::string none;
  Attachment fromFile(KQ_LOC_FILENAME, file.path.c_str(), nullptr, 0);
  Attachment fromMemory(KQ_LOC_BUFFER, nullptr, &none, 0);
  // A zero-length file and a zero-length memory buffer must both end up as a null locator with no
  // sizes and no buffer.
  for (Attachment *attachment : {&fromFile, &fromMemory}) {
    ASSERT_EQ(attachment->Load(), 0);
    EXPECT_EQ(attachment->sent().loc.locType, uint32_t{KQ_LOC_NULL});
    EXPECT_EQ(attachment->sent().origSize, 0);
    EXPECT_EQ(attachment->sent().compSize, 0);
    EXPECT_EQ(attachment->sent().loc.u.buf.buffer, nullptr);
  }
}

TEST(AttachmentValues, MemoryContentIsCompressedIntoANewBuffer) {
  const std::string content = Content(20000);
  Attachment attachment(KQ_LOC_BUFFER, nullptr, &content, 0);
  ASSERT_EQ(attachment.Load(), 0);
  EXPECT_EQ(attachment.sent().origSize, 20000);
  // The compressed bytes are placed in a new buffer, and the caller's buffer keeps its 20000-byte
  // length.
  EXPECT_NE(attachment.sent().loc.u.buf.buffer, attachment.callersAttachment.loc.u.buf.buffer);
  EXPECT_EQ(PythonInflate(attachment.SentBytes()), content);
  EXPECT_EQ(attachment.callersAttachment.loc.u.buf.length, 20000u);
}

TEST(AttachmentValues, FaultsAreReportedUnderTheirNumbers) {
  const std::string content = "abc";
  // A buffer that claims 2 GiB: refused before a byte of it is read.
  Attachment huge(KQ_LOC_BUFFER, nullptr, &content, 0);
  // 0x80000000 is 2^31, one past the largest int32; the buffer really holds only "abc", so any
  // attempt to read it would overrun.
  huge.callersAttachment.loc.u.buf.length = 0x80000000u;
  const struct {
    const char *what;
    Attachment *attachment;
    int number;
    // This is a substring the status item's appended text must contain, or null when the text is
    // not checked.
    const char *appended;
  } cases[] = {
      {"missing file", new Attachment(KQ_LOC_FILENAME, "/nonexistent/kq/file", nullptr, 0),
       KQ_ERROR_FILE_OPEN_FAILED, "/nonexistent/kq/file"},
      {"negative size", new Attachment(KQ_LOC_BUFFER, nullptr, &content, -1),
       KQ_ERROR_ATTACHMENT_TOO_LARGE, nullptr},
      {"locator type 3", new Attachment(3, nullptr, nullptr, 0), KQ_ERROR_BAD_LOCATOR_TYPE,
       nullptr},
      {"a directory", new Attachment(KQ_LOC_FILENAME, "/tmp", nullptr, 0),
       KQ_ERROR_ATTACHMENT_UNREADABLE, nullptr},
      {"2 GiB", &huge, KQ_ERROR_ATTACHMENT_TOO_LARGE, nullptr},
  };
  for (const auto &c : cases) {
    // Every case must fail with exactly one status item carrying the expected message number.
    EXPECT_EQ(c.attachment->Load(), KQ_MESSAGE_ERROR) << c.what;
    ASSERT_EQ(c.attachment->status.numItems, 1u) << c.what;
    EXPECT_EQ(c.attachment->status.items[0].messageNum, c.number) << c.what;
    if (c.appended != nullptr) {
      ASSERT_NE(c.attachment->status.items[0].appendedText, nullptr);
      EXPECT_NE(std::strstr(c.attachment->status.items[0].appendedText, c.appended), nullptr);
    }
    // Only huge lives on the stack; the other cases were created with new and are deleted here,
    // and their destructors free their status and working values.
    if (c.attachment != &huge) delete c.attachment;
  }
}

TEST(AttachmentValues, ListsAreLoadedInOrderUpToTheFirstFault) {
  const std::string content = Content(100);
  Attachment good(KQ_LOC_BUFFER, nullptr, &content, 0);
  Attachment bad(KQ_LOC_FILENAME, "/nonexistent/kq/second", nullptr, 0);
  KQFieldValueStruct plain{};
  plain.fieldId = 8;
  plain.value.dataType = KQ_DATA_TYPE_INTEGER;
  // Copying the structs gives these arrays the same attachment pointers that good and bad own, so
  // the fixtures' destructors free them and the arrays free nothing.
  KQFieldValueStruct callers[] = {plain, good.callers, bad.callers};
  KQFieldValueStruct working[] = {plain, good.working, bad.working};
  KQFieldValueList callersList{3, callers};
  KQFieldValueList workingList{3, working};
  KQStatusList status{0, nullptr};
  // Items are handled in order: the integer is passed over, the buffer attachment is loaded, and
  // the missing file stops the call with an error.
  EXPECT_EQ(LoadAttachmentValues(&callersList, &workingList, &status), KQ_MESSAGE_ERROR);
  EXPECT_EQ(working[1].value.u.attachVal->origSize, 100);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_FILE_OPEN_FAILED);
  FreeKQStatusList(&status, 0);
  // A null caller list returns 0 and records nothing.
  EXPECT_EQ(LoadAttachmentValues(nullptr, &workingList, &status), 0);
}

// A received attachment with a compressed buffer, as a reply brings it.
// The content compressed as a server sends it; empty when it cannot be.
std::string Compressed(const std::string &content) {
  char *compressed = nullptr;
  size_t length = 0;
  // On any compression failure the result is empty, which the callers reject with
  // ASSERT_FALSE(empty()).
  if (platform::CompressBuffer(content.data(), content.size(), &compressed, &length) !=
      platform::CompressionResult::Ok)
    return {};
  const std::string bytes(compressed, length);
  // The compressed bytes are copied into the string before the platform allocation is released.
  std::free(compressed);
  return bytes;
}

// `origSize` is the size the server announces (0: none).
KQFieldValueStruct Received(const std::string &buffer, int32_t compSize, uint32_t locType,
                            int32_t origSize = 0) {
  KQFieldValueStruct item{};
  item.fieldId = 7;
  item.value.dataType = KQ_DATA_TYPE_ATTACH;
  auto *attachment = static_cast<KQAttachStruct *>(std::calloc(1, sizeof(KQAttachStruct)));
  attachment->compSize = compSize;
  attachment->origSize = origSize;
  attachment->loc.locType = locType;
  if (locType == KQ_LOC_BUFFER) {
    attachment->loc.u.buf.length = static_cast<uint32_t>(buffer.size());
    // One spare byte, as in Attachment, so an empty buffer still gets an allocation; the caller
    // frees it with FreeKQValueStruct.
    attachment->loc.u.buf.buffer = static_cast<char *>(std::malloc(buffer.size() + 1));
    std::memcpy(attachment->loc.u.buf.buffer, buffer.data(), buffer.size());
  } else if (locType == KQ_LOC_FILENAME) {
    // A file locator gets its own heap name and ignores the buffer argument, which is how the
    // third item in the inflate test is built.
    attachment->loc.u.filename = strdup("kept.txt");
  }
  item.value.u.attachVal = attachment;
  return item;
}

TEST(AttachmentValues, ReceivedAttachmentsAreInflatedInPlace) {
  const std::string content = Content(30000);
  const std::string bytes = Compressed(content);
  ASSERT_FALSE(bytes.empty());
  const auto size = static_cast<int32_t>(bytes.size());
  // The three items are: one announced at 30000 bytes that must inflate, one with compressed size
  // 0, and one with a file locator.
  KQFieldValueStruct items[] = {Received(bytes, size, KQ_LOC_BUFFER, 30000),
                                Received(bytes, 0, KQ_LOC_BUFFER),
                                Received("", size, KQ_LOC_FILENAME)};
  KQFieldValueList list{3, items};
  KQStatusList status{0, nullptr};
  ASSERT_EQ(InflateAttachmentValues(&list, &status), 0);
  const KQAttachStruct &inflated = *items[0].value.u.attachVal;
  EXPECT_EQ(std::string(inflated.loc.u.buf.buffer, inflated.loc.u.buf.length), content);
  EXPECT_EQ(inflated.origSize, 30000);
  // After inflating, the compressed size keeps the value the reply brought, and the buffer now
  // holds the original bytes.
  EXPECT_EQ(inflated.compSize, size);
  // A compressed size of 0 and a file locator are handed back unchanged.
  EXPECT_EQ(items[1].value.u.attachVal->loc.u.buf.length, bytes.size());
  EXPECT_STREQ(items[2].value.u.attachVal->loc.u.filename, "kept.txt");
  for (KQFieldValueStruct &item : items) FreeKQValueStruct(&item.value, 0);
}

TEST(AttachmentValues, BuffersThatDoNotInflateFailWith160) {
  const std::string garbage = "definitely not zlib";
  const auto size = static_cast<int32_t>(garbage.size());
  // The compressed size is tried both equal to the bytes held and one byte past them; each attempt
  // must fail with 160.
  for (int32_t compSize : {size, size + 1}) {
    KQFieldValueStruct items[] = {Received(garbage, compSize, KQ_LOC_BUFFER)};
    KQFieldValueList list{1, items};
    KQStatusList status{0, nullptr};
    EXPECT_EQ(InflateAttachmentValues(&list, &status), KQ_MESSAGE_ERROR);
    ASSERT_EQ(status.numItems, 1u);
    EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_INFLATION_FAILED);
    FreeKQStatusList(&status, 0);
    FreeKQValueStruct(&items[0].value, 0);
  }
}

// The size the server announces bounds the inflation: content that inflates
// to more is refused (160) and its buffer stays as it came.
TEST(AttachmentValues, ContentLargerThanAnnouncedFailsWith160) {
  const std::string content = Content(30000);
  const std::string bytes = Compressed(content);
  ASSERT_FALSE(bytes.empty());
  KQFieldValueStruct items[] = {
      Received(bytes, static_cast<int32_t>(bytes.size()), KQ_LOC_BUFFER, 29999)};
  KQFieldValueList list{1, items};
  KQStatusList status{0, nullptr};
  EXPECT_EQ(InflateAttachmentValues(&list, &status), KQ_MESSAGE_ERROR);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_INFLATION_FAILED);
  // On refusal the buffer still has its compressed length, so the caller frees exactly what it
  // received.
  EXPECT_EQ(items[0].value.u.attachVal->loc.u.buf.length, bytes.size());
  FreeKQStatusList(&status, 0);
  FreeKQValueStruct(&items[0].value, 0);
}

// Received attachments as the fuzz target builds them: flags, announced and
// compressed sizes, content. Whatever they hold, an inflated value stays
// within the InflateLimit and the announced size.
TEST(AttachmentValues, InflationStaysWithinItsBounds) {
  const std::string content(5000, 'q');
  const std::string stream = Compressed(content);
  ASSERT_FALSE(stream.empty());
  // Each fuzz input is one flag byte, the announced size, the compressed size, and then the
  // payload bytes, in that order.
  const auto input = [](uint8_t flags, uint32_t announced, uint32_t compressed,
                        const std::string &bytes) {
    std::vector<uint8_t> data{flags};
    test::PutWord(data, announced);
    test::PutWord(data, compressed);
    data.insert(data.end(), bytes.begin(), bytes.end());
    return data;
  };
  constexpr uint8_t kCompressFirst = fuzz::kAttachmentCompressFirst;
  constexpr uint8_t kLimit4KiB = 1 << 1;
  // 3 << 1 is 6 and 1 << 1 is 2, so the two limit settings differ in a single bit and can be
  // combined with kCompressFirst.
  constexpr uint8_t kDefaultLimit = 3 << 1;
  const auto size = static_cast<uint32_t>(stream.size());
  const struct {
    const char *name;
    std::vector<uint8_t> data;
    int result;
  } cases[] = {
      {"announced as it is", input(kDefaultLimit, 5000, size, stream), 0},
      {"compressed by the input itself", input(kDefaultLimit | kCompressFirst, 5000, 0, content),
       0},
      {"announced short", input(kDefaultLimit, 4999, size, stream), KQ_MESSAGE_ERROR},
      {"unannounced, past a 4 KiB limit", input(kLimit4KiB, 0, size, stream), KQ_MESSAGE_ERROR},
      {"announced past a 4 KiB limit", input(kLimit4KiB, 5000, size, stream), KQ_MESSAGE_ERROR},
      {"a compressed size past the bytes", input(kDefaultLimit, 5000, size + 1, stream),
       KQ_MESSAGE_ERROR},
      {"not zlib", input(kDefaultLimit, 4, 4, "abcd"), KQ_MESSAGE_ERROR},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each outcome holds the call's result and whether the inflated value stayed within the limit
    // and the announced size.
    const fuzz::AttachmentOutcome outcome =
        fuzz::AttachmentInflationInput(c.data.data(), c.data.size());
    EXPECT_EQ(outcome.result, c.result);
    // The bounds must hold for every case, including those that fail.
    EXPECT_TRUE(outcome.withinBounds);
  }
}

}  // namespace
}  // namespace kq::entry
