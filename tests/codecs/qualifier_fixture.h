// A form for the qualifier language's tests, fuzz target and benchmark:
// fields labelled a to d, an enumerated Status (7) with its history field
// (15), currency, date-and-time, date and time-of-day fields, and a tree
// printer that writes a parsed tree as a short text.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "codecs/qualifier_form.h"
#include "codecs/qualifier_tree.h"
#include "kq/wire_types.h"

namespace kq::test {

// Holds a fixed table of fields and a context that points into it: context_.fields points at
// table_, table_.entries at entries_, and Status's items at items_. These pointers all refer to
// this object's own members.
class QualifierForm {
 public:
  // Each Add takes the next of the 24 slots, so these 17 calls fill slots 0 to 16.
  QualifierForm() {
    Add(1001, KQ_DATA_TYPE_INTEGER, "a");
    Add(1002, KQ_DATA_TYPE_INTEGER, "b");
    Add(1003, KQ_DATA_TYPE_INTEGER, "c");
    Add(1004, KQ_DATA_TYPE_INTEGER, "d");
    // Add returns the entry so the item list can be attached here. The item members of items_ are
    // filled only below, but the array's address is already fixed because it is a member.
    Add(7, KQ_DATA_TYPE_ENUM, "Status").items = &items_[0];
    Add(15, KQ_DATA_TYPE_CHAR, "Status History");
    Add(1010, KQ_DATA_TYPE_CURRENCY, "Cost");
    Add(12, KQ_DATA_TYPE_CURRENCY, "Price");
    Add(120, KQ_DATA_TYPE_CURRENCY, "Price 120");
    Add(1234, KQ_DATA_TYPE_CURRENCY, "Price 1234");
    Add(1011, KQ_DATA_TYPE_TIME, "Created");
    Add(1012, KQ_DATA_TYPE_DATE, "Due");
    Add(1013, KQ_DATA_TYPE_TIME_OF_DAY, "Alarm");
    Add(1014, KQ_DATA_TYPE_CHAR, "ORDER");
    Add(1015, KQ_DATA_TYPE_CHAR, "");          // a label that is no text: named by id only
    Add(1016, KQ_DATA_TYPE_ENUM, "Priority");  // an item list the form does not give
    Add(1017, KQ_DATA_TYPE_CHAR, "Status Note");
    // Custom item numbers.
    items_[0] = {&items_[1], const_cast<char *>("New"), 0};
    // The items form a chain: each points to the next, and the last holds null. Their numbers 0,
    // 10 and 20 are what the trees print as enum:0, enum:10 and enum:20.
    items_[1] = {&items_[2], const_cast<char *>("In Progress"), 10};
    items_[2] = {nullptr, const_cast<char *>("Closed"), 20};
    // Copied once, after every Add. A field added after this line would sit in entries_ but stay
    // outside the table's count.
    table_.count = count_;
    table_.entries = entries_;
    // The strings are copied into the context's own character arrays, so each one must fit its
    // array.
    std::strcpy(context_.form, "Tickets");
    std::strcpy(context_.server, "localhost");
    std::strcpy(context_.viewLabel, "Default Admin View");
    // This closes the chain context_ to table_ to entries_. A copied form would keep pointing at
    // the source's arrays, so copying is deleted below.
    context_.fields = &table_;
  }
  // Deleted because of the self-pointers set up in the constructor.
  QualifierForm(const QualifierForm &) = delete;
  QualifierForm &operator=(const QualifierForm &) = delete;

  // The reference and the pointers inside it stay valid only while this form lives.
  const codecs::QualifierFormContext &context() const { return context_; }

  // The label a tree names a field by: its reference text, else #id.
  std::string FieldName(KQInternalId id) const {
    // Searches in insertion order, and the first entry with the id and a non-empty label wins. An
    // id with an empty label, such as 1015, or an id that is not in the table, such as 99999,
    // falls through to "#1015" or "#99999".
    for (uint32_t i = 0; i < count_; ++i)
      if (entries_[i].id == id && entries_[i].reference[0] != '\0') return entries_[i].reference;
    return "#" + std::to_string(id);
  }

  // AND(x,y) OR(x,y) NOT(x) x=y; add sub mul div mod neg(x); values: 5,
  // 0.5, "text", $4 (keyword), NULL, enum:10, time:N, date:N, tod:N; fields
  // by label; hist(20,USER|TIME); cur(field,part[,code]).
  std::string Print(const KQQualifierStruct *node) const {
    // A null node prints as "?" instead of being dereferenced.
    if (node == nullptr) return "?";
    switch (node->operation) {
      // An empty qualifier prints as "", which is what blank or whitespace-only texts give.
      case codecs::kConditionNone:
        return "";
      case codecs::kConditionAnd:
      case codecs::kConditionOr:
        // Each side is printed recursively. For example, "a=1 OR b=2 AND c=3" prints as
        // OR(a=1,AND(b=2,c=3)).
        return std::string(node->operation == codecs::kConditionAnd ? "AND(" : "OR(") +
               Print(node->u.andor.left) + "," + Print(node->u.andor.right) + ")";
      case codecs::kConditionNot:
        return "NOT(" + Print(node->u.notQual) + ")";
      case codecs::kConditionRelation: {
        // Indexed by the relation's operation number. Index 0 and any number from 8 upward print
        // "?". LIKE keeps its spaces, so the result reads ORDER LIKE "%x%".
        static const char *const kOperators[] = {"?", "=", ">", ">=", "<", "<=", "!=", " LIKE "};
        const KQRelOpStruct *relation = node->u.relOp;
        // The sides are joined with no separator, so field a compared with the integer 1 reads
        // "a=1".
        return Print(relation->left) +
               kOperators[relation->operation < 8 ? relation->operation : 0] +
               Print(relation->right);
      }
      default:
        // An unknown operation shows its number, for example "op9", so a test still gets text to
        // compare.
        return "op" + std::to_string(node->operation);
    }
  }

