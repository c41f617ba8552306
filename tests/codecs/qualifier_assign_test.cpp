// The server text form of qualifiers and assignments: random trees round
// trip; the texts and faults of the edge cases; the exported calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_session_fixture.h"
#include "codec_trees.h"
#include "codecs/assign_text.h"
#include "codecs/qualifier_text.h"
#include "kq/codecs.h"
#include "kq/release.h"
#include "platform/charset.h"
#include "platform/decode_limits.h"
#include "support/counting_allocator.h"
#include "support/deep_trees.h"

namespace kq::codecs {
namespace {

using test::Entries;
using test::OwnedStatus;

// Owns a malloc'd text and frees it on scope exit, so an early ASSERT return does not leak it.
struct FreeText {
  char *text = nullptr;
  ~FreeText() { std::free(text); }
};

// Frees the decoded or generated tree when the scope ends, including after a failed read or an
// early ASSERT return.
struct OwnedQualifier {
  KQQualifierStruct node{};
  ~OwnedQualifier() { FreeKQQualifierStruct(&node, 0); }
};

struct OwnedAssign {
  KQAssignStruct node{};
  ~OwnedAssign() { FreeKQAssignStruct(&node, 0); }
};

// The character sets of a round trip: plain bytes, the client's own set,
// and a set every character converts into.
std::vector<CodecContext> RoundTripContexts(char *detail) {
  // Three contexts: no conversion, UTF-8 on both sides, and a GB18030 server with a UTF-8 client.
  // A tree must read back unchanged under each of them.
  return {CodecContext{kNoCodecCharSet, platform::kCharSetUtf8, detail},
          CodecContext{platform::kCharSetUtf8, platform::kCharSetUtf8, detail},
          CodecContext{platform::CharSetCode("GB18030"), platform::kCharSetUtf8, detail}};
}

TEST(QualifierAssignText, RandomTreesReadBackAsTheyWere) {
  char detail[kCodecDetailSize] = {};
  // Each of 300 seeds makes one random qualifier and one random assignment. Both are written and
  // read back under every context.
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    test::TreeMaker maker(seed);
    OwnedQualifier qualifier;
    OwnedAssign assignment;
    maker.Qualifier(&qualifier.node, 0);
    maker.Assign(&assignment.node, 0);
    for (const CodecContext &context : RoundTripContexts(detail)) {
      FreeText qualifierText, assignText;
      ASSERT_EQ(EncodeQualifierText(context, &qualifier.node, &qualifierText.text), 0);
      ASSERT_EQ(EncodeAssignText(context, &assignment.node, &assignText.text), 0);
      OwnedQualifier qualifierBack;
      TextCursor qualifierCursor(qualifierText.text);
      ASSERT_EQ(DecodeQualifier(context, qualifierCursor, &qualifierBack.node), 0)
          << qualifierText.text << " " << detail;
      // The reader must consume the whole text the writer produced, not stop early.
      EXPECT_TRUE(qualifierCursor.AtEnd());
      EXPECT_TRUE(test::SameQualifier(&qualifierBack.node, &qualifier.node)) << qualifierText.text;
      OwnedAssign assignBack;
      TextCursor assignCursor(assignText.text);
      ASSERT_EQ(DecodeAssign(context, assignCursor, &assignBack.node), 0)
          << assignText.text << " " << detail;
      EXPECT_TRUE(assignCursor.AtEnd()) << assignText.text;
      EXPECT_TRUE(test::SameAssign(assignBack.node, assignment.node)) << assignText.text;
    }
  }
}

TEST(QualifierAssignText, QualifierTexts) {
  char abc[] = "abc";
  // Relation 1 between field 7 on the left and the character value "abc" on the right, wrapped as
  // qualifier operation 4.
  KQRelOpStruct relation{1, {}, {}};
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;
  relation.right.u.value.dataType = KQ_DATA_TYPE_CHAR;
  relation.right.u.value.u.charVal = abc;
  KQQualifierStruct equals{4, {}};
  equals.u.relOp = &relation;
  const CodecContext plain{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
  FreeText text;
  ASSERT_EQ(EncodeQualifierText(plain, &equals, &text.text), 0);
  // Traced: 4 is the qualifier operation and 1 the relation. 1 and 7 are the field tag and field
  // id. 2 is the value tag, 4 the data type, and 3 the length of the three bytes abc. Every item
  // ends with a backslash.
  EXPECT_STREQ(text.text, "4\\1\\1\\7\\2\\4\\3\\abc\\");

  // A negation writes and reads only its right operand.
  KQArithOpStruct negate{6, {}, {}};
  negate.right.tag = 1;
  negate.right.u.fieldId = 8;
  relation.right.tag = 3;
  relation.right.u.arithOp = &negate;
  FreeText negation;
  ASSERT_EQ(EncodeQualifierText(plain, &equals, &negation.text), 0);
  // The right operand is now tag 3, arithmetic operation 6, with only its right side (field tag 1,
  // id 8) written.
  EXPECT_STREQ(negation.text, "4\\1\\1\\7\\3\\6\\1\\8\\");

  // A query operand without a qualifier writes operation 0 for it.
  KQQueryValueStruct query{};
  std::strcpy(query.formName, "Form");
  std::strcpy(query.server, "a-long-server-name");
  query.valueField = 9;
  query.multiMatch = 2;
  relation.right.tag = 53;
  relation.right.u.queryValue = &query;
  FreeText embedded;
  ASSERT_EQ(EncodeQualifierText(plain, &equals, &embedded.text), 0);
  // The form name and server are each preceded by their lengths, 4 and 18. Then come value field
  // 9, multi-match 2, and 0 for the missing qualifier.
  EXPECT_STREQ(embedded.text, "4\\1\\1\\7\\53\\4\\Form\\18\\a-long-server-name\\9\\2\\0\\");
  OwnedQualifier back;
  TextCursor cursor(embedded.text);
  ASSERT_EQ(DecodeQualifier(plain, cursor, &back.node), 0);
  EXPECT_STREQ(back.node.u.relOp->right.u.queryValue->server, "a-long-server-name");
  // Reading it back gives a qualifier node with operation 0 rather than none.
  EXPECT_EQ(back.node.u.relOp->right.u.queryValue->qualifier->operation, 0u);

  KQQualifierStruct none{};
  FreeText nothing;
  EXPECT_EQ(EncodeQualifierText(plain, &none, &nothing.text), 0);
  // An empty qualifier (operation 0) is written as a null text, and the call still returns 0.
  EXPECT_EQ(nothing.text, nullptr);
}

TEST(QualifierAssignText, MalformedQualifiers) {
  struct Case {
    const char *text;
    int result;
    const char *detail;
  };
  // Each case gives the result and the detail text. Structural faults describe themselves as a
  // phrase plus the text from the fault on. Codes outside their range leave the detail empty.
  const Case cases[] = {
      {"6\\", KQ_ERROR_BAD_QUALIFIER_OPERATION, ""},
      {"x", KQ_ERROR_MALFORMED_TEXT, "(missing cond op -- x)"},
      {"1\\0\\", KQ_ERROR_MALFORMED_TEXT, "(missing cond op -- )"},
      {"4\\10\\1\\7\\1\\8\\", KQ_ERROR_BAD_RELATIONAL_OPERATION, ""},
      {"4\\1", KQ_ERROR_MALFORMED_TEXT, "(missing rel op -- 1)"},
      {"4\\1\\12\\7\\1\\8\\", KQ_ERROR_BAD_OPERAND, ""},
      {"4\\1\\1", KQ_ERROR_MALFORMED_TEXT, "(field/value/arith format -- 1)"},
      {"4\\1\\1\\7", KQ_ERROR_MALFORMED_TEXT, "(missing fva field id -- 7)"},
      {"4\\1\\4\\3\\3\\1\\8\\", KQ_ERROR_BAD_STATUS_HISTORY, ""},
      {"4\\1\\4\\3", KQ_ERROR_MALFORMED_TEXT, "(missing fva stat hist -- 3)"},
      {"4\\1\\5\\0\\\\", KQ_ERROR_MALFORMED_TEXT, "(bad value set -- \\)"},
      {"4\\1\\5\\9\\2\\1\\", KQ_ERROR_MALFORMED_TEXT, "(bad value set -- 2\\1\\)"},
      {"4\\1\\5\\5", KQ_ERROR_MALFORMED_TEXT, "(missing value set -- 5)"},
      {"4\\1\\3\\0\\", KQ_ERROR_BAD_ARITHMETIC_OPERATION, ""},
      {"4\\1\\3\\1", KQ_ERROR_MALFORMED_TEXT, "(missing arith op -- 1)"},
      {"4\\1\\6\\7\\4\\US\\", KQ_ERROR_MALFORMED_TEXT, "(missing fva currency code -- US\\)"},
      {"4\\1\\6\\7", KQ_ERROR_MALFORMED_TEXT, "(missing fva field id -- 7)"},
      {"4\\1\\6\\7\\4", KQ_ERROR_MALFORMED_TEXT, "(missing fva currency part tag -- 4)"},
      {"4\\1\\52\\3", KQ_ERROR_MALFORMED_TEXT, "(missing local id -- 3)"},
      {"4\\1\\53\\0\\\\1\\s\\1\\1\\0\\", KQ_ERROR_MALFORMED_TEXT,
       "(bad embedded query -- 0\\\\1\\s\\1\\1\\0\\)"},
      {"4\\1\\53\\1\\F\\1\\s\\1\\1\\x", KQ_ERROR_MALFORMED_TEXT, "(missing cond op -- x)"},
      {"4\\1\\2\\50\\", KQ_ERROR_BAD_DATA_TYPE, ""},
  };
  for (const Case &c : cases) {
    char detail[kCodecDetailSize] = "";
    const CodecContext plain{kNoCodecCharSet, platform::kCharSetUtf8, detail};
    KQQualifierStruct node{};
    TextCursor cursor(c.text);
    EXPECT_EQ(DecodeQualifier(plain, cursor, &node), c.result) << c.text;
    // A failed read leaves the node's operation at 0.
    EXPECT_EQ(node.operation, 0u) << c.text;
    EXPECT_STREQ(detail, c.detail) << c.text;
  }
  // Nesting deeper than the decoders go is refused, not followed.
  std::string deep;
  // Each "3\" opens another nested level. The decoder stops at its depth limit and reports
  // malformed text instead of recursing 100000 times. The default context has no detail buffer.
  for (int i = 0; i < 100000; ++i) deep += "3\\";
  KQQualifierStruct node{};
  TextCursor cursor(deep.c_str());
  EXPECT_EQ(DecodeQualifier(CodecContext{}, cursor, &node), KQ_ERROR_MALFORMED_TEXT);
}

TEST(QualifierAssignText, AssignmentTexts) {
  struct Case {
    const char *text;
    int result;
    const char *encoded;  // what the reader's result writes (null: the text itself)
  };
  // encoded is what the read assignment writes back. The plain form "2\42", with no 101 prefix,
  // reads as a value assignment and is written in full as "101\2\42\". The three NULL_ARGUMENT
  // cases are texts where an inner read finds no assignment.
  const Case cases[] = {
      {"2\\42", 0, "101\\2\\42\\"},  // the plain form
      {"101\\2\\42\\", 0, nullptr},
      {"4\\a\\b", 0, "101\\4\\3\\a\\b\\"},
      {"12\\7.25", 0, "101\\12\\14\\4\\7.25\\0\\\\0\\0\\\\"},
      {"9\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"100\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"109\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"101\\40\\4000000000\\", 0, nullptr},
      {"101\\41\\2\\1\\2\\3\\4\\", 0, nullptr},
      {"101\\9\\1\\2\\0aff\\\\", 0, nullptr},
      {"101\\7\\4294967295\\", 0, nullptr},
      {"101\\20\\\\", 0, nullptr},
      {"103\\0\\\\", KQ_ERROR_BAD_COMMAND_TEXT, nullptr},
      {"103\\3\\ls\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"107\\1\\s\\3\\sql\\0\\1\\5\\", KQ_ERROR_BAD_MULTI_MATCH_OPTION, nullptr},
      {"107\\1\\s\\3\\sql\\0\\1\\7\\", 0, nullptr},
      {"107\\1\\s\\3\\sql\\0\\5\\1\\", KQ_ERROR_BAD_NO_MATCH_OPTION, nullptr},
      {"107\\1\\s\\0\\\\0\\1\\1\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"102\\0\\\\1\\F\\4\\3 1\\0\\1\\7\\", 0, nullptr},
      {"102\\0\\\\1\\F\\4\\3 1\\0\\1\\8\\", KQ_ERROR_BAD_MULTI_MATCH_OPTION, nullptr},
      {"102\\0\\\\1\\F\\5\\3\\0\\1\\1\\", KQ_ERROR_BAD_ASSIGNED_FIELD_PART, nullptr},
      {"102\\0\\\\1\\F\\4\\3\\0\\1\\1\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      {"105\\7\\0\\", 0, nullptr},
      {"105\\59\\0\\", KQ_ERROR_BAD_FUNCTION_CODE, nullptr},
      {"104\\7\\101\\2\\1\\101\\2\\2\\", KQ_ERROR_BAD_ARITHMETIC_OPERATION, nullptr},
      {"104\\6\\101\\2\\2\\", 0, nullptr},
      {"106\\1\\s\\1\\t\\4\\0\\\\1\\c\\0\\\\", KQ_ERROR_BAD_DDE_ACTION, nullptr},
      {"106\\1\\s\\1\\t\\3\\0\\\\1\\c\\0\\\\", 0, nullptr},
      {"108\\3\\svc\\1\\101\\2\\5\\2\\", 0, nullptr},
      {"108\\3\\svc\\1\\101\\2\\5\\", KQ_ERROR_MALFORMED_TEXT, nullptr},
      // An argument missing where the text ends: the inner read finds no
      // assignment there.
      {"105\\7\\2\\101\\2\\5\\", KQ_ERROR_NULL_ARGUMENT, nullptr},
      {"108\\3\\svc\\4000000000\\101\\2\\5\\", KQ_ERROR_NULL_ARGUMENT, nullptr},
      {"x", KQ_ERROR_NULL_ARGUMENT, nullptr},
  };
  const CodecContext plain{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
  for (const Case &c : cases) {
    OwnedAssign assignment;
    TextCursor cursor(c.text);
    EXPECT_EQ(DecodeAssign(plain, cursor, &assignment.node), c.result) << c.text;
    // Only successful reads are written back and compared.
    if (c.result != 0) continue;
    EXPECT_TRUE(cursor.AtEnd()) << c.text;
    FreeText text;
    ASSERT_EQ(EncodeAssignText(plain, &assignment.node, &text.text), 0) << c.text;
    EXPECT_STREQ(text.text, c.encoded != nullptr ? c.encoded : c.text);
  }
  // Nesting deeper than the readers go is refused, not followed.
  std::string deep;
  // Each "104\6\" opens another nested arithmetic assignment, and the depth limit refuses the
  // chain.
  for (int i = 0; i < 100000; ++i) deep += "104\\6\\";
  OwnedAssign tooDeep;
  TextCursor deepCursor(deep.c_str());
  EXPECT_EQ(DecodeAssign(plain, deepCursor, &tooDeep.node), KQ_ERROR_MALFORMED_TEXT);
  // A 256-byte command is refused when read; text behind an assignment is
  // not read.
  const std::string longCommand = "103\\256\\" + std::string(256, 'x') + "\\";
  OwnedAssign refused;
  TextCursor cursor(longCommand.c_str());
  EXPECT_EQ(DecodeAssign(plain, cursor, &refused.node), KQ_ERROR_BAD_COMMAND_TEXT);
  OwnedAssign first;
  TextCursor trailing("101\\2\\1\\101\\2\\2\\");
  EXPECT_EQ(DecodeAssign(plain, trailing, &first.node), 0);
  // Reading stops after one complete assignment and leaves the cursor on the text behind it.
  EXPECT_STREQ(trailing.position(), "101\\2\\2\\");
}

// The descriptions of malformed assignment texts: a fixed word where the
// field is named, otherwise the text from the fault on.
TEST(QualifierAssignText, MalformedAssignmentsAreDescribed) {
  struct Case {
    const char *text;
    int result;
    const char *detail;
  };
  // Where the fault is in a named part, the detail uses a fixed word for it, such as value,
  // char/diary, process or field. Otherwise it quotes the text from the fault on.
  const Case cases[] = {
      {"101\\2", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- value)"},
      {"101\\2\\7", KQ_ERROR_MALFORMED_TEXT, "(bad assign value)"},
      {"101\\4\\3", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- char/diary)"},
      {"101\\4\\5\\ab\\", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- 5\\ab\\)"},
      {"103\\3", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- process)"},
      {"104\\6", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- 6)"},
      {"105\\7", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- 7)"},
      {"105\\7\\2", KQ_ERROR_MALFORMED_TEXT, "(bad assign value -- 2)"},
      {"102\\0\\\\1\\F\\1\\3\\0\\1", KQ_ERROR_MALFORMED_TEXT,
       "(bad assign value -- missing no match -- field)"},
      {"107\\1\\s\\3\\sql\\0\\1", KQ_ERROR_MALFORMED_TEXT,
       "(bad assign value -- missing no match - sql)"},
      {"108\\3\\svc\\x", KQ_ERROR_MALFORMED_TEXT, "(bad num items -- filter api)"},
  };
  for (const Case &c : cases) {
    char detail[kCodecDetailSize] = "";
    const CodecContext plain{kNoCodecCharSet, platform::kCharSetUtf8, detail};
    OwnedAssign assignment;
    TextCursor cursor(c.text);
    EXPECT_EQ(DecodeAssign(plain, cursor, &assignment.node), c.result) << c.text;
    EXPECT_STREQ(detail, c.detail) << c.text;
  }
}

// The encoders stand on their own: a tree deeper than a request carries is
// refused before they recurse (the calls' checks refuse it before them).
TEST(QualifierAssignText, TreesDeeperThanARequestCarriesAreNotWritten) {
  char detail[kCodecDetailSize] = {};
  const CodecContext context{kNoCodecCharSet, platform::kCharSetUtf8, detail};
  // Depth kMaxTreeDepth is written, and one level more is refused with KQ_ERROR_NESTED_TOO_DEEPLY
  // and no text. 200000 levels shows the depth check comes before the encoder recurses.
  const size_t deepest = limits::kMaxTreeDepth;
  for (const auto &[levels, written] : {std::pair{deepest, true}, std::pair{deepest + 1, false},
                                        std::pair{size_t{200000}, false}}) {
    // ChainOwner frees the chain of kNot nodes when the loop iteration ends.
    test::ChainOwner chain{test::BuildChain(test::Chain::kNot, levels, 1)};
    FreeText text;
    EXPECT_EQ(EncodeQualifierText(context, chain.root, &text.text),
              written ? 0 : KQ_ERROR_NESTED_TOO_DEEPLY)
        << levels;
    EXPECT_EQ(text.text != nullptr, written) << levels;

    // Arithmetic assignments nested on their left as deep.
    OwnedAssign assignment;
    assignment.node.assignType = KQ_ASSIGN_VALUE;
    // Each level moves the tree built so far into a new sum's left operand. assignment.node is
    // then reset and points at the sum, so OwnedAssign frees the whole chain once.
    for (size_t level = 0; level < levels; ++level) {
      auto *sum =
          static_cast<KQArithOpAssignStruct *>(std::calloc(1, sizeof(KQArithOpAssignStruct)));
      sum->operation = KQ_ARITHMETIC_ADD;
      sum->operandLeft = assignment.node;
      sum->operandRight.assignType = KQ_ASSIGN_VALUE;
      assignment.node = KQAssignStruct{};
      assignment.node.assignType = KQ_ASSIGN_ARITHMETIC;
      assignment.node.u.arithOp = sum;
    }
    FreeText assignText;
    EXPECT_EQ(EncodeAssignText(context, &assignment.node, &assignText.text),
              written ? 0 : KQ_ERROR_NESTED_TOO_DEEPLY)
        << levels;
    EXPECT_EQ(assignText.text != nullptr, written) << levels;
  }
}

TEST(QualifierAssignText, DecodingSurvivesEveryAllocationFailure) {
  test::TreeMaker maker(7);
  OwnedQualifier qualifier;
  OwnedAssign assignment;
  maker.Qualifier(&qualifier.node, 0);
  maker.Assign(&assignment.node, 0);
  const CodecContext plain{kNoCodecCharSet, platform::kCharSetUtf8, nullptr};
  FreeText qualifierText, assignText;
  ASSERT_EQ(EncodeQualifierText(plain, &qualifier.node, &qualifierText.text), 0);
  ASSERT_EQ(EncodeAssignText(plain, &assignment.node, &assignText.text), 0);
  // Both texts are read under the counting allocator, and every run must either succeed or report
  // KQ_ERROR_NO_MEMORY. A qualifier read that fails leaves operation 0.
  const size_t allocations = test::ForEachAllocationFailure([&](test::CountingAllocatorScope &) {
    OwnedQualifier readQualifier;
    TextCursor qualifierCursor(qualifierText.text);
    const int qualifierResult = DecodeQualifier(plain, qualifierCursor, &readQualifier.node);
    EXPECT_TRUE(qualifierResult == 0 || qualifierResult == KQ_ERROR_NO_MEMORY);
    if (qualifierResult != 0) {
      EXPECT_EQ(readQualifier.node.operation, 0u);
    }
    OwnedAssign readAssign;
    TextCursor assignCursor(assignText.text);
    const int assignResult = DecodeAssign(plain, assignCursor, &readAssign.node);
    EXPECT_TRUE(assignResult == 0 || assignResult == KQ_ERROR_NO_MEMORY);
  });
  // The trees must have made more than 5 allocations for the failure runs to test anything.
  EXPECT_GT(allocations, 5u);
}

class CodecCalls : public test::CodecSession {};

// The exported calls wrap the encoder and decoder with the session's status list. The encoded text
// matches what EncodeQualifierText writes.
TEST_F(CodecCalls, QualifierCallsCheckEncodeDecodeAndWarn) {
  char abc[] = "abc";
  KQRelOpStruct relation{1, {}, {}};
  relation.left.tag = 1;
  relation.left.u.fieldId = 7;
  relation.right.tag = 2;
  relation.right.u.value.dataType = KQ_DATA_TYPE_CHAR;
  relation.right.u.value.u.charVal = abc;
  KQQualifierStruct equals{4, {}};
  equals.u.relOp = &relation;
  FreeText text;
  OwnedStatus status;
  ASSERT_EQ(KQEncodeKQQualifierStruct(&control_, &equals, &text.text, &status), 0);
  EXPECT_STREQ(text.text, "4\\1\\1\\7\\2\\4\\3\\abc\\");

  const std::string trailing = std::string(text.text) + "XY";
  OwnedQualifier back;
  OwnedStatus warned;
  // Text left after a complete qualifier gives result 1 and a warning entry {1, 8036} while
  // keeping the decoded tree. For the 18-byte text the appended text is "17", the encoded text's
  // length minus one.
  EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, trailing.c_str(), &back.node, &warned), 1);
  ASSERT_EQ(Entries(warned), (std::vector<std::pair<unsigned, int>>{{1, 8036}}));
  EXPECT_STREQ(warned.items[0].appendedText, std::to_string(std::strlen(text.text) - 1).c_str());
  EXPECT_EQ(back.node.operation, 4u);

  OwnedQualifier none;
  OwnedStatus quiet;
  // A qualifier of "0\" reads with result 0 and no entries.
  EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, "0\\", &none.node, &quiet), 0);
  EXPECT_TRUE(Entries(quiet).empty());

  // Operator 10 is refused by the check before anything is written, and by
  // the reader; the reader's fault comes with its description.
  relation.operation = 10;
  FreeText refused;
  OwnedStatus checked;
  // Result 2 comes with error 144, and no text is written.
  EXPECT_EQ(KQEncodeKQQualifierStruct(&control_, &equals, &refused.text, &checked), 2);
  EXPECT_EQ(Entries(checked), (std::vector<std::pair<unsigned, int>>{{2, 144}}));
  EXPECT_EQ(refused.text, nullptr);
  OwnedQualifier bad;
  OwnedStatus malformed;
  // The reader's fault is error 402, and its description is appended.
  EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, "4\\1\\1", &bad.node, &malformed), 2);
  ASSERT_EQ(Entries(malformed), (std::vector<std::pair<unsigned, int>>{{2, 402}}));
  EXPECT_STREQ(malformed.items[0].appendedText, "(field/value/arith format -- 1)");

  OwnedStatus missing;
  // A null output node gives error 155.
  EXPECT_EQ(KQDecodeKQQualifierStruct(&control_, "0\\", nullptr, &missing), 2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 155}}));
}

