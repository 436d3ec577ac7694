/*
 * Tests the send queue files written into a temporary folder: the X-QLSEND control line parser,
 * the listing of queued .snd mails, the 256-byte recipient records and the file that reads and
 * rewrites them, the remaining-recipient list, finishing and clearing a mail, the header collector
 * and the message reader. Several tests run each case through many chunk or file sizes, so a
 * result must not depend on how the input is split. Error texts are the German message texts with
 * the path appended after a comma.
 */
#include "send/queue_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "transport/tests/temp_dir.h"

namespace ql::send {
namespace {

using transport::testing::TempDir;

TEST(SendControlLine, Items) {
  struct Case {
    const char* line;
    bool isControl, hasAccount;
    const char* account;
    long dsn;
    bool delAfterSend;
  };
  // Items count only when ended by ";", so a trailing Account or DSN is dropped, and an empty
  // Account leaves hasAccount false. The prefix matches in any case and values are trimmed. Per
  // the Subject and X-QLSEN rows, an Account item is found on any line, but DSN and DelAfterSend
  // count only on a control line.
  const Case cases[] = {
      {"X-QLSEND:Account=Privat;DSN=1;DelAfterSend;", true, true, "Privat", 1, true},
      {"x-qlsend: DSN=0; Account=Arbeit Konto ;", true, true, "Arbeit Konto", 0, false},
      {"X-QLSEND:DelAfterSend;Account=A;DSN=14;", true, true, "A", 14, true},
      {"X-QLSEND:Account=Privat", true, false, "", 0, false},        // no ";" after the value
      {"X-QLSEND:Account=;DSN=2;", true, false, "", 2, false},       // empty account
      {"X-QLSEND:Account=A;DelAfterSend", true, true, "A", 0, false},  // flag without ";"
      {"X-QLSEND:Account=A;DSN=;", true, true, "A", 0, false},
      {"X-QLSEND:Account=A;DSN=3", true, true, "A", 0, false},
      {"Subject: Account=Privat; DelAfterSend;", false, true, "Privat", 0, false},
      {"X-QLSEN:Account=A;", false, true, "A", 0, false},
      {"", false, false, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ControlLine control = parseControlLine(c.line);
    EXPECT_EQ(control.isControl, c.isControl);
    EXPECT_EQ(control.hasAccount, c.hasAccount);
    if (c.hasAccount) {
      EXPECT_EQ(control.account, c.account);
    }
    EXPECT_EQ(control.dsn, c.dsn);
    EXPECT_EQ(control.delAfterSend, c.delAfterSend);
  }
}

TEST(SendQueueList, EntriesOfMessageFiles) {
  TempDir dir;
  dir.write("m1.snd", "X-QLSEND:Account=Privat;DSN=1;\r\nSubject: a\r\n\r\nx\r\n");
  // no control line, but the first line names the account: it is sent as part of the mail
  dir.write("M2.SND", "Subject: b Account=Arbeit;\r\n\r\n");
  // Only .snd files give entries, so this recipient file and the header file are passed over;
  // M2.SND shows the extension matching in any case and comes back with base m2.
  dir.write("m1.rcp", std::string(256, ' '));
  dir.write("m3.hdr", "Subject: c\r\n");
  std::vector<QueueEntry> entries;
  std::string error;
  ASSERT_TRUE(listQueuedMails(dir.dir(), entries, error)) << error;
  // Directory order is not fixed, so entries are sorted by base before indexing.
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.base < b.base; });
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].base, "m1");
  EXPECT_EQ(entries[0].account, "Privat");
  EXPECT_EQ(entries[0].dsn, 1);
  EXPECT_EQ(entries[1].base, "m2");
  EXPECT_EQ(entries[1].account, "Arbeit");
  EXPECT_EQ(entries[1].dsn, 0);
}

TEST(SendQueueList, AccountOnlyInTheFirstLine) {
  TempDir dir;
  dir.write("m3.snd", "X-QLSEND:DSN=1;\r\nAccount=Privat;\r\n\r\n");
  std::vector<QueueEntry> entries;
  std::string error;
  // Account on the second line does not count, so the whole listing fails with the missing-account
  // text, a comma and the path.
  EXPECT_FALSE(listQueuedMails(dir.dir(), entries, error));
  EXPECT_EQ(error, "Kein Account angegeben., " + dir.file("m3.snd"));
}