  // Prints one side of a relation or arithmetic node: a field by its label, a value, an arithmetic
  // subtree, a status-history reference or a currency part.
  std::string Print(const KQFieldValueOrArithStruct &operand) const {
    char text[64];
    switch (operand.tag) {
      case codecs::kOperandNone:
        // An empty operand prints as "_".
        return "_";
      case codecs::kOperandField:
        return FieldName(operand.u.fieldId);
      case codecs::kOperandValue:
        return Print(operand.u.value);
      case codecs::kOperandArith: {
        // Indexed by the arithmetic operation. 0 and anything from 7 upward print "?".
        static const char *const kNames[] = {"?", "add", "sub", "mul", "div", "mod", "neg"};
        const KQArithOpStruct *node = operand.u.arithOp;
        // Negation prints only its right operand. A left operand with a non-zero tag is marked
        // ",left!" so the difference shows in the compared text.
        if (node->operation == codecs::kArithNegate)
          return "neg(" + Print(node->right) + (node->left.tag != 0 ? ",left!" : "") + ")";
        return std::string(kNames[node->operation < 7 ? node->operation : 0]) + "(" +
               Print(node->left) + "," + Print(node->right) + ")";
      }
      case codecs::kOperandStatusHistory:
        // Writes into the 64-byte local buffer. userOrTime 1 prints USER and any other value
        // prints TIME, so "'15.10.1'" prints as hist(10,USER).
        std::snprintf(text, sizeof text, "hist(%" PRIu32 ",%s)", operand.u.statHistory.enumVal,
                      operand.u.statHistory.userOrTime == 1 ? "USER" : "TIME");
        return text;
      case codecs::kOperandCurrency: {
        const KQCurrencyPartStruct *part = operand.u.currencyField;
        // The part number is printed as a number, and the code is appended only when it is
        // non-empty. For example, Cost.USD gives cur(Cost,4,USD) and Cost.TYPE gives cur(Cost,2).
        std::string out = "cur(" + FieldName(part->fieldId) + "," + std::to_string(part->partTag);
        if (part->currencyCode[0] != '\0') out += std::string(",") + part->currencyCode;
        return out + ")";
      }
      default:
        // Unknown operand tags print as "tag" followed by the number.
        return "tag" + std::to_string(operand.tag);
    }
  }

  // Static because a value is printed without looking anything up in the form.
  static std::string Print(const KQValueStruct &value) {
    char text[64];
    switch (value.dataType) {
      case KQ_DATA_TYPE_NULL:
        return "NULL";
      case KQ_DATA_TYPE_KEYWORD:
        return "$" + std::to_string(value.u.keyNum);
      case KQ_DATA_TYPE_INTEGER:
        return std::to_string(value.u.intVal);
      case KQ_DATA_TYPE_REAL:
        // %g keeps six significant digits and switches to exponent form for large values. For
        // example, 3000000000 prints as "3e+09" and 0.15 prints as "0.15".
        std::snprintf(text, sizeof text, "%g", value.u.realVal);
        return text;
      case KQ_DATA_TYPE_CHAR:
        // A null text prints as "" inside the quotes.
        return std::string("\"") + (value.u.charVal != nullptr ? value.u.charVal : "") + "\"";
      case KQ_DATA_TYPE_ENUM:
        return "enum:" + std::to_string(value.u.enumVal);
      case KQ_DATA_TYPE_TIME:
        return "time:" + std::to_string(value.u.timeVal);
      case KQ_DATA_TYPE_DATE:
        return "date:" + std::to_string(value.u.dateVal);
      case KQ_DATA_TYPE_TIME_OF_DAY:
        return "tod:" + std::to_string(value.u.timeOfDayVal);
      default:
        return "type" + std::to_string(value.dataType);
    }
  }

 private:
  // Takes the next slot, resets it to a default entry and sets its id, type and label. It returns
  // the entry so the caller can set further members, as is done for Status's items.
  codecs::FormFieldEntry &Add(KQInternalId id, uint32_t dataType, const char *reference) {
    codecs::FormFieldEntry &entry = entries_[count_++];
    entry = codecs::FormFieldEntry{};
    entry.id = id;
    entry.dataType = dataType;
    // The label is copied with no length check, so it must fit the entry's reference array.
    std::strcpy(entry.reference, reference);
    return entry;
  }

  // Only the first count_ entries are in use. count_ is also copied into table_.count.
  codecs::FormFieldEntry entries_[24];
  uint32_t count_ = 0;
  codecs::FormFieldEnumItem items_[3];
  codecs::FormFieldTable table_{};
  codecs::QualifierFormContext context_{};
};

}  // namespace kq::test
