// Random qualifier and assignment trees (from a seed) for the round trips
// of the server text form, and their deep comparison. Every node, text and
// list is its own C heap block, as the decoders make them, so the release
// functions free a tree whole.
#pragma once

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "codecs_test_support.h"
#include "kq/wire_types.h"

namespace kq::test {

// Every choice comes from one mt19937 seeded in the constructor, so a seed always rebuilds the
// same tree. Qualifier and Assign are the entry points; they recurse through Operand, Value and
// List, and kMaxDepth narrows the choices so that each tree ends.
class TreeMaker {
 public:
  explicit TreeMaker(uint32_t seed) : random_(seed) {}

  // Overwrites *node without freeing what it held, so callers pass fresh or zeroed storage.
  void Qualifier(KQQualifierStruct *node, int depth) {
    *node = KQQualifierStruct{};
    // At kMaxDepth only a relation or a leaf id is picked, and the relation's operands, one level
    // deeper, take only non-recursive tags, so the recursion stops there.
    const uint32_t operation = depth >= kMaxDepth ? Pick(4, 5) : Pick(1, 5);
    node->operation = operation;
    switch (operation) {
      case 1:
      case 2:
        // Operations 1 and 2 hold two child qualifiers and 3 holds one, each its own calloc block.
        Qualifier(node->u.andor.left = New<KQQualifierStruct>(), depth + 1);
        Qualifier(node->u.andor.right = New<KQQualifierStruct>(), depth + 1);
        break;
      case 3:
        Qualifier(node->u.notQual = New<KQQualifierStruct>(), depth + 1);
        break;
      case 4: {
        KQRelOpStruct *relation = node->u.relOp = New<KQRelOpStruct>();
        relation->operation = Pick(1, 9);
        Operand(&relation->left, depth + 1);
        Operand(&relation->right, depth + 1);
        break;
      }
      default:
        // Operation 5 reaches here and gets a leaf id.
        node->u.id = Number();
        break;
    }
  }

  void Assign(KQAssignStruct *assignment, int depth) {
    *assignment = KQAssignStruct{};
    // At kMaxDepth only kinds 1 to 3 are picked; kinds 4, 5 and 8 would recurse further.
    const uint32_t kind = depth >= kMaxDepth ? Pick(1, 3) : Pick(1, 8);
    assignment->assignType = kind;
    switch (kind) {
      case 1:
        Value(&assignment->u.value, true);
        break;
      case 2: {
        KQAssignFieldStruct *field = assignment->u.field = New<KQAssignFieldStruct>();
        Name(field->server, 64);
        Name(field->schema, 254);
        // The tag decides which union member is set, and SameAssign reads the member by the same
        // tags.
        field->dataField.tag = Choose({1u, 4u, 6u});
        if (field->dataField.tag == 1) {
          field->dataField.u.fieldId = Pick(1, 2000000000);
        } else if (field->dataField.tag == 4) {
          field->dataField.u.statHistory = {Pick(0, 9), Pick(1, 2)};
        } else {
          field->dataField.u.currencyField = CurrencyPart();
        }
        // Two times in three a qualifier is built; otherwise the embedded qualifier stays zeroed
        // with operation 0, which SameQualifier treats as none.
        if (Pick(0, 2) != 0) Qualifier(&field->qualifier, depth + 1);
        field->firstOption = Pick(1, 4);
        field->secondOption = Pick(1, 7);
        break;
      }
      case 3:
        assignment->u.process = Text(1, 255, false);
        break;
      case 4: {
        KQArithOpAssignStruct *node = assignment->u.arithOp = New<KQArithOpAssignStruct>();
        node->operation = Pick(1, 6);
        // Operation 6 has only a right operand; the left stays zeroed and SameAssign skips it the
        // same way.
        if (node->operation != 6) Assign(&node->operandLeft, depth + 1);
        Assign(&node->operandRight, depth + 1);
        break;
      }
      case 5: {
        KQFunctionAssignStruct *function = assignment->u.function = New<KQFunctionAssignStruct>();
        function->functionCode = Pick(1, 58);
        List(&function->parameterList, depth);
        break;
      }
      case 6: {
        KQDDEStruct *dde = assignment->u.dde = New<KQDDEStruct>();
        dde->serviceName = Text(1, 64, true);
        dde->topic = Text(1, 64, true);
        dde->action = Pick(1, 3);
        // pathToProgram and item may be empty, since their lower bound is 0.
        dde->pathToProgram = Text(0, 255, true);
        dde->command = Text(1, 255, true);
        dde->item = Text(0, 40, true);
        break;
      }
      case 7: {
        KQAssignSQLStruct *sql = assignment->u.sql = New<KQAssignSQLStruct>();
        Name(sql->server, 64);
        sql->sqlCommand = Text(1, 300, true);
        sql->valueIndex = Pick(0, 20);
        sql->noMatchOption = Pick(1, 4);
        sql->multiMatchOption = Choose({1u, 2u, 3u, 4u, 7u});
        break;
      }
      default: {
        KQAssignFilterApiStruct *api = assignment->u.filterApi = New<KQAssignFilterApiStruct>();
        Name(api->serviceName, 64);
        List(&api->inputValues, depth);
        api->valueIndex = Pick(0, 9);
        break;
      }
    }
  }

