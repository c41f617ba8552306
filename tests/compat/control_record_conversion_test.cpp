// The control record between its current layout and those of protocols 11
// and 7 to 10: password forms, cut names, what each side owns afterwards,
// hostile fixed arrays from a server, and every allocation failing in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/control_record_conversion.h"
#include "crypto/password_scrambler.h"
#include "platform/charset.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/first_contact/control_record_builder.h"
#include "support/counting_allocator.h"
#include "wire/wire_filters.h"
#include "wire/wire_session_view.h"

namespace kq::compat {
namespace {

// Serves both as the operationTime of the records built here and as the key the password is
// scrambled and unscrambled with, so a conversion that drops or changes it shows up in the
// password checks.
constexpr uint32_t kOperationTime = 1700000123;

// Coding needs a session's view of the character sets: both sides UTF-8.
wire::WireSessionView *Utf8View() {
  // thread_local gives each test thread its own view, and the pointer the lookup returns stays
  // valid for as long as that thread lives.
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}
class WithWireView : public ::testing::Test {
 protected:
  // Saves the lookup that was installed before, so TearDown can put it back and later tests see
  // the lookup they had.
  void SetUp() override { previous_ = wire::SetWireSessionLookup(Utf8View); }
  void TearDown() override { wire::SetWireSessionLookup(previous_); }
  wire::WireSessionLookup previous_ = nullptr;
};
// Both fixtures share the same setup; the two names only group the tests by the direction they
// convert.
class ControlRecord12To11 : public WithWireView {};
class ControlRecord11To12 : public WithWireView {};

// Owns one record of a layout and, when it goes out of scope, frees whatever decoded memory its
// pointers hold through that layout's filter; the record starts value-initialised, so its pointers
// are null until a conversion fills them.
template <class Record, auto Filter>
struct Released {
  Record record{};
  ~Released() { xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(Filter), &record); }
};
using V11 = Released<RPCControlStructV11, xdr_RPCControlStructV11>;
using Current = Released<RPCControlStruct, xdr_RPCControlStruct>;

// Reads a fixed name array that may lack a terminator: strnlen stops at the first NUL or at the
// array's size, whichever comes first, so a fully filled array is read whole without running past
// its end.
std::string Array(const KQAccessNameType array) {
  return std::string(array, strnlen(array, sizeof(KQAccessNameType)));
}

// The 120-character form the record builder makes for protocols 12 and up.
std::string ProtectedForm(const char *password) {
  // Builds the protected form for protocol 12, keyed by kOperationTime, and returns the text up to
  // its terminator; the test fails if building it reports failure.
  char form[kProtectedPasswordSize];
  KQStatusList status{0, nullptr};
  EXPECT_TRUE(ProtectPasswordInto(password, 12, kOperationTime, form, &status));
  return form;
}

TEST_F(ControlRecord12To11, PasswordFormsAndUserNames) {
  // Exactly 30 bytes, so the legacy form is passed on unchanged.
  const std::string thirty(30, 'p');
  std::string euros = "a";
  // Gives 1 + 20 × 3 = 61 bytes. A cut at 30 bytes would split a character, because the 29 bytes
  // after the "a" are not a multiple of 3, so the expected user is 1 + 9 × 3 = 28 bytes.
  for (int i = 0; i < 20; ++i) euros += "\xe2\x82\xac";  // three bytes each
  struct Case {
    const char *what;
    std::string user;
    std::string password;
    std::string expectedUser;
    std::string expectedPlainPassword;  // after unscrambling what was sent
    bool scrambledHere;                 // the step made the 30-character form
    int status = 0;                     // -1: refused with the decryption's status
  };
  const Case cases[] = {
      {"legacy form passes as it is", "Demo", "abc", "Demo", "abc", false},
      {"30 characters pass as they are", "Demo", thirty, "Demo", thirty, false},
      {"protected form scrambled by the operation time", "Demo", ProtectedForm("secret pw"), "Demo",
       "secret pw", true},
      {"long user cut to 30 bytes", std::string(40, 'u'), "", std::string(30, 'u'), "", false},
      {"long user cut at a character", euros, "", euros.substr(0, 28), "", false},
      // No stand-in password reaches the server as if the caller gave it.
      {"protected form that does not decrypt", "Demo", std::string(120, 'A'), "", "", true, -1},
      {"protected form cut short", "Demo", ProtectedForm("secret pw").substr(0, 60), "", "", true,
       -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The source only borrows the case's strings and owns nothing, so it is never freed.
    RPCControlStruct source{};
    source.operationTime = kOperationTime;
    source.user = const_cast<char *>(c.user.c_str());
    source.password = const_cast<char *>(c.password.c_str());
    // The converted record owns its copies and frees them when the iteration ends.
    V11 target;
    const int status = ConvertRPCControlStruct12To11(&source, &target.record);
    // A refusal must leave every byte of the target zero, so neither a partial copy nor a
    // substitute password is left in it.
    if (c.status != 0) {
      EXPECT_NE(status, 0);
      const RPCControlStructV11 empty{};
      EXPECT_EQ(std::memcmp(&target.record, &empty, sizeof empty), 0);
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Array(target.record.user), c.expectedUser);
    std::string sent = Array(target.record.password);
    // When the step made the scrambled form itself, the array carries exactly 30 characters.
    // Copying them into a terminated buffer and unscrambling with the same operation time must
    // give back the plain password.
    if (c.scrambledHere && !c.expectedPlainPassword.empty()) {
      EXPECT_EQ(sent.size(), 30u);
      char text[sizeof(KQAccessNameType)] = {};
      std::memcpy(text, sent.data(), sent.size());
      crypto::UnscramblePassword(kOperationTime, text);
      sent = text;
    }
    EXPECT_EQ(sent, c.expectedPlainPassword);
  }
}

TEST_F(ControlRecord12To11, TargetOwnsCopiesOfEveryTextAndList) {
  char user[] = "Demo", locale[] = "fr_FR", charSet[] = "UTF-8", name[] = "spare";
  unsigned char client[] = "3:abc:10.0.0.1";
  char propertyText[] = "property";
  KQFieldValueStruct property{};
  property.fieldId = 7;
  property.value.dataType = KQ_DATA_TYPE_CHAR;
  property.value.u.charVal = propertyText;
  RPCControlStruct source{};
  source.sessionId = 42;
  source.operationTime = kOperationTime;
  source.user = user;
  source.name = name;
  // The type tag, then a count that includes the literal's terminator (15 bytes), then the bytes.
  source.clientString = KQByteList{7, sizeof client, client};
  source.localeInfo.locale = locale;
  source.localeInfo.charSet = charSet;
  source.timeout = 30;
  source.properties = KQFieldValueList{1, &property};
  source.chunkSize = 500000;
  source.transferId = -3;
  source.lastChunk = 1;

  V11 target;
  ASSERT_EQ(ConvertRPCControlStruct12To11(&source, &target.record), 0);
  const RPCControlStructV11 &t = target.record;
  EXPECT_EQ(t.sessionId, 42);
  EXPECT_EQ(Array(t.name), "spare");
  ASSERT_EQ(t.clientString.numItems, sizeof client);
  // A different pointer holding the same bytes shows that the target got its own copy and does not
  // share the source's.
  EXPECT_NE(t.clientString.bytes, client);
  EXPECT_EQ(std::memcmp(t.clientString.bytes, client, sizeof client), 0);
  EXPECT_EQ(t.clientString.type, 7u);
  ASSERT_NE(t.localeInfo.locale, nullptr);
  EXPECT_NE(t.localeInfo.locale, locale);
  EXPECT_STREQ(t.localeInfo.locale, "fr_FR");
  EXPECT_STREQ(t.localeInfo.charSet, "UTF-8");
  // The source never set this text, so it stays null and is not replaced by an empty one.
  EXPECT_EQ(t.localeInfo.localeText3, nullptr);
  EXPECT_EQ(t.timeout, 30u);
  ASSERT_EQ(t.properties.numItems, 1u);
  EXPECT_NE(t.properties.items, &property);
  EXPECT_EQ(t.properties.items[0].fieldId, 7u);
  EXPECT_STREQ(t.properties.items[0].value.u.charVal, "property");
  EXPECT_EQ(t.chunkSize, 500000u);
  EXPECT_EQ(t.transferId, -3);
  EXPECT_EQ(t.lastChunk, 1);

  // A null source or a null target is refused with 233 before anything is touched.
  EXPECT_EQ(ConvertRPCControlStruct12To11(nullptr, &target.record), 233);
  EXPECT_EQ(ConvertRPCControlStruct12To11(&source, nullptr), 233);
}

TEST_F(ControlRecord12To11, EveryAllocationFailureGives300AndLeavesNothing) {
  char user[] = "Demo", locale[] = "fr_FR", text[] = "value";
  unsigned char client[] = "client";
  KQFieldValueStruct property{};
  property.value.dataType = KQ_DATA_TYPE_CHAR;
  property.value.u.charVal = text;
  RPCControlStruct source{};
  source.user = user;
  source.clientString = KQByteList{7, sizeof client, client};
  source.localeInfo.locale = locale;
  source.properties = KQFieldValueList{1, &property};
  // The returned count is how many allocations a full conversion makes. In each run, a failing
  // conversion must return 300 and leave every pointer field null; freeing the target and then
  // finding no live allocations shows that nothing leaks in either outcome.
  const size_t allocations =
      test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
        RPCControlStructV11 target{};
        const int result = ConvertRPCControlStruct12To11(&source, &target);
        if (result != 0) {
          EXPECT_EQ(result, 300);
          EXPECT_EQ(target.clientString.bytes, nullptr);
          EXPECT_EQ(target.localeInfo.locale, nullptr);
          EXPECT_EQ(target.properties.items, nullptr);
        }
        xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), &target);
        EXPECT_EQ(scope.live(), 0u);
      });
  EXPECT_GE(allocations, 4u);  // client bytes, locale, property array, its text
}

