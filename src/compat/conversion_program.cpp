#include "compat/conversion_program.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "compat/text_cuts.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/record_copy.h"

namespace kq::compat {
namespace {

// Records are reached through byte offsets; these read and write their
// counts, tags and pointers without assuming alignment beyond the layout's.
uint32_t Word(const unsigned char *at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void SetWord(unsigned char *at, uint32_t value) {
  std::memcpy(at, &value, sizeof value);
}
unsigned char *Pointer(const unsigned char *at) {
  unsigned char *value;
  std::memcpy(&value, at, sizeof value);
  return value;
}
void SetPointer(unsigned char *at, void *value) {
  std::memcpy(at, &value, sizeof value);
}

const ConversionProgram &ProgramAt(uint16_t index) {
  return ConversionPrograms(nullptr)[index];
}

const ConversionOperation *Operations(const ConversionProgram &program) {
  return ConversionOperations(nullptr) + program.firstOperation;
}

// The operation of a union program that serves `tag`, or null.
const ConversionOperation *Arm(const ConversionProgram &program, uint32_t tag) {
  const ConversionOperation *operations = Operations(program);
  for (uint32_t i = 0; i < program.operationCount; ++i)
    if (operations[i].tag == tag) return &operations[i];
  return nullptr;
}

// How deep a conversion is, and whether it fills a request, whose unions are
// read by their arm alone (see ConvertRequest).
struct Walk {
  int depth;
  bool request;
  Walk Deeper() const { return {depth + 1, request}; }
};

int Run(uint16_t index, const unsigned char *source, unsigned char *target, Walk walk);

// A deep copy of one member of the target into another. A list whose items
// hold no pointers is one block; anything else goes through its filter.
int Duplicate(const ConversionOperation &operation, unsigned char *record) {
  const unsigned char *from = record + operation.sourceOffset;
  unsigned char *to = record + operation.targetOffset;
  if (operation.size == 0)
    return wire::CopyThroughFilter(operation.filter, const_cast<unsigned char *>(from), to)
               ? 0
               : KQ_ERROR_NO_MEMORY;
  // A list: a 32-bit count, then the item pointer (the generated tables
  // assert the offset for every list they copy so).
  constexpr std::size_t kItems = sizeof(void *);
  const uint32_t count = Word(from);
  const unsigned char *items = Pointer(from + kItems);
  if (count == 0 || items == nullptr) return 0;
  if (count > SIZE_MAX / operation.size) return KQ_ERROR_NO_MEMORY;
  void *copy = rpc::Allocate(size_t{count} * operation.size);
  if (copy == nullptr) return KQ_ERROR_NO_MEMORY;
  std::memcpy(copy, items, size_t{count} * operation.size);
  SetWord(to, count);
  SetPointer(to + kItems, copy);
  return 0;
}

// A fixed character array into one of another size: the source need not
// be terminated; a longer name is cut at a character, and the target is
// always terminated and zero behind the name.
void CopyChars(const ConversionOperation &operation, const unsigned char *source,
               unsigned char *target) {
  const char *from = reinterpret_cast<const char *>(source + operation.sourceOffset);
  char *to = reinterpret_cast<char *>(target + operation.targetOffset);
  std::size_t length = strnlen(from, operation.extent);
  if (length >= operation.size) length = ClientCharacterBoundary(from, length, operation.size - 1);
  std::memcpy(to, from, length);
  std::memset(to + length, 0, operation.size - length);
}

// A text cut to the older layout's bound, in a new buffer the target owns
// (so that its release need not know whether the text was cut).
int CutText(const ConversionOperation &operation, const unsigned char *source,
            unsigned char *target) {
  const char *text = reinterpret_cast<const char *>(Pointer(source + operation.sourceOffset));
  if (text == nullptr) return 0;
  const std::size_t length = strnlen(text, size_t{operation.extent} + 1);
  const std::size_t kept = ClientCharacterBoundary(text, length, operation.extent);
  auto *cut = static_cast<char *>(rpc::Allocate(kept + 1));
  if (cut == nullptr) return KQ_ERROR_NO_MEMORY;
  std::memcpy(cut, text, kept);
  cut[kept] = '\0';
  SetPointer(target + operation.targetOffset, cut);
  return 0;
}

// True when the part of a member a kUnset operation reads holds nothing the
// caller set.
bool IsUnset(const ConversionOperation &operation, const unsigned char *at) {
  switch (static_cast<UnsetForm>(operation.extent)) {
    case UnsetForm::kZero:
      return std::all_of(at, at + operation.size, [](unsigned char byte) { return byte == 0; });
    case UnsetForm::kText: {
      const unsigned char *text = Pointer(at);
      return text == nullptr || text[0] == '\0';
    }
  }
  return false;
}

int RunOperation(const ConversionOperation &operation, const unsigned char *source,
                 unsigned char *target, Walk walk) {
  switch (operation.kind) {
    case OperationKind::kCopy:
      std::memcpy(target + operation.targetOffset, source + operation.sourceOffset, operation.size);
      return 0;
    case OperationKind::kFlagWord:
      SetWord(target + operation.targetOffset, source[operation.sourceOffset] != 0 ? 1 : 0);
      return 0;
    case OperationKind::kApply:
      return Run(operation.program, source + operation.sourceOffset,
                 target + operation.targetOffset, walk.Deeper());
    case OperationKind::kNone:
      return 0;
    case OperationKind::kRefuse:
      return operation.status;
    case OperationKind::kArmHook:
      return operation.hook(source, target);
    case OperationKind::kHook:
      return operation.hook(source + operation.sourceOffset, target + operation.targetOffset);
    case OperationKind::kChars:
      CopyChars(operation, source, target);
      return 0;
    case OperationKind::kCutText:
      return CutText(operation, source, target);
    case OperationKind::kFitText: {
      const char *text = reinterpret_cast<const char *>(Pointer(source + operation.sourceOffset));
      if (!TextFits(text, operation.extent)) return KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
      SetPointer(target + operation.targetOffset, const_cast<char *>(text));
      return 0;
    }
    case OperationKind::kUnset:
      return IsUnset(operation, source + operation.sourceOffset) ? 0
                                                                 : KQ_ERROR_NOT_SUPPORTED_BY_SERVER;
    case OperationKind::kDuplicate:
      return Duplicate(operation, target);
    case OperationKind::kFixup:
      return operation.fixup(target);
  }
  return KQ_ERROR_BAD_TYPE;
}

// The bytes of the target member a program fills: a list's count and item
// pointer, an object's pointer, or the record itself.
std::size_t MemberSize(const ConversionProgram &program) {
  switch (program.form) {
    case ProgramForm::kList:
      return std::size_t{program.targetItems} + sizeof(void *);
    case ProgramForm::kPointer:
      return sizeof(void *);
    default:
      return program.targetSize;
  }
}

// The bytes of a new list item of `size` bytes that must be zero before
// `element` fills it from `source`: all of them, but for an item of a
// request whose layout is a union served by a nested program: its tag and
// that arm. Nothing reads the rest of such an item: it is coded, converted
// again and released by its arm, and a request never reaches the caller.
std::size_t BytesToClear(const ConversionProgram &element, const unsigned char *source,
                         std::size_t size, Walk walk) {
  if (!walk.request || element.form != ProgramForm::kUnion) return size;
  const ConversionOperation *arm = Arm(element, Word(source));
  if (arm == nullptr || arm->kind != OperationKind::kApply) return size;
  const std::size_t reach = std::size_t{arm->targetOffset} + MemberSize(ProgramAt(arm->program));
  return std::min(std::max(reach, sizeof(uint32_t)), size);
}

int RunList(const ConversionProgram &program, const unsigned char *source, unsigned char *target,
            Walk walk) {
  const uint32_t count = Word(source);
  const unsigned char *items = Pointer(source + program.sourceItems);
  // A list that announces items it does not hold cannot be coded either; it
  // goes on empty.
  if (count == 0 || items == nullptr) return 0;
  if (count > SIZE_MAX / program.targetSize) return KQ_ERROR_NO_MEMORY;
  const std::size_t bytes = size_t{count} * program.targetSize;
  auto *converted = static_cast<unsigned char *>(rpc::Allocate(bytes));
  if (converted == nullptr) return KQ_ERROR_NO_MEMORY;
  // The target holds the array from here on, so that a failure part way is
  // released with it: each item is cleared before it is filled, and the
  // items not reached are zero.
  SetWord(target, count);
  SetPointer(target + program.targetItems, converted);
  const ConversionProgram &element = ProgramAt(program.element);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char *from = items + size_t{i} * program.sourceSize;
    unsigned char *to = converted + size_t{i} * program.targetSize;
    std::memset(to, 0, BytesToClear(element, from, program.targetSize, walk));
    if (const int status = Run(program.element, from, to, walk.Deeper()); status != 0) {
      unsigned char *rest = to + program.targetSize;
      std::memset(rest, 0, static_cast<std::size_t>(converted + bytes - rest));
      return status;
    }
  }
  return 0;
}

int RunPointer(const ConversionProgram &program, const unsigned char *source, unsigned char *target,
               Walk walk) {
  const unsigned char *object = Pointer(source);
  if (object == nullptr) return 0;
  void *converted = rpc::AllocateZeroed(program.targetSize);
  if (converted == nullptr) return KQ_ERROR_NO_MEMORY;
  SetPointer(target, converted);
  return Run(program.element, object, static_cast<unsigned char *>(converted), walk.Deeper());
}

int Run(uint16_t index, const unsigned char *source, unsigned char *target, Walk walk) {
  if (walk.depth > kMaxConversionDepth) return KQ_ERROR_NESTED_TOO_DEEPLY;
  const ConversionProgram &program = ProgramAt(index);
  switch (program.form) {
    case ProgramForm::kStruct: {
      const ConversionOperation *operations = Operations(program);
      for (uint32_t i = 0; i < program.operationCount; ++i)
        if (const int status = RunOperation(operations[i], source, target, walk); status != 0)
          return status;
      return 0;
    }
    case ProgramForm::kUnion: {
      const uint32_t tag = Word(source);
      const ConversionOperation *arm = Arm(program, tag);
      if (arm == nullptr) return KQ_ERROR_BAD_TYPE;
      SetWord(target, tag);
      return RunOperation(*arm, source, target, walk);
    }
    case ProgramForm::kList:
      return RunList(program, source, target, walk);
    case ProgramForm::kPointer:
      return RunPointer(program, source, target, walk);
  }
  return KQ_ERROR_BAD_TYPE;
}

// Which side of a conversion a release walks: the target releases what
// Convert allocated into it, the source of a reply taken over the arrays
// and objects whose items were converted.
enum class Side { kTarget, kSource };

void Release(uint16_t index, unsigned char *record, Side side);

void ReleaseOperation(const ConversionOperation &operation, unsigned char *record, Side side) {
  const uint32_t offset = side == Side::kTarget ? operation.targetOffset : operation.sourceOffset;
  if (operation.kind == OperationKind::kApply) {
    Release(operation.program, record + offset, side);
    return;
  }
  // Everything else holds memory of the target's only: a hook's member gave
  // up what it held, the other operations never take any.
  if (side != Side::kTarget) return;
  switch (operation.kind) {
    case OperationKind::kDuplicate:
      xdr::FreeDecoded(operation.filter, record + offset);
      return;
    case OperationKind::kHook:
      // Cleared whole: a control record holds the password in the form an
      // older server reads, also where it is embedded in a list's items.
      xdr::FreeDecoded(operation.filter, record + offset);
      std::memset(record + offset, 0, operation.size);
      return;
    case OperationKind::kCutText:
      rpc::Release(Pointer(record + offset));
      SetPointer(record + offset, nullptr);
      return;
    default:
      return;
  }
}

void Release(uint16_t index, unsigned char *record, Side side) {
  const ConversionProgram &program = ProgramAt(index);
  switch (program.form) {
    case ProgramForm::kStruct: {
      const ConversionOperation *operations = Operations(program);
      for (uint32_t i = 0; i < program.operationCount; ++i)
        ReleaseOperation(operations[i], record, side);
      return;
    }
    case ProgramForm::kUnion:
      // A target tag that a hand-written arm wrote is served by an operation
      // that holds nothing of its own.
      if (const ConversionOperation *arm = Arm(program, Word(record)); arm != nullptr)
        ReleaseOperation(*arm, record, side);
      return;
    case ProgramForm::kList: {
      unsigned char *const at =
          record + (side == Side::kTarget ? program.targetItems : program.sourceItems);
      unsigned char *items = Pointer(at);
      if (items != nullptr) {
        const uint32_t count = Word(record);
        const uint32_t size = side == Side::kTarget ? program.targetSize : program.sourceSize;
        for (uint32_t i = 0; i < count; ++i)
          Release(program.element, items + size_t{i} * size, side);
        rpc::Release(items);
      }
      SetWord(record, 0);
      SetPointer(at, nullptr);
      return;
    }
    case ProgramForm::kPointer: {
      unsigned char *object = Pointer(record);
      if (object != nullptr) {
        Release(program.element, object, side);
        rpc::Release(object);
      }
      SetPointer(record, nullptr);
      return;
    }
  }
}

}  // namespace

int Convert(uint16_t program, const void *source, void *target) {
  return Run(program, static_cast<const unsigned char *>(source),
             static_cast<unsigned char *>(target), Walk{0, false});
}

int ConvertRequest(uint16_t program, const void *source, void *target) {
  return Run(program, static_cast<const unsigned char *>(source),
             static_cast<unsigned char *>(target), Walk{0, true});
}

void ReleaseConverted(uint16_t program, void *target) {
  Release(program, static_cast<unsigned char *>(target), Side::kTarget);
}

void ReleaseTakenOver(uint16_t program, void *source) {
  Release(program, static_cast<unsigned char *>(source), Side::kSource);
}

}  // namespace kq::compat