// Overwrites bytes 2 to 137, between the state and the address, with filler, so tests see that
// reading and rewriting keep those bytes.
std::string recordBytes(std::int16_t state, std::string_view address, char filler) {
  RecipientRecord record = RecipientRecord::make(state, address);
  std::fill(record.bytes.begin() + 2, record.bytes.begin() + kRecipientAddressOffset, filler);
  return std::string(record.bytes.data(), record.bytes.size());
}

TEST(SendRecipientRecord, ByteLayout) {
  const std::string bytes = recordBytes(-2, "anna@example.test", 'z');
  ASSERT_EQ(bytes.size(), 256u);
  // Traced layout: 2 state bytes, 136 filler bytes, the 17-byte address from 138 to 155, then 256
  // − 155 = 101 blanks.
  EXPECT_EQ(bytes.substr(0, 2), std::string("\xFE\xFF", 2));  // 16-bit little-endian
  EXPECT_EQ(bytes.substr(2, 136), std::string(136, 'z'));
  EXPECT_EQ(bytes.substr(138, 17), "anna@example.test");
  EXPECT_EQ(bytes.substr(155), std::string(101, ' '));

  RecipientRecord record;
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
  EXPECT_EQ(record.state(), -2);
  EXPECT_EQ(record.address(), "anna@example.test");
  record.setState(3);
  EXPECT_EQ(record.bytes[0], 3);
  EXPECT_EQ(record.bytes[1], 0);

  // an address filling the whole field, and one the field cuts
  EXPECT_EQ(RecipientRecord::make(0, std::string(118, 'a')).address(), std::string(118, 'a'));
  // The address field holds 256 − 138 = 118 bytes, so 130 bytes are cut to 118; blanks around an
  // address are trimmed on reading.
  EXPECT_EQ(RecipientRecord::make(0, std::string(130, 'b')).address(), std::string(118, 'b'));
  EXPECT_EQ(RecipientRecord::make(0, "  padded@x.test  ").address(), "padded@x.test");
}

TEST(SendRecipientFile, CountReadWriteAndMarkTransmitted) {
  struct Case {
    std::size_t fileSize;
    long records;
  };
  TempDir dir;
  // count is the size divided by 256, rounded down: 600 bytes give 2 records, 100 bytes none;
  // reading at index count fails.
  for (const Case& c : {Case{0, 0}, Case{100, 0}, Case{256, 1}, Case{600, 2}}) {
    dir.write("r.rcp", std::string(c.fileSize, ' '));
    RecipientFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir.file("r.rcp"), error)) << error;
    EXPECT_EQ(file.count(), c.records) << c.fileSize;
    RecipientRecord record;
    EXPECT_FALSE(file.read(c.records, record));
  }

  // markTransmitted changes only state 1, to 3; states 0, 2 and 3 and all non-state bytes stay, as
  // the byte compare after close shows.
  const std::int16_t before[] = {0, 1, 2, 3, 1};
  const std::int16_t after[] = {0, 3, 2, 3, 3};
  std::string bytes;
  for (std::size_t i = 0; i < 5; ++i) bytes += recordBytes(before[i], "r" + std::to_string(i) + "@x.test", char('a' + i));
  dir.write("r.rcp", bytes);
  RecipientFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("r.rcp"), error)) << error;
  ASSERT_TRUE(file.markTransmitted());
  RecipientRecord record;
  ASSERT_TRUE(file.read(4, record));
  EXPECT_EQ(record.address(), "r4@x.test");
  file.close();
  std::string expected;
  for (std::size_t i = 0; i < 5; ++i) expected += recordBytes(after[i], "r" + std::to_string(i) + "@x.test", char('a' + i));
  EXPECT_EQ(dir.read("r.rcp"), expected);

  EXPECT_FALSE(file.open(dir.file("missing.rcp"), error));
  EXPECT_NE(error.find(dir.file("missing.rcp")), std::string::npos);
}

