// What the archive writer still takes from the reader's file layer: FileSource, which now lies in
// ByteSource.h over the platform core. Goes once the writer includes ByteSource.h itself.
#pragma once

#include "archiver/ByteSource.h"

namespace tarvo::lzh::fileaccess {

using lzh::FileSource;

}  // namespace tarvo::lzh::fileaccess