// A UTF-8 client with a single-byte server: lengths count in the server's
// set (-2), or in bytes (-1).
TEST_F(CodecCalls, LengthsCountInTheServersSet) {
  KQRelOpStruct relation{1, {}, {}};
  relation.left.tag = 1;
  relation.left.u.fieldId = 1;
  KQQueryValueStruct query{};
  // "éè" is four bytes in UTF-8 but two characters in the server's single-byte set. With the
  // server's set the form's length prefix is 2, and with plain bytes it is 4.
  std::strcpy(query.formName, "éè");
  std::strcpy(query.server, "s");
  query.valueField = 3;
  query.multiMatch = 1;
  relation.right.tag = 53;
  relation.right.u.queryValue = &query;
  KQQualifierStruct equals{4, {}};
  equals.u.relOp = &relation;
  for (const int charSet : {kServerCharSetArgument, kNoCodecCharSet}) {
    FreeText text;
    OwnedStatus status;
    ASSERT_EQ(KQEncodeKQQualifierStructC(&control_, charSet, &equals, &text.text, &status), 0);
    const std::string expected = charSet == kNoCodecCharSet
                                     ? "4\\1\\1\\1\\53\\4\\éè\\1\\s\\3\\1\\0\\"
                                     : "4\\1\\1\\1\\53\\2\\éè\\1\\s\\3\\1\\0\\";
    EXPECT_EQ(text.text, expected);
    OwnedQualifier back;
    OwnedStatus read;
    ASSERT_EQ(KQDecodeKQQualifierStructC(&control_, charSet, text.text, &back.node, &read), 0);
    EXPECT_STREQ(back.node.u.relOp->right.u.queryValue->formName, "éè");
  }
  // Each call sets the session's codec character set for its own run and restores kNoCodecCharSet
  // afterwards.
  EXPECT_EQ(session_->codec.charSet, kNoCodecCharSet);  // put back after each call
}