// A server's arrays need not be terminated; the reply's client string,
// locale texts and property list move to the converted record.
TEST_F(ControlRecord11To12, ArraysBecomeTextsAndTheRestIsTakenOver) {
  // Every name array is filled to its full size with no terminator, as a server may send it.
  V11 source;
  std::memset(source.record.user, 'u', sizeof source.record.user);
  std::memset(source.record.password, 'p', sizeof source.record.password);
  std::strcpy(source.record.name, "n");
  source.record.sessionId = 7001;
  source.record.operationTime = kOperationTime;
  source.record.clientString.numItems = 3;
  // Allocated with the runtime's allocator because the pointer is handed over, not copied: the
  // target's release frees it, and the source's pointer must be null afterwards so it is not freed
  // twice.
  source.record.clientString.bytes = static_cast<unsigned char *>(rpc::AllocateZeroed(3));
  unsigned char *clientBytes = source.record.clientString.bytes;
  source.record.localeInfo.locale = static_cast<char *>(rpc::AllocateZeroed(3));
  std::strcpy(source.record.localeInfo.locale, "de");

  Current target;
  ASSERT_EQ(ConvertRPCControlStruct11To12(&source.record, &target.record), 0);
  // The array's full length becomes a terminated text one character longer than what Array would
  // read from a 30-byte cut.
  EXPECT_EQ(std::string(target.record.user), std::string(31, 'u'));
  EXPECT_EQ(std::string(target.record.password), std::string(31, 'p'));
  EXPECT_STREQ(target.record.name, "n");
  EXPECT_EQ(target.record.sessionId, 7001);
  EXPECT_EQ(target.record.operationTime, static_cast<KQTimestamp>(kOperationTime));
  EXPECT_EQ(target.record.clientString.bytes, clientBytes);
  EXPECT_EQ(source.record.clientString.bytes, nullptr);
  EXPECT_STREQ(target.record.localeInfo.locale, "de");
  EXPECT_EQ(source.record.localeInfo.locale, nullptr);

  // An empty array becomes no text, which codes as an empty one.
  V11 empty;
  Current none;
  ASSERT_EQ(ConvertRPCControlStruct11To12(&empty.record, &none.record), 0);
  // An all-zero array gives a null text rather than an empty allocated string.
  EXPECT_EQ(none.record.user, nullptr);
  EXPECT_EQ(none.record.name, nullptr);

  // Only a null source is checked in this direction.
  EXPECT_EQ(ConvertRPCControlStruct11To12(nullptr, &target.record), 233);
}

