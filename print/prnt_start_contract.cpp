#include "print/prnt_start_contract.h"

#include "base/text.h"

namespace ql::print {

namespace {

// Fields trimmed of blanks, and of the line breaks an editor leaves at the end of a parameter file.
std::vector<std::string> trimmedFields(std::string_view text) {
  auto fields = split(text, ';');
  for (auto& f : fields) {
    std::size_t first = f.find_first_not_of(" \r\n");
    std::size_t last = f.find_last_not_of(" \r\n");
    f = first == std::string::npos ? std::string() : f.substr(first, last - first + 1);
  }
  return fields;
}

std::uint64_t windowOf(const std::string& field) {
  long long v = leadingInt(field);
  return v > 0 ? static_cast<std::uint64_t>(v) : 0;
}

}  // namespace

bool isPrintCommand(std::string_view args) {
  auto fields = trimmedFields(args);
  return !fields.empty() && fields[0] == kCommandPrefix;
}

std::string parameterString(std::string_view args, const FileReader& read) {
  auto fields = trimmedFields(args);
  if (fields.size() < 4) return std::string(args);
  auto file = read(fields[3]);
  if (!file.ok) return std::string(args);
  return fields[1] + ";" + fields[2] + ";" + file.bytes;
}

PrintMode modeOf(std::string_view params) {
  if (params.find(kEditMarker) != std::string_view::npos) return PrintMode::EditProfile;
  if (params.find(kPreviewMarker) != std::string_view::npos) return PrintMode::Preview;
  return PrintMode::Print;
}

PrintRequest parseParameterString(std::string_view params) {
  auto fields = trimmedFields(params);
  fields.resize(std::max<std::size_t>(fields.size(), 6));
  PrintRequest r;
  r.disableWindow = windowOf(fields[0]);
  r.ownerWindow = windowOf(fields[1]);
  r.progDir = fields[2];
  r.userDir = fields[3];
  r.settingsFile = fields[4];
  r.profileName = fields[5];
  // A parameter file without a profile field carries the mode marker in its place.
  if (r.profileName == "\\E" || r.profileName == "\\EP") r.profileName.clear();
  r.mode = modeOf(params);
  return r;
}

std::string printArguments(std::uint64_t disableWindow, std::uint64_t ownerWindow, std::string_view paramFile) {
  return std::string(kCommandPrefix) + ";" + std::to_string(disableWindow) + ";" + std::to_string(ownerWindow) + ";" +
         std::string(paramFile);
}

std::string parameterFileText(const PrintRequest& request) {
  std::string text = request.progDir + ";" + request.userDir + ";" + request.settingsFile + ";" + request.profileName;
  if (request.mode == PrintMode::EditProfile) text += ";" + std::string(kEditMarker);
  if (request.mode == PrintMode::Preview) text += ";" + std::string(kPreviewMarker);
  return text;
}

std::string printDirOf(const std::string& userDir) { return userDir + "PRINT\\"; }
std::string tempDirOf(const std::string& progDir) { return progDir + "TEMP\\"; }

}  // namespace ql::print
