/*
 * Drives runPrint and runModule against a fake ModuleHost that records messages, printed
 * documents, folder changes and dialog calls instead of using a printer or windows. Job files are
 * written into temporary folders with writeJob. Each test checks which documents print, in what
 * order and under what names, which messages appear, and which files remain. runPrint sets up the
 * printer once, prints each readable .PPF job once per copy and deletes the jobs it finished.
 * runModule first changes to the program folder and releases the main window, then prints,
 * previews or edits according to the request's mode.
 */
#include "print/print_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "base/tests/temp_dir.h"
#include "print/tests/job_files.h"

namespace ql::print {
namespace {

using ql::testing::TempDir;
using testing::Job;
using testing::writeJob;

struct Printed {
  std::string name, headline, body;
};

// Every message is stored and answered with 1, and each dialog returns whatever the test put into
// the matching field.
class FakeHost : public ModuleHost {
 public:
  std::vector<std::string> messages;
  std::vector<Printed> printed;
  std::function<bool(const Printed&, std::string&)> onPrint;  // false: the printer fails
  int cancelAfter = -1;                                       // documents printed before the user cancels
  std::string chdirTo;
  bool chdirWorks = true;
  // Counts calls to releaseMainWindow.
  int released = 0;
  std::string edited, previewed;
  // The profile preview returns; left empty, the module treats the preview as cancelled.
  std::optional<PrintProfile> previewAnswer;
  std::optional<std::string> setUpFails;  // the detail when the printer cannot be set up
  std::vector<std::string> setUpFor;      // the printer of each set-up

  // Records the printer of every set-up so a test can count them, and fails with the given detail
  // when setUpFails holds one.
  bool setUpPrinter(const PrintProfile& p, PageGeometry&, std::string& detail) override {
    setUpFor.push_back(p.printer);
    if (setUpFails) detail = *setUpFails;
    return !setUpFails;
  }

