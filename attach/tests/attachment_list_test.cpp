#include "attach/attachment_list.h"

#include <gtest/gtest.h>

namespace ql::attach {
namespace {

Attachment entry(std::string path, std::string remark = {}) {
  Attachment a;
  a.path = std::move(path);
  a.remark = std::move(remark);
  return a;
}

TEST(AttachmentList, KeysIgnoreCaseAndTheListHoldsAHundred) {
  AttachmentList list;
  EXPECT_EQ(list.add(entry("C:\\Daten\\Brief.txt")), AttachmentList::Added::Yes);
  EXPECT_EQ(list.add(entry("c:\\daten\\BRIEF.TXT")), AttachmentList::Added::AlreadyListed);
  EXPECT_EQ(list.add(entry("C:\\Daten\\\xc4rger.txt")), AttachmentList::Added::Yes);
  EXPECT_EQ(list.add(entry("C:\\DATEN\\\xe4RGER.TXT")), AttachmentList::Added::AlreadyListed);
  EXPECT_EQ(list.indexOf("C:\\DATEN\\brief.txt"), 0);
  EXPECT_EQ(list.indexOf("C:\\Daten\\Brief.tx"), -1);
  for (int i = 2; i < 100; ++i) ASSERT_EQ(list.add(entry("C:\\f" + std::to_string(i))), AttachmentList::Added::Yes);
  EXPECT_TRUE(list.full());
  EXPECT_EQ(list.add(entry("C:\\one more")), AttachmentList::Added::Full);
  // a file already listed is still told apart from a full list
  EXPECT_EQ(list.add(entry("C:\\F2")), AttachmentList::Added::AlreadyListed);
  EXPECT_EQ(list.size(), 100u);
}

TEST(AttachmentList, RemovingSelectsTheEntryNowInItsPlaceOrTheLast) {
  struct Case {
    int count, removed, selected;
  } cases[] = {{3, 0, 0}, {3, 1, 1}, {3, 2, 1}, {1, 0, -1}, {2, 5, -1}, {2, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " " + std::to_string(c.removed));
    AttachmentList list;
    for (int i = 0; i < c.count; ++i) list.add(entry("f" + std::to_string(i)));
    EXPECT_EQ(list.remove(c.removed), c.selected);
    const bool removed = c.removed >= 0 && c.removed < c.count;
    EXPECT_EQ(list.size(), static_cast<std::size_t>(c.count - (removed ? 1 : 0)));
    if (removed) {
      EXPECT_EQ(list.indexOf("f" + std::to_string(c.removed)), -1);
    }
  }
}

TEST(AttachmentList, RemarksAreCutAndShownInTheDisplayText) {
  AttachmentList list;
  list.add(entry("C:\\a.txt", std::string(130, 'x')));
  EXPECT_EQ(list.entries()[0].remark.size(), kMaxRemark);
  list.setRemark(0, "Vertrag");
  EXPECT_EQ(displayText(list.entries()[0]), "C:\\a.txt   (Vertrag)");
  list.setRemark(0, "");
  EXPECT_EQ(displayText(list.entries()[0]), "C:\\a.txt");
  list.setRemark(0, std::string(121, 'y'));
  EXPECT_EQ(list.entries()[0].remark, std::string(120, 'y'));
}

TEST(AttachmentList, FactsOfAVanishedFileShowNoSize) {
  AttachmentList list;
  list.add(entry("C:\\a.txt"));
  list.setFacts(0, {true, 42});
  EXPECT_TRUE(list.entries()[0].exists);
  EXPECT_EQ(list.entries()[0].size, 42u);
  list.setFacts(0, {false, 42});
  EXPECT_FALSE(list.entries()[0].exists);
  EXPECT_EQ(list.entries()[0].size, 0u);
}

TEST(AttachmentList, ButtonStates) {
  struct Case {
    ButtonInputs in;
    ButtonStates out;
  } cases[] = {
      {{false, false, 0, true}, {}},
      {{true, false, 1, false}, {true, true, true, false, false, true, false, false}},
      {{false, true, 2, true}, {false, false, false, true, true, true, true, true}},
      {{true, true, 0, true}, {true, true, true, true, true, false, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(buttonStates(c.in), c.out);
}

}  // namespace
}  // namespace ql::attach
