/*
 * Covers placeholder filling and ANSI conversion in the table, the automatic answer for each
 * message-box style, the log's answer words in both dialects, and the layout of a log line.
 */
#include <gtest/gtest.h>

#include "frame/message_log.h"
#include "frame/message_table.h"

namespace {

namespace mb = ql::frame::mb;
namespace answer = ql::frame::answer;

TEST(MessageTable, PlaceholdersAndAnsiTexts) {
  ql::frame::MessageTable table{{1, "ShellFile '%1' nicht gefunden."}, {2, "Ungültige %1 und %2, %1"}};
  EXPECT_EQ(table.text(1, "C:\\p.tmp"), "ShellFile 'C:\\p.tmp' nicht gefunden.");
  // The "ü" comes back as the single ANSI byte 0xFC, and the "%2" inserted for "%1" stays literal.
  EXPECT_EQ(table.text(2, "%2", "b"), "Ung\xFCltige %2 und b, %2");  // replacements are not rescanned
  EXPECT_EQ(table.text(3), "");
  EXPECT_EQ(ql::frame::withError("Fehler beim Programmstart", "Ungültig"), "Fehler beim Programmstart\r\n(Ungültig)");
  EXPECT_EQ(ql::frame::withError("Text", ""), "Text");
}

TEST(MessageLog, AutomaticAnswerIsThePreselectedButton) {
  struct Case { int style; int result; };
  // Without a DefButton flag the first button is the answer. DefButton2 and DefButton3 pick the
  // second or third button, so AbortRetryIgnore with DefButton2 gives Retry. Icon bits change
  // nothing.
  const Case cases[] = {
      {mb::kOk | mb::kCritical, answer::kOk},
      {mb::kOkCancel, answer::kOk},
      {mb::kOkCancel | mb::kDefButton2, answer::kCancel},
      {mb::kAbortRetryIgnore | mb::kDefButton2, answer::kRetry},
      {mb::kAbortRetryIgnore | mb::kDefButton3, answer::kIgnore},
      {mb::kYesNoCancel | mb::kDefButton3, answer::kCancel},
      {mb::kYesNo | mb::kQuestion, answer::kYes},
      {mb::kYesNo | mb::kDefButton2 | mb::kCritical, answer::kNo},
      {mb::kRetryCancel | mb::kDefButton2, answer::kCancel},
  };
  for (const auto& c : cases) EXPECT_EQ(ql::frame::automaticAnswer(c.style), c.result) << c.style;
}

TEST(MessageLog, AnswerWordsAndLines) {
  using ql::frame::LogDialect;
  EXPECT_EQ(ql::frame::answerWord(answer::kNo, LogDialect::Receive), "NEIN");
  EXPECT_EQ(ql::frame::answerWord(answer::kCancel, LogDialect::Receive), "ABBRECHEN");
  EXPECT_EQ(ql::frame::answerWord(answer::kAbort, LogDialect::Checker), "ABBRUCH");
  EXPECT_EQ(ql::frame::answerWord(answer::kRetry, LogDialect::Checker), "WIEDERHOLEN");
  // Day, month and time parts are zero-padded to two digits, and the CR LF inside the text becomes
  // a single blank.
  EXPECT_EQ(ql::frame::logLine({2026, 3, 7, 9, 5, 1}, "Fehler\r\n(Grund)", "OK"),
            "07.03.2026 09:05:01 - Fehler (Grund) - OK\r\n");
}

}  // namespace
