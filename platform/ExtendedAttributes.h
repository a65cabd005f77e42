#pragma once
// Extended attributes of one open file given to another: user attributes, the access
// ACL (system.posix_acl_access), security labels, whatever the source carries.

namespace tessaly::platform {

// Copies every extended attribute of `fromFd` onto `toFd`. An attribute the destination
// refuses (its file system has none, or this process may not set that namespace) is
// skipped, as `cp -a` does; 0, or the errno of a failure that is not such a refusal.
int CopyExtendedAttributes(int fromFd, int toFd);

}  // namespace tessaly::platform