  int message(const std::string& text, int) override {
    messages.push_back(text);
    return 1;
  }
  bool letMessagesThrough() override { return false; }
  // Reports cancelled once the number of printed documents reaches cancelAfter; with -1 it never
  // does.
  bool cancelled() const override { return cancelAfter >= 0 && static_cast<int>(printed.size()) >= cancelAfter; }
  bool printDocument(const PageDocument& doc, const std::string& name, std::string& errorText) override {
    Printed p{name, fieldLineText(doc.headline, 1), doc.paragraphs.size() > 1 ? doc.paragraphs[1].text : ""};
    // A failing onPrint leaves the document unrecorded and passes the failure back with the error
    // text it set.
    if (onPrint && !onPrint(p, errorText)) return false;
    printed.push_back(p);
    return true;
  }
  bool changeDirectory(const std::string& dir) override {
    chdirTo = dir;
    return chdirWorks;
  }
  void releaseMainWindow() override { ++released; }
  void editProfile(const std::string& name, const ComposeContext&) override { edited = name; }
  std::optional<PrintProfile> preview(const std::string& name, const ComposeContext&) override {
    previewed = name;
    return previewAnswer;
  }
};

// With the default pattern, the headline of this job comes out as the sender's name, " - " and the
// subject. The body defaults to "Text".
Job jobWith(const std::string& subject, const std::string& body = "Text") {
  Job j;
  j.header = "From: Anna <a@b.de>\r\nSubject: " + subject + "\r\nDate: Fri, 4 Jul 2003 10:15:00 +0200\r\n";
  j.body = body;
  return j;
}

std::vector<std::string> namesOf(const FakeHost& host) {
  std::vector<std::string> names;
  for (const auto& p : host.printed) names.push_back(p.name + ": " + p.headline);
  return names;
}

// Listing order is not fixed, so names are sorted before they are compared.
std::vector<std::string> filesIn(const TempDir& dir) {
  auto names = fileNamesIn(dir.dir());
  std::sort(names.begin(), names.end());
  return names;
}

// A Copy value of one or below prints one document with no suffix. Larger values print one
// document per copy with " (Kopie n)" appended. result.printed counts jobs, not documents.
TEST(PrintRun, EveryJobPrintedAsOneDocumentPerCopyThenDeleted) {
  struct Case {
    int copy;
    std::vector<std::string> suffixes;
  } cases[] = {{1, {""}}, {0, {""}}, {-3, {""}}, {2, {" (Kopie 1)", " (Kopie 2)"}}, {3, {" (Kopie 1)", " (Kopie 2)", " (Kopie 3)"}}};
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(writeJob(dir.file("A.PPF"), jobWith("Eins")), "");
    PrintProfile p;
    p.copy = c.copy;
    FakeHost host;
    auto result = runPrint(host, dir.dir(), p, {});
    EXPECT_EQ(result.status, frame::Status::Done);
    EXPECT_EQ(result.printed, 1);
    std::vector<std::string> want;
    for (const auto& s : c.suffixes) want.push_back("Mail 1 von 1" + s + ": Anna - Eins");
    EXPECT_EQ(namesOf(host), want) << c.copy;
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(filesIn(dir).empty()) << "job and marker deleted";
  }
}

TEST(PrintRun, ThreeJobsTwoCopiesGiveSixDocuments) {
  TempDir dir;
  // A job with a lower-case extension is picked up as well.
  for (auto name : {"A.PPF", "b.ppf", "C.PPF"}) ASSERT_EQ(writeJob(dir.file(name), jobWith(name)), "");
  dir.write("notiz.txt", "bleibt");
  PrintProfile p;
  p.copy = 2;
  FakeHost host;
  auto result = runPrint(host, dir.dir(), p, {});
  EXPECT_EQ(result.printed, 3);
  ASSERT_EQ(host.printed.size(), 6u);
  std::vector<std::string> headlines;
  // Copies of one job come one after the other and are numbered by the order the jobs printed.
  // Which job goes first is not fixed, so the headlines are compared sorted.
  for (std::size_t i = 0; i < 6; i += 2) {
    EXPECT_EQ(host.printed[i].headline, host.printed[i + 1].headline);
    headlines.push_back(host.printed[i].headline);
    std::string n = std::to_string(i / 2 + 1);
    EXPECT_EQ(host.printed[i].name, "Mail " + n + " von 3 (Kopie 1)");
    EXPECT_EQ(host.printed[i + 1].name, "Mail " + n + " von 3 (Kopie 2)");
  }
  std::sort(headlines.begin(), headlines.end());
  // Byte order puts "C" before "b", which is why the lower-case job sorts last.
  EXPECT_EQ(headlines, (std::vector<std::string>{"Anna - A.PPF", "Anna - C.PPF", "Anna - b.ppf"}));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"notiz.txt"});
}

TEST(PrintRun, BrokenJobFilesAreReportedAndLeftWhileTheOthersPrint) {
  std::string good = [] {
    TempDir d;
    writeJob(d.file("g"), jobWith("Gut"));
    return ql::testing::readFile(d.file("g"));
  }();
  // Two altered copies of a valid job: one the reader must reject with the version detail, and one
  // whose recorded sizes no longer fit the file.
  std::string wrongVersion = good;
  wrongVersion[168] = 100;
  std::string wrongSizes = good;
  wrongSizes[126] = static_cast<char>(wrongSizes[126] + 50);  // info block longer than the file
  struct Case {
    const char* name;
    std::string bytes;
    const char* detail;
  } cases[] = {
      {"short", "kurz", nullptr},
      {"empty", "", nullptr},
      {"wrong version", wrongVersion, "Falsche Dateiversion."},
      {"wrong sizes", wrongSizes, nullptr},
  };
  // Each broken file sits between two good jobs. The run must report it once, print the other two,
  // still end Done, and leave the broken file unchanged byte for byte.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
    std::string broken = dir.write("2.PPF", c.bytes);
    ASSERT_EQ(writeJob(dir.file("3.PPF"), jobWith("Drei")), "");
    FakeHost host;
    auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
    EXPECT_EQ(result.status, frame::Status::Done) << c.name;
    EXPECT_EQ(result.printed, 2) << c.name;
    EXPECT_EQ(result.broken, std::vector<std::string>{broken}) << c.name;
    EXPECT_EQ(host.printed.size(), 2u) << c.name;
    ASSERT_EQ(host.messages.size(), 1u) << c.name;
    const std::string& m = host.messages[0];
    // The report begins with the fixed transfer-error line, a CRLF, an opening parenthesis, and
    // the broken file's path followed by ", ".
    EXPECT_EQ(m.rfind("Fehler beim \xdc" "bertragen der Mail.\r\n(" + broken + ", ", 0), 0u) << m;
    if (c.detail) {
      EXPECT_NE(m.find(c.detail), std::string::npos) << m;
    }
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"2.PPF"}) << c.name;
    EXPECT_EQ(ql::testing::readFile(broken), c.bytes) << c.name;
  }
}

