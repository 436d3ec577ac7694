#pragma once
// Ordering of accounts (receive run) and queue entries (send run) so that the items of one
// dial-up connection are handled together, the active connection's first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ql::transport {

// The system's dial-up connections, as RasEnumConnectionsA reports them (the Windows side tries
// the record sizes 692, 676, 412 and 32 bytes); entry names in the system's order.
class ConnectionLister {
 public:
  virtual ~ConnectionLister() = default;
  virtual std::vector<std::string> activeConnectionNames() = 0;
};

// For the Windows side: RasEnumConnectionsA is tried with these RASCONN record sizes in turn while
// it fails with 632 (wrong structure size) or 610 (wrong buffer); the entry name holds 21
// characters in the 32-byte record and 257 in the others.
inline constexpr unsigned kRasConnRecordSizes[] = {692, 676, 412, 32};
inline constexpr unsigned kRasErrorInvalidSize = 632;
inline constexpr unsigned kRasErrorBufferInvalid = 610;

// The first active dial-up connection's name, or empty when there is none.
std::string activeDialupConnection(ConnectionLister& lister);

// The new order as indexes into `startStrings` (each item's own start string, maybe empty).
// The items are reordered only when some item's kind or the module's own kind is 5: then the
// items of the active connection (names compared lower-cased) and the items without a connection
// come first, then one connection group after the other in order of first appearance (names
// compared exactly), the items without a connection following the first group.
std::vector<std::size_t> connectionOrder(const std::vector<std::string>& startStrings,
                                         std::string_view moduleStartString, std::string_view activeConnection);

// Walking the items in their new order, an empty start string takes the last non-empty one before
// it, the first item the module's own.
void fillStartStrings(std::vector<std::string>& startStringsInOrder, std::string_view moduleStartString);

// Orders `items` in place and fills their start strings: `startString` is a member pointer to the
// item's start string.
template <typename Item>
void orderByConnection(std::vector<Item>& items, std::string Item::*startString, std::string_view moduleStartString,
                       std::string_view activeConnection) {
  std::vector<std::string> strings;
  strings.reserve(items.size());
  for (const auto& item : items) strings.push_back(item.*startString);
  std::vector<Item> ordered;
  ordered.reserve(items.size());
  for (std::size_t i : connectionOrder(strings, moduleStartString, activeConnection))
    ordered.push_back(std::move(items[i]));
  items = std::move(ordered);
  strings.clear();
  for (const auto& item : items) strings.push_back(item.*startString);
  fillStartStrings(strings, moduleStartString);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].*startString = std::move(strings[i]);
}

}  // namespace ql::transport
