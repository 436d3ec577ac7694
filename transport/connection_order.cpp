#include "transport/connection_order.h"

#include "base/text.h"
#include "transport/network_start.h"

namespace ql::transport {

std::string activeDialupConnection(ConnectionLister& lister) {
  auto names = lister.activeConnectionNames();
  return names.empty() ? std::string() : names.front();
}

std::vector<std::size_t> connectionOrder(const std::vector<std::string>& startStrings,
                                         std::string_view moduleStartString, std::string_view activeConnection) {
  const std::size_t n = startStrings.size();
  std::vector<std::string> names(n);
  bool anyKind5 = parseNetworkStart(moduleStartString).kind == 5;
  for (std::size_t i = 0; i < n; ++i) {
    auto start = parseNetworkStart(startStrings[i]);
    names[i] = start.orderingName();
    anyKind5 = anyKind5 || start.kind == 5;
  }

  std::vector<std::size_t> order;
  order.reserve(n);
  if (!anyKind5) {
    for (std::size_t i = 0; i < n; ++i) order.push_back(i);
    return order;
  }

  std::vector<bool> taken(n, false);
  auto take = [&](auto&& pick) {
    for (std::size_t i = 0; i < n; ++i)
      if (!taken[i] && pick(i)) {
        taken[i] = true;
        order.push_back(i);
      }
  };
  auto unnamed = [&](std::size_t i) { return names[i].empty(); };

  if (!activeConnection.empty()) {
    const std::string active = toLowerAnsi(activeConnection);
    take([&](std::size_t i) { return !names[i].empty() && toLowerAnsi(names[i]) == active; });
    take(unnamed);
  }
  bool firstGroup = true;
  for (std::size_t g = 0; g < n; ++g) {
    if (taken[g] || names[g].empty()) continue;
    const std::string group = names[g];
    take([&](std::size_t i) { return names[i] == group; });
    if (firstGroup) take(unnamed);
    firstGroup = false;
  }
  take([](std::size_t) { return true; });
  return order;
}

void fillStartStrings(std::vector<std::string>& startStringsInOrder, std::string_view moduleStartString) {
  std::string last(moduleStartString);
  for (auto& s : startStringsInOrder) {
    if (s.empty())
      s = last;
    else
      last = s;
  }
}

}  // namespace ql::transport
