// The hostile replies the tests and the peak-memory benchmark meet the
// library with, built as a server sends them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/loopback_server.h"

namespace kq::test {

// Appends a 32-bit word in network order.
void PutWord(std::vector<uint8_t> &bytes, uint32_t word);

// The results of KQGetListExtSchemaCandidates with `elements` forms of the
// regular kind: four bytes each on the wire, a compound schema each (over
// 2 KiB) in memory.
std::vector<uint8_t> RegularFormsResults(uint32_t elements);

// A reply of KQGetListExtSchemaCandidates whose first text claims 2 GiB and
// whose bytes never end, sent as fast as the client takes them: in the
// clear the user name of the reply's control record, encrypted the
// envelope's bytes.
Fault EndlessTextFault(bool encrypted);

// A status list of one error status, number 9999, whose message and
// appended texts are these bytes as they stand, whatever the wire's bounds
// (an empty appended text is sent as one of length 0).
std::vector<uint8_t> OneStatusList(const std::string &message, const std::string &appended);

// The results of a call whose result record is a control record and a
// status list (StatusResult), the list being OneStatusList's.
std::vector<uint8_t> StatusResults(const std::string &message, const std::string &appended);

// The results of KQGetListEntryBlocks with one block of these bytes.
std::vector<uint8_t> EntryBlockResults(const std::vector<uint8_t> &block);

// An alert message whose envelope holds these bytes as its compressed body.
std::vector<uint8_t> AlertMessageAround(const std::vector<uint8_t> &body);

}  // namespace kq::test
