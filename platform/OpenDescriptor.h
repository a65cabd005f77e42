#pragma once
// One open file description shared by whoever reads through it: the lock a run holds on a
// workbook and the readers of the workbook's bytes use the same descriptor, so the file
// locked is the file read. Closed when the last holder lets go.

namespace tessaly::platform {

class OpenDescriptor {
 public:
  explicit OpenDescriptor(int fd) : fd_(fd) {}
  OpenDescriptor(const OpenDescriptor&) = delete;
  OpenDescriptor& operator=(const OpenDescriptor&) = delete;
  ~OpenDescriptor();

  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace tessaly::platform
