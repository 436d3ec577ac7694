/*
 * Forwards each QuilloConnection method to a late-bound call on the automation object created from
 * kConnectProgId. The call's result is turned into an int or a string with toLong or toText.
 * Output parameters travel as Variant references, and their values are read back after the call
 * returns.
 */
#include "importer/wizard/connection_win.h"

#include <cstdint>

namespace ql::importer::wizard {

using ql::win::com::Variant;

// The object is created in the initialiser list, so a failed create leaves no QuilloConnection
// behind.
QuilloConnection::QuilloConnection() : object_(ql::win::com::AutomationObject::create(kConnectProgId)) {}

int QuilloConnection::connect(HWND owner, const std::string& programDir) {
  // The handle travels as the 32-bit number window handles fit in.
  const auto handle = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(owner));
  return object_.call("Connect", {Variant(handle), Variant(programDir)}).toLong();
}

bool QuilloConnection::isClientRunning() { return object_.call("IsClientRunning").toLong() != 0; }

int QuilloConnection::folderCount() { return object_.call("GetFolderCount").toLong(); }

void QuilloConnection::folder(int number, int& level, std::string& name) {
  // The by-reference arguments are typed before the call: a 32-bit zero for the level and an empty
  // string for the name.
  Variant lv(std::int32_t{0});
  Variant nm{std::string()};
  object_.call("GetFolder", {Variant(number), Variant::reference(lv), Variant::reference(nm)});
  level = lv.toLong();
  name = nm.toText();
}

int QuilloConnection::addFolder(int parent, const std::string& name, int& number) {
  Variant nr(std::int32_t{0});
  // The call's result and the new number come back separately; the number is read from nr once the
  // call has returned.
  const int result = object_.call("AddFolder", {Variant(parent), Variant(name), Variant::reference(nr)}).toLong();
  number = nr.toLong();
  return result;
}

int QuilloConnection::checkFolderName(const std::string& name) {
  return object_.call("CheckFolderName", {Variant(name)}).toLong();
}

int QuilloConnection::beginImport(int destination) { return object_.call("BeginImport", {Variant(destination)}).toLong(); }

// EndImport's return value is discarded.
void QuilloConnection::endImport() { object_.call("EndImport"); }

int QuilloConnection::importFile(const std::string& path, int direction) {
  return object_.call("ImportFile", {Variant(path), Variant(direction)}).toLong();
}

std::string QuilloConnection::errorText() { return object_.call("GetErrorText").toText(); }

}  // namespace ql::importer::wizard
