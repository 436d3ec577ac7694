#pragma once
// quillo.exe started by the Simple MAPI library with "script=<path>;": the stand-in records
// what the main program would get and removes the script and the copies as the script asks.
#include <string>

namespace ql::standin {

// The script path when `commandLine` (the raw command line) carries "script=...;", else "".
std::string scriptArgument(const std::string& commandLine);

// Records into "<folder of this program>\records\<n>\" (n = 1, 2...): "args.txt" (the command
// line after the program name), "script" (its bytes), "attach<i>" (each copy's bytes, i = 1,
// 2...), "attachments.txt" (per copy: "<i>;<short path exists>;<same file as the long
// path>;<long path exists>"), and "done" when all is written. Then honours
// "X-NMS-DelAttach: 1;" and "X-NMS-DelScript: 1;". Returns the exit code.
int recordScript(const std::string& commandLine, const std::string& scriptPath);

}  // namespace ql::standin
