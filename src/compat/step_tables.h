// The version steps as data: one row per stub and step telling what the
// step does with a call of that stub, and the conversion programs that turn
// one record layout into the adjacent version's. Both are generated
// (tools/compat/gen_steps.py) from the step table (tools/compat/step_table.py)
// and the wire schema; the runner (step_runner.h) carries them out.
//
// A program describes one layout pair: for a struct, what becomes of each
// member of the target (copied bytes, a nested conversion, a flag widened to
// a word); for a union, one operation per tag; for a list or an optional
// pointer, the program of its items. The interpreter (conversion_program.h)
// runs a program in both directions and releases what it built.
#ifndef KQ_COMPAT_STEP_TABLES_H
#define KQ_COMPAT_STEP_TABLES_H

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>

#include "stubs/client_stub.h"

namespace kq::compat {

enum class Direction : uint8_t { kArguments, kResults };

// What a step does with a stub.
enum class RowAction : uint8_t {
  kMap,             // the adjacent version's stub; the record goes on unchanged
  kConvert,         // the record converted into a scratch record of the adjacent layout
  kRecode,          // the same, for layouts that differ only in what the older one leaves out
  kRefuse,          // the call ends with `status`; nothing is sent
  kCheck,           // `check` reads the record: mapped when it passes, else refused
  kKeep,            // replies: the record and the stub stay as they are
  kKeepStructured,  // replies: the record stays in the older layout under the
                    // adjacent stub; the call context is told so (structured
                    // list replies, which the list call reads as they are)
  kRewrite,         // requests: copied (`program`) into a scratch record whose
                    // member `rewrite` replaces; the adjacent stub
  kEmulate,         // requests of a procedure the older version lacks: `target`
                    // is a stand-in that serves it (see Emulation)
};

// A request member rewritten for the older version into memory of the
// step's own: `apply` works on the scratch copy of the request and returns
// 0 (the member now refers to what apply made), kRewriteNotNeeded (the
// request goes on as it is; the copy owns nothing) or the status refusing
// the call (nothing made). `release` wipes and frees what apply made; it
// runs right after the call and before the copy is reused.
inline constexpr int kRewriteNotNeeded = -1;
struct RecordRewrite {
  int (*apply)(void *copy);
  void (*release)(void *copy);
};

// A check of a request that an older version can take only with some
// values: 0 when it can, else the status to refuse it with.
using RowCheck = int (*)(const void *record);

struct StepRow {
  Direction direction;
  int8_t version;      // the version the step leads to (down for requests, up for replies)
  int8_t stubVersion;  // the version of the stub the row matches
  RowAction action;
  uint16_t procedure;
  uint16_t program;              // kConvert, kRecode: index into ConversionPrograms()
  int32_t status;                // kRefuse
  ClientStub target;             // the stub of `version` (not for kRefuse)
  RowCheck check;                // kCheck; kConvert, kRecode: run before the conversion
  bool unwrapsClientString;      // requests whose control record (at offset 0,
                                 // protocols 7 to 10) loses all of its client
                                 // string but the authentication text
  const RecordRewrite *rewrite;  // kRewrite
  // kConvert, kRecode: the chains this step begins (ComposedSteps()).
  uint16_t firstComposed;
  uint8_t composedCount;
};

// Consecutive steps run as one conversion: a call whose steps run on to
// `until` (or further) is converted by `program` from the row's layout
// straight into that of `until`, whose stub is `target`; the steps in
// between then pass it as it is. Requests have one chain per version a call
// may stop at, replies the longest. `unwrapsClientString`: a step inside the
// chain unwraps the client string, which the chain does in its result.
struct ComposedStep {
  uint16_t program;
  int8_t until;
  bool unwrapsClientString;
  ClientStub target;
};

// A procedure the older version of a step lacks, served on the client by
// `stub`, a stand-in with a stub's shape that the request step puts in the
// call's cell. Its reply is in the layout of `version` (the step's newer
// one); on the way up `finish` completes it (0 or a status refusing the
// reply) and the call goes on under `target`, the procedure's stub of that
// version.
struct Emulation {
  ClientStub stub;
  uint16_t procedure;
  int8_t version;
  ClientStub target;
  int (*finish)(void *reply);
};

enum class ProgramForm : uint8_t {
  kStruct,   // its operations, one after the other
  kUnion,    // a 32-bit tag first; the operation of the tag
  kList,     // a 32-bit count, items behind it: a new array of converted items
  kPointer,  // an optional object: a new one, converted
};

enum class OperationKind : uint8_t {
  kCopy,       // `size` bytes as they stand
  kFlagWord,   // a one-byte flag into a 32-bit word of 0 or 1
  kApply,      // the member converted by `program`
  kNone,       // a tag without data
  kRefuse,     // a tag the target cannot carry: the conversion fails with `status`
  kArmHook,    // a tag replaced by hand-written code (`hook`)
  kDuplicate,  // a target member filled with a deep copy of another: a list of
               // items of `size` bytes without pointers as one block, any
               // other member through its `filter`
  kFixup,      // a hand-written finishing step on the whole target (`fixup`)
  kChars,      // a fixed character array of `extent` bytes into one of `size`:
               // read up to its first NUL, cut at a character when it does
               // not fit, the rest of the target zero
  kCutText,    // a text into a new one of at most `extent` bytes, cut at a
               // character (the target's own)
  kHook,       // the whole member converted by hand-written code (`hook`),
               // or filled from the whole source record (`sourceOffset` 0);
  kFitText,    // a text of at most `extent` bytes borrowed as it stands; a
               // longer one fails with 288 (a name cut would name another
               // object)
               // what it builds is released with the target's `filter`
  kUnset,      // a part of a source member the target lacks (or, for a union
               // arm, the arm's data while the tag goes on alone): 0 while it
               // holds its unset value (`extent`: UnsetForm), else 288
};

// What a kUnset operation reads at its source offset.
enum class UnsetForm : uint32_t {
  kZero,  // `size` bytes, all zero (numbers, flags, the first byte of a
          // fixed name)
  kText,  // a text pointer: none, or a text of no characters
};

// Hand-written parts: a union arm the target layout lacks, written as
// something it has (source and target are the whole union objects); a
// member converted wholly by hand (the control records); and a finishing
// step. All return 0 or a status. An arm hook and a fixup leave the target
// owning no memory; a member hook's target owns all it holds (a reply's
// hook may take members over from its source, leaving them empty there).
using MemberHook = int (*)(const void *source, void *target);
using RecordFixup = int (*)(void *target);

struct ConversionOperation {
  OperationKind kind;
  uint16_t program;  // kApply
  uint32_t tag;      // union arms: the tag the operation serves
  uint32_t sourceOffset;
  uint32_t targetOffset;
  uint32_t size;    // kCopy, kDuplicate, kChars, kHook (the target member);
                    // kUnset: the bytes read
  uint32_t extent;  // kChars: the source's bytes; kCutText, kFitText: the most
                    // bytes kept; kUnset: an UnsetForm
  int32_t status;   // kRefuse
  MemberHook hook;  // kArmHook, kHook
  RecordFixup fixup;
  xdrproc_t filter;  // kDuplicate, kHook
};

struct ConversionProgram {
  ProgramForm form;
  uint32_t sourceSize;  // struct, union: the object; list: one item; pointer: the object
  uint32_t targetSize;
  uint32_t firstOperation;  // struct, union
  uint32_t operationCount;
  uint16_t element;      // list, pointer: the program of an item or of the object
  uint32_t sourceItems;  // list: offset of the item pointer from the count
  uint32_t targetItems;
  const char *name;  // "SourceLayout>TargetLayout"
};

// The generated tables.
const StepRow *StepRows(std::size_t *count);
const ComposedStep *ComposedSteps(std::size_t *count);
const ConversionProgram *ConversionPrograms(std::size_t *count);
const ConversionOperation *ConversionOperations(std::size_t *count);

// The row of a stub at the step leading to `version`, or null when the step
// does not name it. The rows are kept by direction and stub, in slot order.
const StepRow *FindStepRow(Direction direction, int32_t version, const StubInfo &stub);
// The emulation whose stand-in `stub` is, or null.
const Emulation *FindEmulation(ClientStub stub);
// The chain of `row` that a call whose steps end at `last` runs: for a
// request the one going furthest down but not past `last`, for a reply the
// one going furthest up to at most `last`; null when there is none (`last`
// 0: the steps run one at a time).
const ComposedStep *FindComposedStep(const StepRow &row, int32_t last);
// True when the step leading to `version` in `direction` has a table.
bool StepHasTable(Direction direction, int32_t version);

}  // namespace kq::compat

#endif
