#include "attach/exchange_file.h"

#include <gtest/gtest.h>

#include <map>

namespace ql::attach {
namespace {

using namespace std::string_literals;

// Files that "exist" in these tests, with their sizes and short paths.
struct FakeDisk {
  std::map<std::string, std::pair<std::uint64_t, std::string>> files;
  FileFacts facts(const std::string& p) const {
    auto it = files.find(p);
    return it == files.end() ? FileFacts{} : FileFacts{true, it->second.first};
  }
  std::string shortPath(const std::string& p) const {
    auto it = files.find(p);
    return it == files.end() ? std::string() : it->second.second;
  }
};

const FakeDisk kDisk{{
    {"C:\\Daten\\Bericht 2024.docx", {1234, "C:\\Daten\\BERICH~1.DOC"}},
    {"C:\\Daten\\bild.png", {77, "C:\\Daten\\bild.png"}},
    {"C:\\Anlagen\\a1.tmp", {5, "C:\\Anlagen\\a1.tmp"}},
}};

TEST(ExchangeFile, ParsesTheThreeFields) {
  struct Case {
    std::string bytes;
    bool ok;
    std::string progDir, userDir, info;
  } cases[] = {
      {"C:\\Quillo\0C:\\Quillo\\User\0Subject=x\r\n"s, true, "C:\\Quillo\\", "C:\\Quillo\\User\\", "Subject=x\r\n"},
      {"C:\\Quillo\\\0U\\\0"s, true, "C:\\Quillo\\", "U\\", ""},
      {"P\0U\0Info\r\n\0"s, true, "P\\", "U\\", "Info\r\n"},
      {"P\0U"s, false, "", "", ""},      // the info text's NUL is missing: cut off
      {"no separators"s, false, "", "", ""},
      {""s, false, "", "", ""},
      {"\0U\0Info"s, false, "", "", ""},  // no ProgDir
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    auto in = parseExchangeFile(c.bytes);
    ASSERT_EQ(in.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(in->progDir, c.progDir);
    EXPECT_EQ(in->userDir, c.userDir);
    EXPECT_EQ(in->info, c.info);
  }
}

struct Row {
  std::string path, remark;
  std::uint64_t size;
  bool exists;
  std::string requested, contentId;
  bool embedded;
};

TEST(ExchangeFile, InfoTextsGiveTheseRows) {
  struct Case {
    const char* name;
    std::string info;
    std::vector<Row> rows;
    std::optional<std::string> zip;
  } cases[] = {
      {"Attach32 lines win over Attach lines",
       "Attach=A1~1.TMP\tx\tC:\\Anlagen\\a1.tmp\t\r\nAttachEx=,A1~1.TMP,C:\\Anlagen\\a1.tmp,\r\n"
       "Attach32=C:\\Anlagen\\a1.tmp\tfoto.jpg\tUrlaub\t0\tcid123@x\r\n"
       "Attach32=C:\\Daten\\bild.png\t\t\t1\t\r\n",
       {{"C:\\Anlagen\\a1.tmp", "Urlaub", 5, true, "foto.jpg", "cid123@x", false},
        {"C:\\Daten\\bild.png", "", 77, true, "", "", true}},
       std::nullopt},
      {"Attach lines: full path from the short one when empty, requested name equal to the path dropped",
       "Subject=Hallo\r\nAttach=C:\\Daten\\bild.png\t\t\r\n"
       "Attach=C:\\Daten\\BERICH~1.DOC\tJahresbericht\tC:\\Daten\\Bericht 2024.docx\tc:\\daten\\BERICHT 2024.DOCX\r\n"
       "Attach=X\t\tC:\\weg.txt\tNeu.txt\r\n",
       {{"C:\\Daten\\bild.png", "", 77, true, "", "", false},
        {"C:\\Daten\\Bericht 2024.docx", "Jahresbericht", 1234, true, "", "", false},
        {"C:\\weg.txt", "", 0, false, "Neu.txt", "", false}},
       std::nullopt},
      {"values trimmed, empty values and other keys skipped, keys case-sensitive",
       "Attach=  \r\nAttach= C:\\Daten\\bild.png \t Bild \r\nattach=C:\\x\r\nAttachEx=a,b,c,\r\nAttach\r\n",
       {{"C:\\Daten\\bild.png", "Bild", 77, true, "", "", false}},
       std::nullopt},
      {"the same file twice in other letter case: one entry",
       "Attach=C:\\Daten\\bild.png\teins\r\nAttach=c:\\DATEN\\BILD.PNG\tzwei\r\n",
       {{"C:\\Daten\\bild.png", "eins", 77, true, "", "", false}},
       std::nullopt},
      {"ZipFile gives the archive name, its first field",
       "ZipFile=ARCHIV.ZIP\tweiteres\r\nAttach=C:\\Daten\\bild.png\r\n",
       {{"C:\\Daten\\bild.png", "", 77, true, "", "", false}},
       "ARCHIV.ZIP"},
      {"bare LF line ends", "Attach=C:\\Daten\\bild.png\tB\nZipFile=z\n",
       {{"C:\\Daten\\bild.png", "B", 77, true, "", "", false}},
       "z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = attachmentsOfInfo(c.info, [](const std::string& p) { return kDisk.facts(p); });
    EXPECT_EQ(got.zipName, c.zip);
    ASSERT_EQ(got.list.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const auto& e = got.list.entries()[i];
      const auto& r = c.rows[i];
      EXPECT_EQ(e.path, r.path);
      EXPECT_EQ(e.remark, r.remark);
      EXPECT_EQ(e.size, r.size);
      EXPECT_EQ(e.exists, r.exists);
      EXPECT_EQ(e.requestedName, r.requested);
      EXPECT_EQ(e.contentId, r.contentId);
      EXPECT_EQ(e.embeddedMail, r.embedded);
    }
  }
}

TEST(ExchangeFile, ReadsAtMostAHundredEntries) {
  std::string info;
  for (int i = 0; i < 130; ++i) info += "Attach=C:\\f" + std::to_string(i) + ".txt\r\n";
  auto got = attachmentsOfInfo(info, [](const std::string&) { return FileFacts{}; });
  ASSERT_EQ(got.list.size(), kMaxAttachments);
  EXPECT_EQ(got.list.entries().back().path, "C:\\f99.txt");
}

Attachment entry(std::string path, std::string remark = {}) {
  Attachment a;
  a.path = std::move(path);
  a.remark = std::move(remark);
  return a;
}

TEST(ExchangeFile, OkWritesTheInfoText) {
  Attachment requested = entry("C:\\Daten\\bild.png", "Bild");
  requested.requestedName = "Foto.png";
  Attachment inline1 = entry("C:\\Anlagen\\a1.tmp", "Urlaub");
  inline1.requestedName = "foto.jpg";
  inline1.contentId = "cid123@x";
  Attachment mail = entry("C:\\Daten\\bild.png");
  mail.embeddedMail = true;
  const std::string info =
      "Subject=Hallo\r\n\r\nAttach=x\r\nAttachEx=,x,x,\r\nAttach32=x\t\t\t0\t\r\nDelAttachFile=C:\\alt.tmp\r\n"
      "ZipFile=ALT\r\nPriority=3\r\nattach=klein\r\n";
  struct Case {
    const char* name;
    std::vector<Attachment> list;
    std::optional<std::string> zip;
    std::string expected;
  } cases[] = {
      {"no entries, no zip line even when packing was asked", {}, "ARCHIV",
       "Subject=Hallo\r\nPriority=3\r\nattach=klein\r\n"},
      {"three fields; a vanished file has an empty short path",
       {entry("C:\\Daten\\Bericht 2024.docx", "Jahresbericht"), entry("C:\\weg.txt")},
       std::nullopt,
       "Subject=Hallo\r\nPriority=3\r\nattach=klein\r\n"
       "Attach=C:\\Daten\\BERICH~1.DOC\tJahresbericht\tC:\\Daten\\Bericht 2024.docx\r\n"
       "Attach=\t\tC:\\weg.txt\r\n"},
      {"a requested name is kept as the fourth field", {requested}, "ARCHIV",
       "Subject=Hallo\r\nPriority=3\r\nattach=klein\r\n"
       "Attach=C:\\Daten\\bild.png\tBild\tC:\\Daten\\bild.png\tFoto.png\r\nZipFile=archiv.zip\r\n"},
      {"a content ID: every entry as the three lines of a stored mail",
       {inline1, entry("C:\\weg.txt", "x")},
       std::nullopt,
       "Subject=Hallo\r\nPriority=3\r\nattach=klein\r\n"
       "Attach=C:\\Anlagen\\a1.tmp\tUrlaub\tC:\\Anlagen\\a1.tmp\tfoto.jpg\r\n"
       "AttachEx=foto.jpg,C:\\Anlagen\\a1.tmp,C:\\Anlagen\\a1.tmp,\r\n"
       "Attach32=C:\\Anlagen\\a1.tmp\tfoto.jpg\tUrlaub\t0\tcid123@x\r\n"
       "Attach=\tx\tC:\\weg.txt\t\r\nAttachEx=,,C:\\weg.txt,\r\nAttach32=C:\\weg.txt\t\tx\t0\t\r\n"},
      {"the embedded-mail flag too", {mail}, "a b",
       "Subject=Hallo\r\nPriority=3\r\nattach=klein\r\n"
       "Attach=C:\\Daten\\bild.png\t\tC:\\Daten\\bild.png\t\r\nAttachEx=,C:\\Daten\\bild.png,C:\\Daten\\bild.png,\r\n"
       "Attach32=C:\\Daten\\bild.png\t\t\t1\t\r\nZipFile=unzipme.zip\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file =
        exchangeFileOnOk(info, c.list, [](const std::string& p) { return kDisk.shortPath(p); }, c.zip);
    EXPECT_EQ(file, std::to_string(c.list.size()) + '\0' + c.expected + '\0');
  }
}

TEST(ExchangeFile, WhatOkWritesReadsBackTheSame) {
  Attachment a = entry("C:\\Anlagen\\a1.tmp", "Urlaub");
  a.requestedName = "foto.jpg";
  a.contentId = "cid123@x";
  Attachment b = entry("C:\\Daten\\Bericht 2024.docx", "Jahresbericht");
  b.embeddedMail = true;
  Attachment c = entry("C:\\Daten\\bild.png");
  c.requestedName = "Bild.png";
  const std::vector<std::vector<Attachment>> lists = {{a, b, c}, {c}, {b}, {entry("C:\\weg.txt", "fehlt")}};
  for (const auto& list : lists) {
    const std::string info =
        infoTextOnOk("Subject=x\r\n", list, [](const std::string& p) { return kDisk.shortPath(p); }, "arch");
    SCOPED_TRACE(info);
    auto back = attachmentsOfInfo(info, [](const std::string& p) { return kDisk.facts(p); });
    ASSERT_EQ(back.list.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(back.list.entries()[i].path, list[i].path);
      EXPECT_EQ(back.list.entries()[i].remark, list[i].remark);
      EXPECT_EQ(back.list.entries()[i].requestedName, list[i].requestedName);
      EXPECT_EQ(back.list.entries()[i].contentId, list[i].contentId);
      EXPECT_EQ(back.list.entries()[i].embeddedMail, list[i].embeddedMail);
    }
    EXPECT_EQ(back.zipName, "arch.zip");
  }
}

TEST(ArchiveName, ShortNameRule) {
  struct Case {
    std::string typed, written;
  } cases[] = {
      {"ANLAGE", "anlage.zip"},          // six capitals, no extension
      {"Bilder.ZIP", "bilder.zip"},
      {"ACHTZEIC.ZIP", "achtzeic.zip"},  // 8 + 3
      {"NEUNZEICH.ZIP", "unzipme.zip"},  // base longer than 8
      {"NEUNZEICH", "unzipme.zip"},
      {"mit blank", "unzipme.zip"},
      {"a.zipx", "unzipme.zip"},         // extension longer than 3
      {"a.b.c", "unzipme.zip"},
      {"", "unzipme.zip"},
      {".zip", "unzipme.zip"},
      {"_^$~!#%&", "_^$~!#%&.zip"},
      {"-{}()@'`", "-{}()@'`.zip"},
      {"a+b", "unzipme.zip"},
      {"\xc4rger", "unzipme.zip"},       // umlaut
      {"x.7z", "x.7z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(archiveNameToWrite(c.typed), c.written);
  }
}

}  // namespace
}  // namespace ql::attach
