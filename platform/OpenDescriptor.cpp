/*
 * Closes the descriptor on destruction; a negative one is skipped.
 */
#include "platform/OpenDescriptor.h"

#include <unistd.h>

namespace tessaly::platform {

OpenDescriptor::~OpenDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tessaly::platform
