#pragma once
// The bounds the HTML walk keeps while lists nest and SUB/SUP stack up: however deep the mail
// nests them, the text stays on the page and readable. Every opening is still counted, so the
// matching closings unwind exactly to where the walk started.
namespace ql::print {

inline constexpr int kListIndentStep = 500;  // twips per list level
inline constexpr int kMaxScriptLevels = 3;   // SUB/SUP levels that shrink and shift

class ListIndent {
 public:
  // Part of the text area's width that list indents may take at most.
  static constexpr int kMaxShareDivisor = 3;

  void open() { ++depth_; }
  void close() {
    if (depth_ > 0) --depth_;
  }
  int depth() const { return depth_; }
  // The left indent for a text area `textWidth` twips wide.
  int indent(int textWidth) const;

 private:
  int depth_ = 0;
};

class ScriptLevels {
 public:
  explicit ScriptLevels(double baseSize) : base_(baseSize) {}

  enum Kind { Sub, Sup };
  static constexpr double kMaxShiftSize = 10000;  // points
  void open(Kind kind);
  void close(Kind kind);  // a closing without its opening changes nothing

  // Font size and vertical offset (twips, positive downwards) of the text at the current level.
  double size() const { return size_; }
  int offset() const { return offset_; }

 private:
  struct Level {
    Kind kind;
    bool applied;
    int shift;
  };
  double base_, size_ = base_;
  int offset_ = 0;
  int applied_ = 0;
  Level stack_[64] = {};
  int depth_ = 0, overflow_ = 0;
};

}  // namespace ql::print
