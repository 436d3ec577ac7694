#pragma once
// The outcome of a module's step or run, as the modules have always counted it: 1 done,
// 0 failed, 2 cancelled, 3 skipped (a prompt the user cancelled, a mail given up).
namespace ql::frame {

enum class Status : int { Failed = 0, Done = 1, Cancelled = 2, Skipped = 3 };

}  // namespace ql::frame