// The first printed document writes a third job, and it still prints in this run. Its name counts
// it as 1 of 1, apart from the first two.
TEST(PrintRun, JobsAddedDuringTheRunPrintInTheSameRun) {
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  ASSERT_EQ(writeJob(dir.file("2.PPF"), jobWith("Zwei")), "");
  FakeHost host;
  bool added = false;
  host.onPrint = [&](const Printed&, std::string&) {
    if (!added) added = writeJob(dir.file("9.PPF"), jobWith("Neu")).empty();
    return true;
  };
  auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
  EXPECT_EQ(result.printed, 3);
  ASSERT_EQ(host.printed.size(), 3u);
  EXPECT_EQ(host.printed[2].name, "Mail 1 von 1");
  EXPECT_EQ(host.printed[2].headline, "Anna - Neu");
  EXPECT_TRUE(filesIn(dir).empty());
}

// Each print deletes the other job, so the second job is missing when its turn comes. It is
// skipped without a message, and only one job counts as printed.
TEST(PrintRun, AJobThatVanishesIsPassedOver) {
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  ASSERT_EQ(writeJob(dir.file("2.PPF"), jobWith("Zwei")), "");
  FakeHost host;
  host.onPrint = [&](const Printed& p, std::string&) {
    // the main program takes back whichever job is not being printed
    removeFile(dir.file(p.headline == "Anna - Eins" ? "2.PPF" : "1.PPF"));
    return true;
  };
  auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
  EXPECT_EQ(result.status, frame::Status::Done);
  EXPECT_EQ(result.printed, 1);
  EXPECT_EQ(host.printed.size(), 1u);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(filesIn(dir).empty());
}

// The first printer failure ends the run. One message shows the printer's text after a fixed first
// line, and no job file is deleted.
TEST(PrintRun, PrinterErrorsStopTheRunAndAreShownOnce) {
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  ASSERT_EQ(writeJob(dir.file("2.PPF"), jobWith("Zwei")), "");
  FakeHost host;
  host.onPrint = [](const Printed&, std::string& error) {
    error = "Drucker nicht gefunden";
    return false;
  };
  auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
  EXPECT_EQ(result.status, frame::Status::Failed);
  EXPECT_EQ(host.messages, std::vector<std::string>{"Fehler beim Drucken.\r\nDrucker nicht gefunden"});
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"1.PPF", "2.PPF"})) << "nothing deleted, marker gone";
}

