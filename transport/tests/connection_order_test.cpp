#include "transport/connection_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ql::transport {
namespace {

struct Item {
  std::string name;
  std::string start;
};

std::string namesOf(const std::vector<Item>& items) {
  std::string out;
  for (const auto& i : items) out += i.name;
  return out;
}

TEST(TransportConnectionOrder, GroupsByConnectionWithTheActiveOneFirst) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    const char* moduleStart;
    const char* active;
    const char* expected;
  };
  const Case cases[] = {
      {"the example: X active", {{"A", "5:X:1"}, {"B", ""}, {"C", "5:Y:1"}, {"D", "5:X:1"}}, "", "X", "ADBC"},
      {"active name compared lower-cased", {{"A", "5:X:1"}, {"B", ""}, {"C", "5:Y:1"}, {"D", "5:X:1"}}, "", "x",
       "ADBC"},
      {"Y active", {{"A", "5:X:1"}, {"B", ""}, {"C", "5:Y:1"}, {"D", "5:X:1"}}, "", "Y", "CBAD"},
      {"nothing active: first group, then the unconnected",
       {{"B", ""}, {"C", "5:Y:1"}, {"A", "5:X:1"}, {"D", "5:X:1"}, {"E", ""}}, "", "", "CBEAD"},
      {"group names compared with case", {{"A", "5:X:1"}, {"B", "5:x:1"}, {"C", "5:X:1"}}, "", "", "ACB"},
      {"field 3 zero: no connection", {{"A", "5:X:0"}, {"B", "5:Y:1"}, {"C", "5:X:1"}}, "", "", "BAC"},
      {"no kind 5 anywhere: order kept", {{"A", "1:X:1"}, {"B", ""}, {"C", "1:Y:1"}, {"D", "1:X:1"}}, "1", "X",
       "ABCD"},
      {"the module's kind 5 is enough", {{"A", "1:X:1"}, {"B", ""}, {"C", "1:Y:1"}, {"D", "1:X:1"}}, "5:Z", "",
       "ADBC"},
      {"empty list", {}, "5:X:1", "X", ""},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    orderByConnection(c.items, &Item::start, c.moduleStart, c.active);
    EXPECT_EQ(namesOf(c.items), c.expected);
  }
}

TEST(TransportConnectionOrder, FillsEmptyStartStringsFromTheItemBefore) {
  std::vector<Item> items = {{"A", ""}, {"B", "5:X:1"}, {"C", ""}, {"D", "1:Y"}, {"E", ""}};
  orderByConnection(items, &Item::start, "0", "");
  std::vector<std::string> starts;
  for (const auto& i : items) starts.push_back(i.name + "=" + i.start);
  // ordering runs (kind 5 present): X's group, then the unconnected ones in their order
  EXPECT_EQ(starts, (std::vector<std::string>{"B=5:X:1", "A=5:X:1", "C=5:X:1", "D=1:Y", "E=1:Y"}));

  std::vector<std::string> plain = {"", "", "1:Z", ""};
  fillStartStrings(plain, "4");
  EXPECT_EQ(plain, (std::vector<std::string>{"4", "4", "1:Z", "1:Z"}));
}

class ListedConnections : public ConnectionLister {
 public:
  explicit ListedConnections(std::vector<std::string> names) : names_(std::move(names)) {}
  std::vector<std::string> activeConnectionNames() override { return names_; }

 private:
  std::vector<std::string> names_;
};

TEST(TransportConnectionOrder, ActiveConnectionIsTheFirstListed) {
  ListedConnections none({});
  ListedConnections two({"Arcor", "T-Online"});
  EXPECT_EQ(activeDialupConnection(none), "");
  EXPECT_EQ(activeDialupConnection(two), "Arcor");
}

}  // namespace
}  // namespace ql::transport
