#include "transport/pop_reply_reader.h"

#include <algorithm>
#include <cstring>

#include "transport/pop_errors.h"

namespace ql::transport {

PopReplyReader::PopReplyReader(ByteStream& stream, const CancelFlag& cancel, const PopLimits& limits)
    : stream_(stream), cancel_(cancel), limits_(limits) {}

PopFailure streamFailure(const StreamResult& r, bool isRead) {
  int number = kPopErrConnectionClosed;  // Closed, or an Ok read of nothing
  switch (r.status) {
    case StreamStatus::TimedOut: number = kPopErrTimeout; break;
    case StreamStatus::Cancelled: number = kPopErrCancelled; break;
    case StreamStatus::Failed:
      number = r.errorNumber != 0 ? r.errorNumber : kPopErrNetwork;
      if (!r.errorText.empty()) return {number, r.errorText, false};
      break;
    default: break;
  }
  return {number, popErrorDescription(number), isRead && number == kPopErrCancelled};
}

bool PopReplyReader::fill(PopFailure& failure) {
  StreamResult r = stream_.read(std::span<char>(buf_.data(), buf_.size()), cancel_);
  if (r.status == StreamStatus::Ok && r.bytes > 0) {
    pos_ = 0;
    end_ = std::min(r.bytes, buf_.size());
    return true;
  }
  failure = streamFailure(r, true);
  return false;
}

bool PopReplyReader::readStatusLine(std::string& line, PopFailure& failure) {
  while (true) {
    if (pos_ == end_ && !fill(failure)) return false;
    const char* start = buf_.data() + pos_;
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', end_ - pos_));
    const std::size_t take = lf ? static_cast<std::size_t>(lf - start) : end_ - pos_;
    const std::size_t keep = std::min(take, limits_.maxReplyLine - std::min(line_.size(), limits_.maxReplyLine));
    line_.append(start, keep);
    skipped_ += take - keep;
    pos_ += take;
    if (skipped_ > limits_.maxSkippedReply) {
      line_.clear();
      skipped_ = 0;
      failure = {kPopErrLineTooLong, popErrorDescription(kPopErrLineTooLong), false};
      return false;
    }
    if (lf) {
      ++pos_;
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      line = std::move(line_);
      line_.clear();
      if (skipped_ > 0) {
        skipped_ = 0;
        failure = {kPopErrLineTooLong, popErrorDescription(kPopErrLineTooLong), true};
        return false;
      }
      return true;
    }
  }
}

void PopReplyReader::beginData(LineMode mode, std::size_t lineLimit) {
  inData_ = true;
  mode_ = mode;
  lineLimit_ = lineLimit;
  state_ = DataState::LineStart;
  lineLength_ = 0;
  pendingCount_ = pendingPos_ = 0;
}

void PopReplyReader::endLine(bool hadCr) {
  const bool crlf = mode_ == LineMode::CrLf || (mode_ == LineMode::AsReceived && hadCr);
  if (crlf) pendingOut_[pendingCount_++] = '\r';
  pendingOut_[pendingCount_++] = '\n';
  lineLength_ = 0;
  state_ = DataState::LineStart;
}

bool PopReplyReader::readData(char* out, std::size_t capacity, std::size_t& produced, PopFailure& failure) {
  produced = 0;
  if (!inData_) return true;
  auto emit = [&](char c) { pendingOut_[pendingCount_++] = c; };
  auto tooLong = [&] {
    failure = {kPopErrLineTooLong, popErrorDescription(kPopErrLineTooLong), false};
    return false;
  };

  while (produced < capacity) {
    if (pendingPos_ < pendingCount_) {
      out[produced++] = pendingOut_[pendingPos_++];
      continue;
    }
    pendingPos_ = pendingCount_ = 0;
    if (state_ == DataState::Done) break;
    if (pos_ == end_) {
      if (produced > 0) break;
      if (!fill(failure)) return false;
    }

    if (state_ == DataState::Mid) {  // the bulk of a mail: copy up to the next CR or LF at once
      std::size_t n = 0;
      const std::size_t room = std::min(capacity - produced, end_ - pos_);
      while (n < room && buf_[pos_ + n] != '\r' && buf_[pos_ + n] != '\n') ++n;
      if (n > 0) {
        lineLength_ += n;
        if (lineLimit_ > 0 && lineLength_ > lineLimit_) return tooLong();
        std::memcpy(out + produced, buf_.data() + pos_, n);
        produced += n;
        pos_ += n;
        continue;
      }
    }

    const char c = buf_[pos_];
    bool consumed = true;
    switch (state_) {
      case DataState::LineStart:
        if (c == '.')
          state_ = DataState::Dot;  // a leading dot is never content: stuffed, or the end
        else {
          state_ = DataState::Mid;
          consumed = false;
        }
        break;
      case DataState::Dot:
        if (c == '\r')
          state_ = DataState::DotCr;
        else if (c == '\n')
          state_ = DataState::Done;
        else {
          state_ = DataState::Mid;
          consumed = false;
        }
        break;
      case DataState::DotCr:
        if (c == '\n')
          state_ = DataState::Done;
        else {
          emit('\r');
          ++lineLength_;
          state_ = DataState::Mid;
          consumed = false;
        }
        break;
      case DataState::Mid:
        if (c == '\r')
          state_ = DataState::Cr;
        else if (c == '\n')
          endLine(false);
        break;
      case DataState::Cr:
        if (c == '\n')
          endLine(true);
        else {  // a lone CR stays in the line
          emit('\r');
          if (++lineLength_ > lineLimit_ && lineLimit_ > 0) return tooLong();
          if (c != '\r') {
            state_ = DataState::Mid;
            consumed = false;
          }
        }
        break;
      case DataState::Done: break;
    }
    if (consumed) ++pos_;
  }
  if (state_ == DataState::Done && produced == 0 && pendingPos_ >= pendingCount_) inData_ = false;
  return true;
}

}  // namespace ql::transport