TEST(SendRemainingRecipients, RecordsNeitherRefusedNorDone) {
  struct Case {
    std::vector<std::int16_t> states;
    RemainingResult result;
    std::vector<std::size_t> kept;  // indexes in the recipient file
  };
  // States 2 and 3 are dropped; every other record goes to the .prl file in file order with state
  // 0, and with none left the result is NoneLeft.
  const Case cases[] = {
      {{0, 2, 1, 3, 0}, RemainingResult::Written, {0, 2, 4}},
      {{2, 3, 2}, RemainingResult::NoneLeft, {}},
      {{1}, RemainingResult::Written, {0}},
      {{}, RemainingResult::NoneLeft, {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    std::string bytes;
    for (std::size_t i = 0; i < c.states.size(); ++i) bytes += recordBytes(c.states[i], "p" + std::to_string(i) + "@x.test", 'm');
    dir.write("mail.rcp", bytes);
    // A stale .prl must be replaced when records remain and removed when none do.
    dir.write("mail.prl", "left from before");
    RecipientFile file;
    std::string error;
    ASSERT_TRUE(file.open(dir.file("mail.rcp"), error));
    EXPECT_EQ(writeRemainingRecipients(dir.dir(), "mail", file, error), c.result) << error;
    std::string expected;
    for (std::size_t i : c.kept) expected += recordBytes(0, "p" + std::to_string(i) + "@x.test", 'm');
    EXPECT_EQ(std::filesystem::exists(dir.file("mail.prl")), c.result == RemainingResult::Written);
    if (c.result == RemainingResult::Written) {
      EXPECT_EQ(dir.read("mail.prl"), expected);
    }
  }
}

TEST(SendRemainingRecipients, FailureNamesThePath) {
  TempDir dir;
  dir.write("mail.rcp", recordBytes(0, "a@x.test", ' '));
  // A non-empty folder at the .prl path keeps the file from being written, forcing Failed.
  std::filesystem::create_directories(dir.file("mail.prl") + "/inside");  // a folder where the file goes
  RecipientFile file;
  std::string error;
  ASSERT_TRUE(file.open(dir.file("mail.rcp"), error));
  EXPECT_EQ(writeRemainingRecipients(dir.dir(), "mail", file, error), RemainingResult::Failed);
  EXPECT_TRUE(error.ends_with(", " + dir.file("mail.prl"))) << error;
}

TEST(SendFinishMail, HeaderFileAndQueueFiles) {
  TempDir dir;
  for (bool withHeader : {true, false}) {
    for (const char* name : {"m.snd", "m.rcp", "m.prl", "other.snd"}) dir.write(name, "x");
    dir.write("m.hdr", "old header");
    const std::string header = "Subject: neu\r\n";
    std::string error;
    ASSERT_TRUE(finishMail(dir.dir(), "m", withHeader ? &header : nullptr, error)) << error;
    for (const char* name : {"m.snd", "m.rcp", "m.prl"}) EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(dir.file("other.snd")));
    // A null header leaves the old header file untouched.
    EXPECT_EQ(dir.read("m.hdr"), withHeader ? header : "old header");
  }
  std::filesystem::remove(dir.file("m.hdr"));
  // A non-empty folder at the header path makes the write fail; the error gives the path, then CR
  // LF and the header-save text.
  std::filesystem::create_directories(dir.file("m.hdr") + "/inside");
  const std::string header = "Subject: neu\r\n";
  std::string error;
  EXPECT_FALSE(finishMail(dir.dir(), "m", &header, error));
  EXPECT_TRUE(error.ends_with(", " + dir.file("m.hdr") + "\r\nFehler beim Speichern des neuen Headers.")) << error;
}

TEST(SendClearQueue, RemovesMessageAndRecipientFilesOnly) {
  TempDir dir;
  // Only .snd and .rcp files, in any case, are removed; a file named snd, one ending .sndx and the
  // .hdr and .prl files stay.
  for (const char* name : {"a.snd", "a.rcp", "B.SND", "b.Rcp", "a.hdr", "a.prl", "snd", "x.sndx"}) dir.write(name, "x");
  clearQueue(dir.dir());
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.dir())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.hdr", "a.prl", "snd", "x.sndx"}));
}

TEST(SendHeaderCollector, JoinsContinuationLines) {
  struct Case {
    const char* message;
    const char* header;
  };
  // A line starting with a blank or tab continues the one before: its line end goes and the blank
  // or tab becomes one blank, so a, b and c join as "a b c". The header ends at the first empty
  // line, a leading continuation loses its blank and an unended line is dropped.
  const Case cases[] = {
      {"Subject: a\r\n b\r\n\tc\r\nTo:  x\r\n\r\nbody\r\n\r\nmore", "Subject: a b c\r\nTo:  x\r\n"},
      {"\r\nbody only", ""},
      {" Lead: y\r\n\r\n", "Lead: y\r\n"},
      {"Subject: cut", ""},  // never ended: no whole line
  };
  for (const Case& c : cases) {
    // Chunks of 1, 3 and 1000 bytes split CR from LF and lines across calls; each split must give
    // the same text.
    for (std::size_t chunk : {1, 3, 1000}) {
      HeaderCollector header;
      const std::string_view message(c.message);
      for (std::size_t at = 0; at < message.size(); at += chunk) header.add(message.substr(at, chunk));
      EXPECT_EQ(header.text(), c.header) << c.message << " in chunks of " << chunk;
    }
  }
}

