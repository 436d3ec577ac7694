/*
 * Checks DbxReader on folder files that DbxWriter builds in memory: refusal texts for wrong
 * headers, following block chains and the index tree, fixtures that an external reader must read
 * alike when QL_UNDBX names one, extraction to files, and damaged or truncated files. get32 and
 * put32 patch little-endian fields of a finished file at the offsets the writer uses. readAll
 * opens a file and extracts every listed message, so most tests compare whole message lists.
 */
#include "importer/dbx_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/tests/temp_dir.h"
#include "importer/tests/dbx_fixture.h"

namespace ql::importer {
namespace {

using testing::DbxWriter;

// Casting each char to unsigned char first keeps a byte of 0x80 or more from sign-extending into
// the upper bits; the bytes 00 01 00 00 give 256.
std::uint32_t get32(const std::string& f, std::size_t at) {
  return std::uint32_t(static_cast<unsigned char>(f[at])) | std::uint32_t(static_cast<unsigned char>(f[at + 1])) << 8 |
         std::uint32_t(static_cast<unsigned char>(f[at + 2])) << 16 | std::uint32_t(static_cast<unsigned char>(f[at + 3])) << 24;
}
void put32(std::string& f, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Body lines are added until the body reaches bodySize, so it can overshoot by up to one line, and
// tests that need an exact length cut the result. Each n gives a distinct message, so sorted
// comparisons cannot mix two up.
std::string mail(int n, std::size_t bodySize) {
  std::string body;
  while (body.size() < bodySize) body += "Zeile " + std::to_string(body.size()) + " der Mail " + std::to_string(n) + "\r\n";
  return "From: absender" + std::to_string(n) + "@example.org\r\nTo: empfaenger@example.org\r\nSubject: Mail " +
         std::to_string(n) + "\r\nDate: Mon, 5 Jan 2004 12:00:00 +0100\r\n\r\n" + body;
}

// Every message the reader finds, in its order; a failed extraction fails the test.
std::vector<std::string> readAll(const std::string& file) {
  DbxReader reader(bytesSource(file));
  EXPECT_TRUE(reader.open()) << reader.errorText();
  EXPECT_EQ(reader.indexDamage(), "");
  std::vector<std::string> messages;
  for (std::size_t n = 0; n < reader.messageCount(); ++n) {
    std::string m;
    // A failed extraction is reported, but the loop goes on and still keeps m, so the caller's
    // comparison shows which message went wrong.
    EXPECT_TRUE(reader.extract(n, m)) << n << ": " << reader.errorText();
    messages.push_back(m);
  }
  return messages;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

struct HeaderCase {
  const char* name;
  std::string file;
  const char* text;
};

// A 255-byte cut and an empty file get the no-mailbox text, while the 300-byte text file gets past
// that and is refused by its signature; the other three cases differ from the good file only in
// header bytes.
TEST(DbxReader, RefusesFilesThatAreNoFolderFile) {
  std::string good = DbxWriter().finish();
  std::string express4 = good;
  express4.replace(0, 8, "\x4A\x4D\x46\x36\x03\x00\x10\x00", 8);
  std::string otherSignature = good;
  otherSignature[5] = '\xFE';  // the folder list's signature, not a mail folder's
  std::string otherKind = good;
  otherKind[12] = 0;
  const HeaderCase cases[] = {
      {"255 bytes", good.substr(0, 255), "Datei ist kein Outlook-Postfach!"},
      {"empty", "", "Datei ist kein Outlook-Postfach!"},
      {"Outlook Express 4", express4, "Outlook Express 4 nicht unterstützt!"},
      {"other signature", otherSignature, "Unbekanntes Dateiformat!"},
      {"text file", std::string(300, 'x'), "Unbekanntes Dateiformat!"},
      {"bytes 8 to 15 differ", otherKind, "Unbekannte Outlook Express 5-Datei!"},
  };
  for (const auto& c : cases) {
    DbxReader reader(bytesSource(c.file));
    EXPECT_FALSE(reader.open()) << c.name;
    EXPECT_EQ(reader.errorText(), c.text) << c.name;
  }
  DbxReader empty(bytesSource(good));
  EXPECT_TRUE(empty.open());
  EXPECT_EQ(empty.messageCount(), 0u);

  // A missing file fails to open with an empty errorText, unlike every malformed case above.
  ql::testing::TempDir dir;
  DbxReader missing(fileSource(dir.file("fehlt.dbx")));
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(missing.errorText(), "");
}

TEST(DbxReader, FollowsTheBlockChainInChainOrder) {
  std::string message = mail(1, 1124);
  message.resize(1124);  // blocks of 512, 512 and 100 bytes
  for (bool reversed : {false, true}) {
    DbxWriter writer;
    writer.add(message, reversed);
    ASSERT_EQ(writer.chain(0).size(), 3u);
    // Reversed, the last block lies first in the file, so only a reader that follows each block's
    // next pointer rebuilds the message.
    EXPECT_EQ(reversed, writer.chain(0)[0] > writer.chain(0)[2]);
    EXPECT_EQ(readAll(writer.finish()), std::vector<std::string>{message}) << "reversed " << reversed;
  }
}

// The walk takes a node's own entries, then its first-child chain, then the children of the
// entries in the order they were met. Nine items with two entries a node lie as
//   root [3 6], first child A [1 2] whose first child is [0]; 3's child [4 5], 6's child [7 8]
// so the walk gives 3 6 | 1 2 | 0 | 4 5 | 7 8.
TEST(DbxReader, WalksTheIndexTreeLevelByLevel) {
  // Node keys sit at first + k*count/3: over [0,9) at 3 and 6, and over [0,3) at 1 and 2, which
  // leaves [0,1) as that node's first child.
  DbxWriter writer(2);
  for (int i = 0; i < 9; ++i) writer.add(mail(i, 10));
  std::vector<std::string> expected;
  for (int i : {3, 6, 1, 2, 0, 4, 5, 7, 8}) expected.push_back(mail(i, 10));
  EXPECT_EQ(readAll(writer.finish()), expected);
}

// A folder file and, in the order of add(), the messages its index holds; deleted ones are left
// out.
struct Fixture {
  const char* name;
  std::string file;
  std::vector<std::string> messages;  // the ones in the index
};

std::vector<Fixture> fixtures() {
  std::vector<Fixture> all;
  {
    DbxWriter w;
    Fixture f{"small", {}, {mail(0, 200)}};
    w.add(f.messages[0]);
    f.file = w.finish();
    all.push_back(f);
  }
  {
    // index pages over three levels, deleted items between the others, chains stored backwards,
    // an empty message and one of exactly one block
    DbxWriter w(3);
    // Every i with i % 7 == 3 (3, 10, 17, 24, 31, 38) is stored deleted and altered, so 34 of 40
    // stay in the index, and every i with i % 4 == 1 has its chain reversed. With fanout 3 the
    // root splits the 34 items at 8, 17 and 25, and each part of seven or eight items splits
    // again.
    Fixture f{"nested", {}, {}};
    for (int i = 0; i < 40; ++i) {
      // Message 5 is empty, which the writer still stores as one zero-length block; message 6
      // fills exactly one 512-byte block; the others grow by 97 body bytes per i.
      std::string m = i == 5 ? std::string() : i == 6 ? mail(i, 2000).substr(0, 512) : mail(i, std::size_t(i) * 97);
      if (i % 7 == 3) {
        w.addDeleted(m + "geloescht");
        continue;
      }
      w.add(m, i % 4 == 1);
      f.messages.push_back(m);
    }
    f.file = w.finish();
    all.push_back(f);
  }
  {
    // beyond 16 MiB the records point at their first block indirectly
    DbxWriter w(4);
    // The three large messages and 17 MiB of filler (17 << 20 = 17825792 bytes) push every later
    // first block past 1 << 24 = 16777216, so messages 3 to 11 get records of the indirect form,
    // and message 7 also has its chain reversed.
    Fixture f{"over 16 MiB", {}, {}};
    for (int i = 0; i < 3; ++i) {
      f.messages.push_back(mail(i, 300000));
      w.add(f.messages.back());
    }
    w.pad(17u << 20);
    for (int i = 3; i < 12; ++i) {
      f.messages.push_back(mail(i, 5000 + std::size_t(i)));
      w.add(f.messages.back(), i == 7);
    }
    EXPECT_GT(w.chain(11)[0], 1u << 24);
    f.file = w.finish();
    all.push_back(f);
  }
  return all;
}

#ifdef QL_UNDBX
// The fixtures as an independent reader, Debian's undbx, reads them: the fixture writer must
// write what Outlook Express writes before our reader is held to it.
std::vector<std::string> undbxMessages(const ql::testing::TempDir& dir, const std::string& file) {
  std::string source = dir.write("Posteingang.dbx", file);
  std::string out = dir.file("undbx");
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  // The paths are single-quoted for the shell and all output is discarded; only the exit status is
  // checked, and each .eml file found below out counts as one message.
  std::string command = std::string(QL_UNDBX) + " -v 0 '" + source + "' '" + out + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> messages;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
    if (entry.is_regular_file() && entry.path().extension() == ".eml") messages.push_back(ql::testing::readFile(entry.path().string()));
  }
  return messages;
}
#endif

// Messages are compared sorted, as the index walk does not give the order of add(). The header's
// item count must equal the indexed messages only, with deleted ones excluded, and its file size
// must equal the real length. Without QL_UNDBX our reader's checks still run before the test is
// marked skipped.
TEST(DbxReader, ReadsTheFixturesAsUndbxDoes) {
  for (const Fixture& f : fixtures()) {
#ifdef QL_UNDBX
    ql::testing::TempDir dir;
    EXPECT_EQ(sorted(undbxMessages(dir, f.file)), sorted(f.messages)) << f.name << " (undbx)";
#endif
    EXPECT_EQ(sorted(readAll(f.file)), sorted(f.messages)) << f.name;
    DbxReader reader(bytesSource(f.file));
    ASSERT_TRUE(reader.open());
    EXPECT_EQ(reader.headerItemCount(), f.messages.size()) << f.name;
    EXPECT_EQ(reader.headerFileSize(), f.file.size()) << f.name;
  }
#ifndef QL_UNDBX
  GTEST_SKIP() << "undbx is not installed: the fixtures were read by our reader only";
#endif
}

TEST(DbxReader, ReadsFromFilesAndWritesMessagesOut) {
  ql::testing::TempDir dir;
  DbxWriter w;
  w.add(mail(1, 3000));
  w.add(mail(2, 10));
  DbxReader reader(fileSource(dir.write("Gesendet.dbx", w.finish())));
  ASSERT_TRUE(reader.open());
  ASSERT_EQ(reader.messageCount(), 2u);
  std::string out = dir.file("quilloimport1.txt");
  dir.write("quilloimport1.txt", std::string(10000, 'a'));  // an old file is overwritten
  ASSERT_TRUE(reader.extractToFile(0, out));
  std::string first = ql::testing::readFile(out);
  EXPECT_TRUE(first == mail(1, 3000) || first == mail(2, 10));
  // Each failure gives its own text: an empty target name, index 2 of a two-message folder, and a
  // target in a directory that does not exist.
  EXPECT_FALSE(reader.extractToFile(0, ""));
  EXPECT_EQ(reader.errorText(), "Bitte erst gültigen Zieldateinamen wählen!");
  EXPECT_FALSE(reader.extractToFile(2, out));
  EXPECT_EQ(reader.errorText(), "Ungültige Objektnummer!");
  EXPECT_FALSE(reader.extractToFile(0, dir.file("fehlt/quilloimport2.txt")));
  EXPECT_EQ(reader.errorText(), "Fehler beim Schreiben eines Datenblocks!");
}

// A damage done to a two-message folder and what it ends. With one entry a node, the root holds
// the second message (three blocks) and its first child the first one.
struct Damage {
  const char* name;
  // apply patches the finished file and gets the writer for block and record offsets; indexDamaged
  // is whether open reports index damage, and messagesInIndex is how many messages the reader
  // still lists.
  void (*apply)(std::string& file, const DbxWriter& w);
  bool indexDamaged;
  std::size_t messagesInIndex;
  const char* secondMessageText;  // nullptr: the second message reads whole
};

std::uint32_t root(const std::string& f) { return get32(f, 228); }

TEST(DbxReader, DamagedFilesEndTheDamagedPartWithAText) {
  // Offsets used below, as DbxWriter writes them: a node holds its own offset at 0, its first
  // child at 8, its entry count in byte 17, and from 24 entries of record, child and count below;
  // a block holds its own offset at 0, its length at 8 and its next block at 12; a record holds
  // its own offset at 0 and its first-block attribute from 16.
  const Damage damages[] = {
      {"first child is the root itself", [](std::string& f, const DbxWriter&) { put32(f, root(f) + 8, root(f)); }, true, 1, nullptr},
      {"entry child loops to the root",
       [](std::string& f, const DbxWriter&) {
         // The root's only entry gets the root as its child, with one item said to lie below; the
         // reader must still end its walk, list both messages and report damage.
         put32(f, root(f) + 28, root(f));
         put32(f, root(f) + 32, 1);
       },
       true, 2, nullptr},
      {"first child beyond the file", [](std::string& f, const DbxWriter&) { put32(f, root(f) + 8, 0xFFFFFF00u); }, true, 1, nullptr},
      {"root beyond the file", [](std::string& f, const DbxWriter&) { put32(f, 228, static_cast<std::uint32_t>(f.size()) - 4); }, true, 0, nullptr},
      {"node not at its own offset", [](std::string& f, const DbxWriter&) { put32(f, root(f), 4); }, true, 0, nullptr},
      {"more entries than the file holds",
       [](std::string& f, const DbxWriter&) {
         // 255 entries of 12 bytes are announced, but the file ends 100 bytes after the first
         // entry starts.
         f[root(f) + 17] = '\xFF';
         f.resize(root(f) + 24 + 100);
       },
       true, 0, nullptr},
      {"item count far beyond the file", [](std::string& f, const DbxWriter&) { put32(f, 196, 0xFFFFFFFFu); }, false, 2, nullptr},
      {"block chain loops", [](std::string& f, const DbxWriter& w) { put32(f, w.chain(1)[2] + 12, w.chain(1)[0]); }, false, 2,
       "Fehler beim Einlesen eines Datenblocks!"},
      {"block length beyond the file", [](std::string& f, const DbxWriter& w) { put32(f, w.chain(1)[1] + 8, 0xFFFFFFF0u); }, false, 2,
       "Fehler beim Einlesen eines Datenblocks!"},
      {"next block beyond the file", [](std::string& f, const DbxWriter& w) { put32(f, w.chain(1)[1] + 12, 0x7FFFFFFFu); }, false, 2,
       "Fehler beim Einlesen eines Datenblocks!"},
      {"block not at its own offset", [](std::string& f, const DbxWriter& w) { put32(f, w.chain(1)[2], 16); }, false, 2,
       "Fehler beim Einlesen eines Datenblocks!"},
      {"record without first block",
       [](std::string& f, const DbxWriter& w) { f[w.record(1) + 16] = 0x11; }, false, 2, "Kein Datenblock für Mail gefunden!"},
      {"record cut off by the end of the file",
       [](std::string& f, const DbxWriter&) {
         // The appended record's own offset is made to match, so only the attributes it announces
         // are missing, and the root's entry, the second message, then points at it.
         std::uint32_t end = static_cast<std::uint32_t>(f.size());
         f.append("\0\0\0\0\0\0\0\0\0\0\xFF\0", 12);  // 255 attributes announced, none there
         put32(f, end, end);
         put32(f, root(f) + 24, end);
       },
       false, 2, "Der Eintrag der Mail ist beschädigt!"},
      {"record not at its own offset", [](std::string& f, const DbxWriter& w) { put32(f, w.record(1), 0); }, false, 2,
       "Der Eintrag der Mail ist beschädigt!"},
  };
  const std::string first = mail(1, 100), second = mail(2, 1100);
  for (const Damage& d : damages) {
    DbxWriter w(1);
    w.add(first);
    w.add(second);
    std::string file = w.finish();
    d.apply(file, w);
    DbxReader reader(bytesSource(file));
    ASSERT_TRUE(reader.open()) << d.name;
    EXPECT_EQ(!reader.indexDamage().empty(), d.indexDamaged) << d.name;
    ASSERT_EQ(reader.messageCount(), d.messagesInIndex) << d.name;
    for (std::size_t n = 0; n < reader.messageCount(); ++n) {
      std::string m;
      bool ok = reader.extract(n, m);
      // A whole first message always passes; anything else is held to the second message's
      // expected outcome, so a damage that garbled the first message shows up as a mismatch.
      if (ok && m == first) continue;
      if (d.secondMessageText) {
        EXPECT_FALSE(ok) << d.name;
        EXPECT_EQ(reader.errorText(), d.secondMessageText) << d.name;
        EXPECT_EQ(m, "") << d.name;
      } else {
        EXPECT_TRUE(ok) << d.name << ": " << reader.errorText();
        EXPECT_EQ(m, second) << d.name;
      }
    }
  }
}

// Cut short anywhere, a folder file never gives part of a message as a whole one.
TEST(DbxReader, TruncatedFilesGiveWholeMessagesOrNone) {
  DbxWriter w(2);
  std::vector<std::string> messages;
  for (int i = 0; i < 6; ++i) {
    messages.push_back(mail(i, 700));
    w.add(messages.back(), i == 2);
  }
  std::string file = w.finish();
  std::size_t whole = 0;
  // Steps of 61 bytes divide neither the 528-byte block nor the 636-byte node, so the cuts fall at
  // shifting places inside the header, blocks, records and nodes.
  for (std::size_t size = 0; size <= file.size(); size += 61) {
    DbxReader reader(bytesSource(file.substr(0, size)));
    if (!reader.open()) continue;
    for (std::size_t n = 0; n < reader.messageCount(); ++n) {
      std::string m;
      if (!reader.extract(n, m)) {
        EXPECT_EQ(m, "");
        continue;
      }
      EXPECT_NE(std::find(messages.begin(), messages.end(), m), messages.end()) << "cut at " << size;
      ++whole;
    }
  }
  // At least one cut must still yield a whole message, so refusing everything cannot pass.
  EXPECT_GT(whole, 0u);
}

}  // namespace
}  // namespace ql::importer