TEST_F(CodecCalls, AssignmentCallsCheckEncodeAndDecode) {
  KQAssignStruct value{1, {}};
  value.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.value.u.intVal = 42;
  FreeText text;
  OwnedStatus status;
  ASSERT_EQ(KQEncodeKQAssignStruct(&control_, &value, &text.text, &status), 0);
  EXPECT_STREQ(text.text, "101\\2\\42\\");
  OwnedAssign back;
  OwnedStatus read;
  // The exported decoder also accepts the plain form without the 101 prefix.
  ASSERT_EQ(KQDecodeKQAssignStruct(&control_, "2\\42", &back.node, &read), 0);
  EXPECT_EQ(back.node.u.value.u.intVal, 42);

  KQAssignStruct process{3, {}};
  char longCommand[300];
  std::memset(longCommand, 'x', 299);
  longCommand[299] = '\0';
  process.u.process = longCommand;
  FreeText refused;
  OwnedStatus checked;
  // A 299-character process command fails the check with error 117 before anything is written.
  EXPECT_EQ(KQEncodeKQAssignStruct(&control_, &process, &refused.text, &checked), 2);
  EXPECT_EQ(Entries(checked), (std::vector<std::pair<unsigned, int>>{{2, 117}}));

  OwnedAssign bad;
  // assignType is preset to 5 so the test can see the failed read reset it to 0.
  bad.node.assignType = 5;
  OwnedStatus malformed;
  EXPECT_EQ(KQDecodeKQAssignStruct(&control_, "x", &bad.node, &malformed), 2);
  // An unreadable text gives error 233 with "(missing assign info)".
  ASSERT_EQ(Entries(malformed), (std::vector<std::pair<unsigned, int>>{{2, 233}}));
  EXPECT_STREQ(malformed.items[0].appendedText, "(missing assign info)");
  EXPECT_EQ(bad.node.assignType, 0u);
}

}  // namespace
}  // namespace kq::codecs