TEST_F(ControlRecord11To12, EveryAllocationFailureLeavesTheReplyAsItWas) {
  test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
    // Each run builds a fresh source. The client string allocation can itself be the one that
    // fails, so allocated records what the source really holds before converting.
    V11 source;
    std::strcpy(source.record.user, "Demo");
    source.record.clientString.numItems = 1;
    source.record.clientString.bytes = static_cast<unsigned char *>(rpc::AllocateZeroed(1));
    const bool allocated = source.record.clientString.bytes != nullptr;
    RPCControlStruct target{};
    const int result = ConvertRPCControlStruct11To12(&source.record, &target);
    if (result != 0) {
      EXPECT_EQ(result, 300);
      EXPECT_EQ(target.user, nullptr);
      // On failure the source keeps exactly what it had, so a half-finished handover leaves no
      // pointer owned by both records or by neither.
      EXPECT_EQ(source.record.clientString.bytes != nullptr, allocated);
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), &target);
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), &source.record);
    // Resetting after the explicit free keeps the Released destructor from freeing the same
    // pointers again.
    source.record = RPCControlStructV11{};
    EXPECT_EQ(scope.live(), 0u);
  });
}

// Down to the layout of protocols 7 to 10: user and password as they are,
// the language from the locale block, the client string copied; the spare
// name, the other locale texts and the property list stay behind.
TEST_F(ControlRecord12To11, DownToVersion10KeepsWhatTheOlderLayoutHolds) {
  // The source points into stack buffers, so it is not wrapped in Released and is never freed;
  // only the target is released below.
  RPCControlStructV11 source{};
  std::strcpy(source.user, "Demo");
  std::memset(source.password, 'p', sizeof source.password);  // no terminator
  std::strcpy(source.name, "spare");
  char language[] = "de_DE", charSet[] = "UTF-8", text[] = "value";
  unsigned char client[] = "client";
  source.localeInfo.locale = language;
  source.localeInfo.charSet = charSet;
  source.clientString = KQByteList{7, sizeof client, client};
  KQFieldValueStruct property{};
  property.value.dataType = KQ_DATA_TYPE_CHAR;
  property.value.u.charVal = text;
  source.properties = KQFieldValueList{1, &property};
  source.timeout = 30;
  RPCControlStructV7 target{};
  // The spare name, charSet and property list have no place in this layout and are not copied.
  ASSERT_EQ(ConvertRPCControlStruct11To10(&source, &target), 0);
  EXPECT_EQ(Array(target.user), "Demo");
  EXPECT_EQ(Array(target.password), std::string(30, 'p'));
  EXPECT_STREQ(target.locale, "de_DE");
  ASSERT_EQ(target.clientString.numItems, sizeof client);
  // The client string is copied, not moved, because in this direction the source stays the
  // caller's.
  EXPECT_NE(target.clientString.bytes, client);
  EXPECT_EQ(target.timeout, 30u);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &target);

  // An empty client string and no language: nothing to allocate.
  test::CountingAllocatorScope counting;
  RPCControlStructV11 bare{};
  ASSERT_EQ(ConvertRPCControlStruct11To10(&bare, &target), 0);
  EXPECT_EQ(counting.allocations(), 0u);
  // No language in the source gives an empty array, not garbage.
  EXPECT_STREQ(target.locale, "");
  EXPECT_EQ(ConvertRPCControlStruct11To10(nullptr, &target), 233);
}