// setUpPrinter is called exactly once, with the profile's printer and before any job, whether it
// then succeeds or fails. A failure's detail is shown in parentheses after a fixed line, and
// nothing prints.
TEST(PrintRun, PrinterSetUpOnceBeforeTheJobsAndItsFailureStopsTheRun) {
  struct Case {
    std::optional<std::string> fails;
    std::vector<std::string> messages;
    std::size_t printed;
  };
  const Case cases[] = {
      {std::nullopt, {}, 2},
      {"Kein Drucker verf\xfcgbar.", {"Fehler beim Einrichten des Druckers.\r\n(Kein Drucker verf\xfcgbar.)"}, 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    for (const char* n : {"a.PPF", "b.PPF"}) ASSERT_EQ(writeJob(dir.file(n), jobWith(n)), "");
    FakeHost host;
    host.setUpFails = c.fails;
    PrintProfile profile;
    profile.printer = "Laser";
    auto result = runPrint(host, dir.dir(), profile, ComposeContext{});
    EXPECT_EQ(host.setUpFor, std::vector<std::string>{"Laser"});
    EXPECT_EQ(host.messages, c.messages);
    EXPECT_EQ(host.printed.size(), c.printed);
    EXPECT_EQ(result.status, c.fails ? frame::Status::Failed : frame::Status::Done);
    // The marker file is removed on success and on failure alike.
    EXPECT_FALSE(fileExists(dir.file(kMarkerFile)));
  }
}

// Cancel turns true after the first copy of the first job, so its second copy never prints. That
// job is not counted as printed, and both job files remain.
TEST(PrintRun, CancelStopsAfterTheCurrentCopy) {
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  ASSERT_EQ(writeJob(dir.file("2.PPF"), jobWith("Zwei")), "");
  PrintProfile p;
  p.copy = 2;
  FakeHost host;
  host.cancelAfter = 1;
  auto result = runPrint(host, dir.dir(), p, {});
  EXPECT_EQ(result.status, frame::Status::Cancelled);
  EXPECT_EQ(host.printed.size(), 1u);
  EXPECT_EQ(result.printed, 0);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(filesIn(dir), (std::vector<std::string>{"1.PPF", "2.PPF"}));
}

// A SUCCESS.FLG already in the folder makes the run fail with one message. It deletes the jobs and
// that file unprinted but keeps the profile file.
TEST(PrintRun, LeftoverMarkerDiscardsTheJobs) {
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  dir.write("SUCCESS.FLG", "");
  dir.write("Brief.PRF", "Copy=2\r\n");
  FakeHost host;
  auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
  EXPECT_EQ(result.status, frame::Status::Failed);
  EXPECT_TRUE(host.printed.empty());
  EXPECT_EQ(host.messages, std::vector<std::string>{"Fehlerhafte Druckdateien. Starten Sie den Ausdruck erneut."});
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"Brief.PRF"});
}

// An empty folder is not a failure: the run ends Done after one message naming the folder.
TEST(PrintRun, NoJobsIsSaid) {
  TempDir dir;
  FakeHost host;
  auto result = runPrint(host, dir.dir(), PrintProfile{}, {});
  EXPECT_EQ(result.status, frame::Status::Done);
  EXPECT_EQ(host.messages, std::vector<std::string>{dir.dir() + "\r\nKeine Mails zum Drucken gefunden."});
  EXPECT_TRUE(filesIn(dir).empty());
}

