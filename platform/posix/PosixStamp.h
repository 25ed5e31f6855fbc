// What stat() says of a file, as the platform's FileStamp. Shared by StampOf (by path) and the
// archive file's Stamp (by descriptor).
#pragma once

#include <sys/stat.h>

#include "platform/Files.h"

namespace tarvo::platform {

inline FileStamp StampFromStat(const struct stat& st) {
  FileStamp stamp;
  stamp.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
               : S_ISDIR(st.st_mode) ? FileKind::kFolder
                                     : FileKind::kOther;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.index = static_cast<uint64_t>(st.st_ino);
  stamp.size = static_cast<uint64_t>(st.st_size);
  stamp.modified_ns = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace tarvo::platform
