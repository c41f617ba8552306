// Text bound for one recording file, gathered and handed to the file in
// whole lines.
//
// Every record of the command file and every section of the results file is
// written through one RecordingOutput: it keeps the text until the record or
// section ends (or a large section has gathered a block of whole lines) and
// then hands it to the file in one write, so a line is never split between
// two writes and the records of two threads of a session never interleave
// inside a line. Writing never fails a call: when memory runs out the text
// gathered since the last write is dropped, and errors of the file are not
// looked at.
#ifndef KQ_RECORDING_RECORDING_OUTPUT_H
#define KQ_RECORDING_RECORDING_OUTPUT_H

#include <cstdio>
#include <string>
#include <string_view>

namespace kq::recording {

class RecordingOutput {
 public:
  // Text for `file`; a null file takes everything and writes nothing.
  explicit RecordingOutput(std::FILE *file) : file_(file) {}
  // Text for a string the caller owns (tests and in-memory captures).
  explicit RecordingOutput(std::string *capture) : capture_(capture) {}
  ~RecordingOutput() { Flush(); }
  RecordingOutput(const RecordingOutput &) = delete;
  RecordingOutput &operator=(const RecordingOutput &) = delete;

  // Appends text formatted as printf does.
  void Format(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void Append(std::string_view text);
  // Hands everything gathered to the file.
  void Flush();
  // Hands the whole lines gathered to the file; a line not yet ended stays.
  void HandOverWholeLines();

  bool writes() const { return file_ != nullptr || capture_ != nullptr; }

 private:
  std::FILE *file_ = nullptr;
  std::string *capture_ = nullptr;
  std::string pending_;
};

}  // namespace kq::recording

#endif