// Runs runModule in each mode against one settings file and one print folder, reusing the request.
// A new job is written wherever an earlier block deleted its job.
TEST(PrintRun, ModuleStepsByMode) {
  TempDir prog;
  TempDir dir;
  std::string settings = prog.write("user.ini", "[Main]\r\nHeaderShortFields=Subject:\r\n");
  PrintRequest request;
  request.progDir = prog.dir();
  request.profileName = "brief";
  // Pairs the print folder with the settings file path.
  ModulePlaces places{dir.dir(), settings};

  // printing at once with the named profile, its Copy only
  dir.write("BRIEF.PRF", "Copy=3\r\n");
  // The request names "brief" while the file is "BRIEF.PRF". The lookup ignores case, and the
  // profile's Copy of 3 applies.
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins", "K\xf6rper")), "");
  {
    FakeHost host;
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Done);
    // The host is moved into the program folder and the main window released once before printing.
    EXPECT_EQ(host.chdirTo, prog.path().string());
    EXPECT_EQ(host.released, 1);
    ASSERT_EQ(host.printed.size(), 3u);
    EXPECT_EQ(host.printed[2].name, "Mail 1 von 1 (Kopie 3)");
    // The job body reaches the document unchanged as its second paragraph.
    EXPECT_EQ(host.printed[0].body, "K\xf6rper");
  }
  // the working directory cannot be changed: nothing else happens
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  {
    FakeHost host;
    host.chdirWorks = false;
    // When the folder change fails, the module stops there: the main window is not released and
    // nothing prints.
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Failed);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fehler beim Wechsel ins Programmverzeichnis.\r\n" + prog.path().string()});
    EXPECT_EQ(host.released, 0);
    EXPECT_TRUE(host.printed.empty());
  }
  // preview cancelled: the jobs are deleted unprinted
  request.mode = PrintMode::Preview;
  {
    FakeHost host;
    // With no answer from the preview, the module ends Cancelled and deletes the jobs without
    // printing; the profile file stays.
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Cancelled);
    // The preview gets the name in its listed form, "Brief", not the request's spelling.
    EXPECT_EQ(host.previewed, "Brief");
    EXPECT_TRUE(host.printed.empty());
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"BRIEF.PRF"});
  }
  // preview with an empty folder
  {
    FakeHost host;
    // With no jobs the preview is never opened. The empty-folder text is wrapped in parentheses
    // under a preparation-error line, and the module fails.
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Failed);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Fehler beim Vorbereiten zum Drucken.\r\n(" + dir.dir() +
                                                      "\r\nKeine Mails zum Drucken gefunden.)"});
    EXPECT_EQ(host.previewed, "");
  }
  // preview confirmed: printed with the settings shown, not the saved ones
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  {
    FakeHost host;
    PrintProfile shown;
    shown.copy = 1;
    shown.headlineCaption = "Vorschau <$Subject>";
    // The profile the preview returns is the one used for printing. Its headline pattern, with
    // <$Subject> replaced by the subject, is what appears.
    host.previewAnswer = shown;
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Done);
    ASSERT_EQ(host.printed.size(), 1u);
    EXPECT_EQ(host.printed[0].headline, "Vorschau Eins");
    EXPECT_EQ(host.released, 1);
  }
  // editing: the profile named in another case is the one opened
  request.mode = PrintMode::EditProfile;
  // In edit mode the profile is opened under its listed name, nothing prints, and the module
  // reports Done.
  request.profileName = "BRIEF";
  {
    FakeHost host;
    EXPECT_EQ(runModule(host, request, places, {}), frame::Status::Done);
    EXPECT_EQ(host.edited, "Brief");
    EXPECT_TRUE(host.printed.empty());
  }
}

// A link that points to itself makes a profile file that is listed but cannot be read. The module
// fails with one message and prints nothing, yet the main window was already released.
TEST(PrintRun, UnreadableProfileIsReportedAndNothingPrints) {
#ifdef _WIN32
  GTEST_SKIP() << "a file that is listed and cannot be read is made here with a symbolic link loop";
#endif
  TempDir prog;
  TempDir dir;
  std::filesystem::create_symlink("Kaputt.PRF", dir.path() / "Kaputt.PRF");
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  PrintRequest request;
  request.progDir = prog.dir();
  request.profileName = "kaputt";
  FakeHost host;
  EXPECT_EQ(runModule(host, request, {dir.dir(), prog.file("fehlt.ini")}, {}), frame::Status::Failed);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_EQ(host.messages[0].rfind("Fehler beim Einlesen des Profils.\r\n(" + dir.file("Kaputt.PRF") + ", ", 0), 0u);
  EXPECT_TRUE(host.printed.empty());
  EXPECT_EQ(host.released, 1);
}

TEST(PrintRun, BrokenJobsSurviveTheEndOfTheModule) {
  TempDir prog;
  TempDir dir;
  ASSERT_EQ(writeJob(dir.file("1.PPF"), jobWith("Eins")), "");
  dir.write("2.PPF", "kaputt");
  PrintRequest request;
  request.progDir = prog.dir();
  FakeHost host;
  // A missing settings file does not stop the module. The good job is printed and deleted, while
  // the broken one stays after the module ends.
  EXPECT_EQ(runModule(host, request, {dir.dir(), prog.file("fehlt.ini")}, {}), frame::Status::Done);
  EXPECT_EQ(host.printed.size(), 1u);
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"2.PPF"});
}

// The suffix is added only when the last argument, the number of copies, is above one.
TEST(PrintRun, DocumentNames) {
  EXPECT_EQ(documentName(2, 5, 1, 1), "Mail 2 von 5");
  EXPECT_EQ(documentName(2, 5, 2, 3), "Mail 2 von 5 (Kopie 2)");
}

}  // namespace
}  // namespace ql::print
