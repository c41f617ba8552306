/*
 * Builds byte images of server replies that tests hand to the loopback server as hostile results,
 * all in XDR's big-endian four-byte words through PutWord. Most helpers start from a control
 * record with lastChunk set, encoded by EncodeRecord. They then append raw words, so that counts
 * and lengths can claim more than the bytes that follow. StatusResults reuses OneStatusList, and
 * AlertMessageAround wraps a body in a four-character prefix and a length word.
 */
#include "support/hostile_replies.h"

#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {
namespace {

constexpr uint32_t kEncryptedBit = 0x8000;

}  // namespace

void PutWord(std::vector<uint8_t> &bytes, uint32_t word) {
  // Shifts of 24, 16, 8 and 0 emit the most significant byte first, so 0x01020304 appends 01 02 03
  // 04.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

std::vector<uint8_t> RegularFormsResults(uint32_t elements) {
  std::vector<uint8_t> results;
  RPCControlStruct control{};
  control.lastChunk = 1;
  EncodeRecord(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), &control, results);
  PutWord(results, elements);
  // Each element takes four zero bytes after the count word, so 3 elements add 12 bytes.
  results.resize(results.size() + size_t{4} * elements, 0);
  PutWord(results, 0);  // no statuses
  return results;
}

Fault EndlessTextFault(bool encrypted) {
  Fault fault{FaultKind::EndlessResults};
  // The encrypted variant is told apart only by bit 0x8000 in the procedure number.
  fault.procedure = KQGETLISTEXTSCHEMACANDIDATES | (encrypted ? kEncryptedBit : 0);
  fault.payload.clear();
  // In the clear, two zero words come before the length word so that it lands on the control
  // record's first text. Encrypted, the length word is the first word of the payload.
  if (!encrypted) {
    PutWord(fault.payload, 0);  // session id
    PutWord(fault.payload, 0);  // operation time
  }
  // 0x80000000 is the claimed length of 2 GiB, and no bytes of that text follow in the payload.
  PutWord(fault.payload, 0x80000000u);
  return fault;
}

std::vector<uint8_t> OneStatusList(const std::string &message, const std::string &appended) {
  std::vector<uint8_t> list;
  PutWord(list, 1);
  PutWord(list, KQ_MESSAGE_ERROR);
  PutWord(list, 9999);
  for (const std::string *text : {&message, &appended}) {
    PutWord(list, static_cast<uint32_t>(text->size()));
    list.insert(list.end(), text->begin(), text->end());
    // Pads with zeros to a multiple of four. A 5-byte message after the three leading words and
    // its length word brings the list to 21 bytes, which is padded to 24.
    list.resize((list.size() + 3) / 4 * 4, 0);
  }
  return list;
}

std::vector<uint8_t> StatusResults(const std::string &message, const std::string &appended) {
  std::vector<uint8_t> results;
  RPCControlStruct control{};
  control.lastChunk = 1;
  EncodeRecord(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), &control, results);
  const std::vector<uint8_t> list = OneStatusList(message, appended);
  results.insert(results.end(), list.begin(), list.end());
  return results;
}

std::vector<uint8_t> EntryBlockResults(const std::vector<uint8_t> &block) {
  GetListEntryBlocksResult result{};
  result.control.lastChunk = 1;
  // The block points into the caller's bytes, so `block` must stay alive through the encoding. The
  // const is cast away only to fit the struct's field.
  KQEntryBlockStruct only{static_cast<uint32_t>(block.size()),
                          reinterpret_cast<char *>(const_cast<uint8_t *>(block.data()))};
  result.blocks = KQEntryBlockList{1, &only};
  std::vector<uint8_t> results;
  EncodeRecord(reinterpret_cast<xdrproc_t>(xdr_GetListEntryBlocksResult), &result, results);
  return results;
}

std::vector<uint8_t> AlertMessageAround(const std::vector<uint8_t> &body) {
  std::vector<uint8_t> message{'2', '0', '5', '9'};
  // The length word counts the four prefix bytes and the four length bytes as well as the body, so
  // a 10-byte body gives 18.
  PutWord(message, static_cast<uint32_t>(8 + body.size()));
  message.insert(message.end(), body.begin(), body.end());
  return message;
}

}  // namespace kq::test