// Up from protocol 10: the 16-byte language (which a server need not
// terminate) becomes the language text; an empty one gives none.
TEST_F(ControlRecord11To12, UpFromVersion10) {
  RPCControlStructV7 source{};
  // All 16 bytes are filled with no terminator, and they must become a 16-character text.
  std::memset(source.locale, 'l', sizeof source.locale);
  std::strcpy(source.user, "Demo");
  source.sessionId = 9;
  V11 target;
  ASSERT_EQ(ConvertRPCControlStruct10To11(&source, &target.record), 0);
  EXPECT_EQ(std::string(target.record.localeInfo.locale), std::string(16, 'l'));
  EXPECT_EQ(target.record.localeInfo.charSet, nullptr);
  EXPECT_EQ(Array(target.record.user), "Demo");
  EXPECT_EQ(target.record.sessionId, 9);

  // A NUL first byte makes the language empty, which must give no text at all.
  source.locale[0] = '\0';
  V11 bare;
  ASSERT_EQ(ConvertRPCControlStruct10To11(&source, &bare.record), 0);
  EXPECT_EQ(bare.record.localeInfo.locale, nullptr);

  std::strcpy(source.locale, "de");
  // Converts again with a two-byte language, failing each allocation in turn; any failure must be
  // 300, and nothing may stay allocated afterwards.
  test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
    RPCControlStructV11 converted{};
    const int result = ConvertRPCControlStruct10To11(&source, &converted);
    if (result != 0) {
      EXPECT_EQ(result, 300);
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), &converted);
    EXPECT_EQ(scope.live(), 0u);
  });
}

}  // namespace
}  // namespace kq::compat