 private:
  static constexpr int kMaxDepth = 5;

  template <class T>
  static T *New(std::size_t count = 1) {
    // calloc zeroes every field and gives blocks that std::free releases; count sizes arrays.
    return static_cast<T *>(std::calloc(count, sizeof(T)));
  }
  uint32_t Pick(uint32_t low, uint32_t high) {
    return std::uniform_int_distribution<uint32_t>(low, high)(random_);
  }
  uint32_t Choose(std::initializer_list<uint32_t> choices) {
    return choices.begin()[Pick(0, static_cast<uint32_t>(choices.size() - 1))];
  }
  // Gives 4294967295 when Pick(0, 4) returns 0, one time in five, and otherwise a value from 0 to
  // 100000.
  uint32_t Number() { return Pick(0, 4) == 0 ? 4294967295u : Pick(0, 100000); }

  // Texts with backslashes, multibyte characters and digits in them.
  std::string Characters(std::size_t low, std::size_t high, bool wide) {
    // Wide texts draw from all nine pieces, narrow ones only from the first six, which are plain
    // ASCII.
    static const char *const kPieces[] = {"a", "Z", "\\", "0", " ", "9\\", "é", "日本", "%s"};
    // The length is a byte target; e.g. with a target of 3 and "a\" already built, adding "é" (two
    // bytes) would reach 4, so the text stops at two bytes.
    const std::size_t length = Pick(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
    std::string text;
    while (text.size() < length) {
      const char *piece = kPieces[Pick(0, wide ? 8 : 5)];
      // Stops rather than cut a multibyte piece, so the text may end short of the target.
      if (text.size() + std::strlen(piece) > length) break;
      text += piece;
    }
    while (text.size() < low) text += 'x';
    return text;
  }
  char *Text(std::size_t low, std::size_t high, bool wide) {
    const std::string text = Characters(low, high, wide);
    // The copy includes the terminator and is a calloc block owned by the tree.
    char *copy = New<char>(text.size() + 1);
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }
  template <std::size_t N>
  void Name(char (&name)[N], std::size_t limit) {
    // The length is capped at 40 bytes whatever the limit, so up to 41 bytes with the terminator
    // are written into the array.
    const std::string text = Characters(1, limit < 40 ? limit : 40, true);
    std::memcpy(name, text.c_str(), text.size() + 1);
  }

  KQCurrencyPartStruct *CurrencyPart() {
    KQCurrencyPartStruct *part = New<KQCurrencyPartStruct>();
    part->fieldId = Pick(1, 99999);
    part->partTag = Pick(0, 4);
    // Only part tag 4 carries a code, and SameCurrencyPart compares the code only then; copying 4
    // bytes includes the terminator.
    if (part->partTag == 4) std::memcpy(part->currencyCode, Choose({0, 1}) ? "EUR" : "U\\D", 4);
    return part;
  }

  void List(KQAssignList *list, int depth) {
    // From 0 to 3 items; an empty list keeps items null.
    list->numItems = Pick(0, 3);
    if (list->numItems == 0) return;
    list->items = New<KQAssignStruct>(list->numItems);
    for (uint32_t index = 0; index < list->numItems; ++index)
      Assign(&list->items[index], depth + 1);
  }

  void Operand(KQFieldValueOrArithStruct *operand, int depth) {
    *operand = KQFieldValueOrArithStruct{};
    // At kMaxDepth only tags 1, 2, 4 and 52 are offered, none of which recurse. Tags without a
    // case below (1, 13, 26, 50, 51, 52, 99) get a field id.
    const uint32_t tag =
        depth >= kMaxDepth
            ? Choose({1u, 2u, 4u, 52u})
            : Choose({1u, 2u, 3u, 4u, 5u, 6u, 13u, 26u, 50u, 51u, 52u, 53u, 54u, 56u, 99u});
    operand->tag = tag;
    switch (tag) {
      case 2:
        Value(&operand->u.value, false);
        break;
      case 3: {
        KQArithOpStruct *node = operand->u.arithOp = New<KQArithOpStruct>();
        node->operation = Pick(1, 6);
        if (node->operation != 6) Operand(&node->left, depth + 1);
        Operand(&node->right, depth + 1);
        break;
      }
      case 4:
        operand->u.statHistory = {Pick(0, 9), Pick(1, 2)};
        break;
      case 5:
        // A value set always has 1 to 4 items.
        operand->u.valueSet.numItems = Pick(1, 4);
        operand->u.valueSet.items = New<KQValueStruct>(operand->u.valueSet.numItems);
        for (uint32_t index = 0; index < operand->u.valueSet.numItems; ++index)
          Value(&operand->u.valueSet.items[index], false);
        break;
      case 53: {
        KQQueryValueStruct *query = operand->u.queryValue = New<KQQueryValueStruct>();
        Name(query->formName, 254);
        Name(query->server, 64);
        query->valueField = Pick(1, 999);
        query->multiMatch = Pick(1, 3);
        // The qualifier block is always allocated, and one time in three left zeroed with
        // operation 0.
        query->qualifier = New<KQQualifierStruct>();
        if (Pick(0, 2) != 0) Qualifier(query->qualifier, depth + 1);
        break;
      }
      case 6:
      case 54:
      case 56:
        operand->u.currencyField = CurrencyPart();
        break;
      default:
        operand->u.fieldId = Number();
        break;
    }
  }

  // A value of every type whose text reads back; an assignment's value
  // also of the types it carries without a value form of their own.
  void Value(KQValueStruct *value, bool inAssignment) {
    *value = KQValueStruct{};
    const uint32_t type = inAssignment ? Choose({0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u,
                                                 13u, 14u, 40u, 41u, 42u, 43u})
                                       : Choose({0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 12u,
                                                 13u, 14u, 40u, 41u, 42u, 43u});
    value->dataType = type;
    switch (type) {
      case KQ_DATA_TYPE_REAL:
        // Multiples of 1/16 are exact in binary floating point, so the text form can read back the
        // same number; the range is -10000 to 115000.
        value->u.realVal = Pick(0, 2000000) / 16.0 - 10000;
        break;
      case KQ_DATA_TYPE_INTEGER:
      case KQ_DATA_TYPE_TIME:
      case KQ_DATA_TYPE_DATE:
      case KQ_DATA_TYPE_TIME_OF_DAY:
        // An unsigned 4294967295 converts to -1 here, and the sign is then flipped at random.
        value->u.intVal = static_cast<int32_t>(Number()) * (Pick(0, 1) ? 1 : -1);
        break;
      case KQ_DATA_TYPE_CHAR:
      case KQ_DATA_TYPE_DIARY:
      case KQ_DATA_TYPE_DECIMAL:
      case KQ_DATA_TYPE_VIEW:
      case KQ_DATA_TYPE_DISPLAY:
        value->u.charVal = Text(0, 60, true);
        break;
      case KQ_DATA_TYPE_BYTES: {
        KQByteList *list = value->u.byteListVal = New<KQByteList>();
        // An empty byte list keeps bytes null.
        list->type = Pick(0, 3);
        list->numItems = Pick(0, 6);
        if (list->numItems != 0) {
          list->bytes = New<unsigned char>(list->numItems);
          for (uint32_t index = 0; index < list->numItems; ++index)
            list->bytes[index] = static_cast<unsigned char>(Pick(0, 255));
        }
        break;
      }
      case KQ_DATA_TYPE_CURRENCY: {
        KQCurrencyStruct *currency = value->u.currencyVal = New<KQCurrencyStruct>();
        // The amount is narrow text of 1 to 12 bytes; each of 0 to 2 function entries gets its own
        // text and the code "EUR".
        currency->value = Text(1, 12, false);
        std::memcpy(currency->currencyCode, "USD", 4);
        currency->conversionDate = static_cast<KQTimestamp>(Number());
        currency->funcList.numItems = Pick(0, 2);
        if (currency->funcList.numItems != 0) {
          currency->funcList.items = New<KQFuncCurrencyStruct>(currency->funcList.numItems);
          for (uint32_t index = 0; index < currency->funcList.numItems; ++index) {
            currency->funcList.items[index].value = Text(0, 10, false);
            std::memcpy(currency->funcList.items[index].currencyCode, "EUR", 4);
          }
        }
        break;
      }
      case KQ_DATA_TYPE_COORDS: {
        KQCoordList *list = value->u.coordListVal = New<KQCoordList>();
        list->numItems = Pick(0, 3);
        if (list->numItems != 0) {
          list->items = New<KQCoordStruct>(list->numItems);
          for (uint32_t index = 0; index < list->numItems; ++index)
            list->items[index] = {static_cast<int32_t>(Pick(0, 500)) - 250,
                                  static_cast<int32_t>(Pick(0, 500))};
        }
        break;
      }
      case KQ_DATA_TYPE_NULL:
        break;
      default:
        // The remaining types keep a number in ulongVal.
        value->u.ulongVal = Number();
        break;
    }
  }

  std::mt19937 random_;
};

// Declared ahead because SameOperand and SameQualifier call each other.
bool SameQualifier(const KQQualifierStruct *a, const KQQualifierStruct *b);

inline bool SameCurrencyPart(const KQCurrencyPartStruct *a, const KQCurrencyPartStruct *b) {
  // Two nulls are equal; a single null is not.
  if (a == nullptr || b == nullptr) return a == b;
  return a->fieldId == b->fieldId && a->partTag == b->partTag &&
         (a->partTag != 4 || std::strcmp(a->currencyCode, b->currencyCode) == 0);
}

inline bool SameOperand(const KQFieldValueOrArithStruct &a, const KQFieldValueOrArithStruct &b) {
  // Tags must match before the union is read, since the tag says which member is set.
  if (a.tag != b.tag) return false;
  switch (a.tag) {
    case 2:
      return SameValue(a.u.value, b.u.value);
    case 3:
      // Operation 6 compares only the right operand, as Operand leaves the left unset.
      return a.u.arithOp->operation == b.u.arithOp->operation &&
             (a.u.arithOp->operation == 6 || SameOperand(a.u.arithOp->left, b.u.arithOp->left)) &&
             SameOperand(a.u.arithOp->right, b.u.arithOp->right);
    case 4:
      return a.u.statHistory.enumVal == b.u.statHistory.enumVal &&
             a.u.statHistory.userOrTime == b.u.statHistory.userOrTime;
    case 5:
      if (a.u.valueSet.numItems != b.u.valueSet.numItems) return false;
      for (uint32_t i = 0; i < a.u.valueSet.numItems; ++i)
        if (!SameValue(a.u.valueSet.items[i], b.u.valueSet.items[i])) return false;
      return true;
    case 53: {
      const KQQueryValueStruct &x = *a.u.queryValue;
      const KQQueryValueStruct &y = *b.u.queryValue;
      return std::strcmp(x.formName, y.formName) == 0 && std::strcmp(x.server, y.server) == 0 &&
             x.valueField == y.valueField && x.multiMatch == y.multiMatch &&
             SameQualifier(x.qualifier, y.qualifier);
    }
    case 6:
    case 54:
    case 55:
    case 56:
      return SameCurrencyPart(a.u.currencyField, b.u.currencyField);
    default:
      // Leaf tags compare their field id.
      return a.u.fieldId == b.u.fieldId;
  }
}

// A missing qualifier and one of operation 0 are the same.
inline bool SameQualifier(const KQQualifierStruct *a, const KQQualifierStruct *b) {
  // A null pointer reads as operation 0, so it equals a zeroed qualifier; e.g. a query qualifier
  // left zeroed still matches a decoded null.
  const uint32_t x = a != nullptr ? a->operation : 0;
  const uint32_t y = b != nullptr ? b->operation : 0;
  if (x != y) return false;
  switch (x) {
    case 0:
      return true;
    case 1:
    case 2:
      return SameQualifier(a->u.andor.left, b->u.andor.left) &&
             SameQualifier(a->u.andor.right, b->u.andor.right);
    case 3:
      return SameQualifier(a->u.notQual, b->u.notQual);
    case 4:
      return a->u.relOp->operation == b->u.relOp->operation &&
             SameOperand(a->u.relOp->left, b->u.relOp->left) &&
             SameOperand(a->u.relOp->right, b->u.relOp->right);
    default:
      // Operation 5 and any other unlisted operation compare the leaf id.
      return a->u.id == b->u.id;
  }
}

inline bool SameAssign(const KQAssignStruct &a, const KQAssignStruct &b) {
  if (a.assignType != b.assignType) return false;
  // Compares lists item by item in order, recursing into SameAssign.
  auto sameList = [](const KQAssignList &x, const KQAssignList &y) {
    if (x.numItems != y.numItems) return false;
    for (uint32_t i = 0; i < x.numItems; ++i)
      if (!SameAssign(x.items[i], y.items[i])) return false;
    return true;
  };
  switch (a.assignType) {
    case 1:
      return SameValue(a.u.value, b.u.value);
    case 2: {
      const KQAssignFieldStruct &x = *a.u.field;
      const KQAssignFieldStruct &y = *b.u.field;
      // The qualifier is embedded by value, so its address is passed.
      if (std::strcmp(x.server, y.server) != 0 || std::strcmp(x.schema, y.schema) != 0 ||
          x.dataField.tag != y.dataField.tag || x.firstOption != y.firstOption ||
          x.secondOption != y.secondOption || !SameQualifier(&x.qualifier, &y.qualifier))
        return false;
      if (x.dataField.tag == 6)
        return SameCurrencyPart(x.dataField.u.currencyField, y.dataField.u.currencyField);
      if (x.dataField.tag == 4)
        return x.dataField.u.statHistory.enumVal == y.dataField.u.statHistory.enumVal &&
               x.dataField.u.statHistory.userOrTime == y.dataField.u.statHistory.userOrTime;
      return x.dataField.u.fieldId == y.dataField.u.fieldId;
    }
    case 3:
      return SameText(a.u.process, b.u.process);
    case 4:
      return a.u.arithOp->operation == b.u.arithOp->operation &&
             (a.u.arithOp->operation == 6 ||
              SameAssign(a.u.arithOp->operandLeft, b.u.arithOp->operandLeft)) &&
             SameAssign(a.u.arithOp->operandRight, b.u.arithOp->operandRight);
    case 5:
      return a.u.function->functionCode == b.u.function->functionCode &&
             sameList(a.u.function->parameterList, b.u.function->parameterList);
    case 6: {
      const KQDDEStruct &x = *a.u.dde;
      const KQDDEStruct &y = *b.u.dde;
      return SameText(x.serviceName, y.serviceName) && SameText(x.topic, y.topic) &&
             x.action == y.action && SameText(x.pathToProgram, y.pathToProgram) &&
             SameText(x.command, y.command) && SameText(x.item, y.item);
    }
    case 7: {
      const KQAssignSQLStruct &x = *a.u.sql;
      const KQAssignSQLStruct &y = *b.u.sql;
      return std::strcmp(x.server, y.server) == 0 && SameText(x.sqlCommand, y.sqlCommand) &&
             x.valueIndex == y.valueIndex && x.noMatchOption == y.noMatchOption &&
             x.multiMatchOption == y.multiMatchOption;
    }
    default:
      // Kind 8 lands here; its service name is a fixed array, compared with strcmp.
      return std::strcmp(a.u.filterApi->serviceName, b.u.filterApi->serviceName) == 0 &&
             sameList(a.u.filterApi->inputValues, b.u.filterApi->inputValues) &&
             a.u.filterApi->valueIndex == b.u.filterApi->valueIndex;
  }
}

}  // namespace kq::test