// The control line is left out however BufferLen cuts it; the header comes from what is sent.
TEST(SendQueuedMessage, TransmittedBytesHeaderAndProgress) {
  struct Case {
    const char* name;
    std::string file;
    std::string sent;
    std::string header;
    bool delAfterSend;
  };
  // A folded header and a body line starting with a dot pass through unchanged; only the header
  // copy is joined.
  const std::string mail = "Subject: Gr\xFC\xDF" "e\r\n from afar\r\nTo: a@x.test\r\n\r\n.line\r\nend\r\n";
  const std::string joined = "Subject: Gr\xFC\xDF" "e from afar\r\nTo: a@x.test\r\n";
  // Only a first line starting X-QLSEND: in any case is cut, with its CR LF or LF; X-QLSEND
  // without the colon and the 3-byte X-Q file are sent whole. The 70000-byte cases need a first
  // line longer than most chunks to be kept or cut whole.
  const Case cases[] = {
      {"control", "X-QLSEND:Account=Privat;DSN=1;DelAfterSend;" + std::string(40, ' ') + "\r\n" + mail, mail, joined, true},
      {"lowerCase", "x-qlsend:Account=Privat;\r\n" + mail, mail, joined, false},
      {"lfOnly", "X-QLSEND:Account=Privat;\n" + mail, mail, joined, false},
      {"noControl", "Subject: Account=Privat;\r\n\r\nx\r\n", "Subject: Account=Privat;\r\n\r\nx\r\n", "Subject: Account=Privat;\r\n", false},
      {"nearlyControl", "X-QLSEND\r\n\r\n", "X-QLSEND\r\n\r\n", "X-QLSEND\r\n", false},
      {"onlyControl", "X-QLSEND:Account=Privat;DelAfterSend;", "", "", true},
      {"short", "X-Q", "X-Q", "", false},
      {"longFirstLine", "X-Q" + std::string(70000, 'q') + "\r\n\r\n", "X-Q" + std::string(70000, 'q') + "\r\n\r\n",
       "X-Q" + std::string(70000, 'q') + "\r\n", false},
      {"longControlLine", "X-QLSEND:DelAfterSend;" + std::string(70000, ' ') + "Account=A;\r\n" + mail, mail, joined, true},
      {"empty", "", "", "", false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("m.snd", c.file);
    // -1 and 0 fall back to kDefaultBufferLen; 8, 9 and 10 end the first chunk around the 9-byte
    // X-QLSEND: prefix.
    for (int bufferLen : {-1, 0, 1, 2, 8, 9, 10, 32, 4096, 100000}) {
      const std::size_t chunkSize = bufferLen > 0 ? bufferLen : QueuedMessageReader::kDefaultBufferLen;
      SCOPED_TRACE(std::string(c.name) + " with BufferLen " + std::to_string(bufferLen));
      QueuedMessageReader reader;
      std::string error;
      ASSERT_TRUE(reader.open(dir.file("m.snd"), bufferLen, error)) << error;
      std::string sent, chunk;
      std::vector<int> progress;
      QueuedMessageReader::Status status;
      while ((status = reader.next(chunk, error)) == QueuedMessageReader::Status::Chunk) {
        sent += chunk;
        progress.push_back(reader.percent());
        // Caps the loop so a reader that never reports End fails instead of hanging.
        ASSERT_LE(progress.size(), c.file.size() + 1) << "no end";
      }
      ASSERT_EQ(status, QueuedMessageReader::Status::End) << error;
      EXPECT_EQ(sent, c.sent);
      EXPECT_EQ(reader.header().text(), c.header);
      EXPECT_EQ(reader.control().delAfterSend, c.delAfterSend);
      EXPECT_EQ(reader.percent(), 100);
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
      // The first percent is the first chunk's share, rounded down: the control case has 85
      // control bytes and a 56-byte mail, 141 in all, so BufferLen 32 gives 3200 / 141 = 22.
      if (!c.file.empty() && chunkSize < c.file.size()) {
        EXPECT_EQ(progress.front(), static_cast<int>(chunkSize * 100 / c.file.size()));
      }
    }
  }
}

TEST(SendQueuedMessage, MissingFile) {
  TempDir dir;
  QueuedMessageReader reader;
  std::string error;
  EXPECT_FALSE(reader.open(dir.file("none.snd"), 32, error));
  EXPECT_TRUE(error.ends_with(", " + dir.file("none.snd"))) << error;
}

}  // namespace
}  // namespace ql::send
