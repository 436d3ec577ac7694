/*
 * Finds, reads and writes the appointment store, putting an unreadable file, or one with rejected
 * records, aside under its path plus .bad.
 */
#include "reminder/store_file.h"

#include "base/files.h"
#include "reminder/memora_texts.h"

namespace ql::reminder {

// userDir is joined as is, so it has to end in a backslash.
std::string storePath(const std::string& userDir) { return userDir + "Extras\\" + kStoreFileName; }

StoreLoad loadStoreFile(const std::string& path) {
  StoreLoad r;
  FileReadResult file = readWholeFile(path);
  // A missing file is no error: the result is empty, ok and writable.
  if (file.notFound) return r;
  const std::string aside = path + ".bad";
  if (!file.ok) {
    // whatever is in it stays for the user: the next save must not overwrite it
    removeFile(aside);
    // writable is true only when the rename returned no error text.
    r.writable = renameFile(path, aside).empty();
    r.ok = false;
    r.detail = path + ", " + file.errorText;
    return r;
  }
  ParsedStore parsed = parseStore(file.bytes);
  r.appointments = std::move(parsed.appointments);
  if (parsed.rejected > 0) {
    writeWholeFile(aside, file.bytes);
    r.ok = false;
    r.detail = path + ", " + memoraText(kRecordsSkipped, std::to_string(parsed.rejected));
  }
  return r;
}

std::string saveStoreBytes(const std::string& path, const std::string& bytes) {
  std::string error = writeFileReplacing(path, bytes);
  return error.empty() ? error : path + ", " + error;
}

std::string saveStoreFile(const std::string& path, const std::vector<Appointment>& appointments) {
  return saveStoreBytes(path, storeBytes(appointments));
}

}  // namespace ql::reminder