namespace kq::compat {
namespace {

// Sizes the buffer exactly with EncodedSize and encodes the record into it. Comparing these bytes
// tests equality without comparing pointers, which differ between the two results.
std::vector<uint8_t> EncodedV7(RPCControlStructV7 &record) {
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7);
  std::vector<uint8_t> bytes(xdr::EncodedSize(filter, &record));
  xdr::MemoryStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()), XDR_ENCODE);
  EXPECT_TRUE(filter(stream.get(), &record, 0));
  return bytes;
}

// Down from the current layout to that of protocols 7 to 10 in one pass: the
// very record (and status) the two steps through protocol 11 make.
TEST_F(ControlRecord12To11, StraightToVersion10AsThroughVersion11) {
  std::string euros = "a";
  for (int i = 0; i < 20; ++i) euros += "\xe2\x82\xac";
  struct Case {
    const char *what;
    std::string user;
    std::string password;
    std::string locale;
  };
  const Case cases[] = {
      {"plain", "Demo", "abc", "de_DE"},
      {"30-character password, long user", std::string(40, 'u'), std::string(30, 'p'), ""},
      {"protected form, user and language cut at a character", euros, ProtectedForm("secret pw"),
       "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac"},
      {"protected form that does not decrypt", "Demo", std::string(120, 'A'), "en"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    char spare[] = "spare", charSet[] = "UTF-8";
    unsigned char client[] = "3:abc:127.0.0.1";
    RPCControlStruct source{};
    source.operationTime = kOperationTime;
    source.timeout = 30;
    source.user = const_cast<char *>(c.user.c_str());
    source.password = const_cast<char *>(c.password.c_str());
    source.name = spare;
    source.localeInfo.locale = c.locale.empty() ? nullptr : const_cast<char *>(c.locale.c_str());
    source.localeInfo.charSet = charSet;
    source.clientString = KQByteList{7, sizeof client, client};
    V11 middle;
    RPCControlStructV7 stepped{}, straight{};
    // The status is the first step's, or the second step's when the first one succeeded. The
    // single pass must report that same status, refusals included.
    int steps = ConvertRPCControlStruct12To11(&source, &middle.record);
    if (steps == 0) steps = ConvertRPCControlStruct11To10(&middle.record, &stepped);
    ASSERT_EQ(ConvertRPCControlStruct12To10(&source, &straight), steps);
    if (steps == 0) {
      // Bytes are compared only when both paths produced a record.
      EXPECT_EQ(EncodedV7(straight), EncodedV7(stepped));
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &stepped);
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &straight);
  }

  unsigned char client[] = "client";
  RPCControlStruct source{};
  source.clientString = KQByteList{7, sizeof client, client};
  // The straight pass must also return 300 on any allocation failure, leave the client string null
  // and leak nothing.
  test::ForEachAllocationFailure([&](test::CountingAllocatorScope &scope) {
    RPCControlStructV7 target{};
    if (const int result = ConvertRPCControlStruct12To10(&source, &target); result != 0) {
      EXPECT_EQ(result, 300);
      EXPECT_EQ(target.clientString.bytes, nullptr);
    }
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV7), &target);
    EXPECT_EQ(scope.live(), 0u);
  });
  RPCControlStructV7 none{};
  // A null source is refused with 233, as the step-by-step conversions refuse it.
  EXPECT_EQ(ConvertRPCControlStruct12To10(nullptr, &none), 233);
}

}  // namespace
}  // namespace kq::compat
