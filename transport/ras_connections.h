#pragma once
// The system's active dial-up connections from RasEnumConnectionsA, whose record layout grew
// with every Windows version: the record size is found by trying the known ones in turn.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ql::transport {

// One RasEnumConnectionsA call: the buffer starts with records whose first 4 bytes the caller
// set to the record size; `bytes` is the buffer size in and the size needed out, `count` the
// number of connections out. Returns the RAS error (0 for success).
using RasEnumFunction = std::function<unsigned(void* buffer, unsigned long* bytes, unsigned long* count)>;

// Where the entry name starts in a record: after the size and the connection handle.
inline constexpr std::size_t kRasEntryNameOffset = sizeof(void*) == 8 ? 16 : 8;

// Entry names of the active connections in the system's order; empty when there is none or
// no record size is accepted.
std::vector<std::string> enumerateRasConnections(const RasEnumFunction& enumerate,
                                                 std::size_t nameOffset = kRasEntryNameOffset);

}  // namespace ql::transport
