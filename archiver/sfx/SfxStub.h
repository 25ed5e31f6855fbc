// The common part of the extractor stubs: find the archive appended to the stub's own file and
// extract it, checking every CRC and refusing names that would leave the destination.
#pragma once

#include <string>

#include "archiver/Extract.h"

namespace tarvo::lzh::sfx {

// Extracts the archive inside `self_path` into `destination`. Reports each member through
// `report`. False with a reason in `*error` when there is no archive, or when any member failed,
// was refused or was skipped (an existing file kept, as `options.replace_existing` said).
bool ExtractSelf(const std::string& self_path, const std::string& destination,
                 const ExtractOptions& options, const ExtractReport& report,
                 ExtractSummary* summary, std::string* error);

// "3 files and 1 folder extracted, 1 skipped, 1 refused, 1 failed." for the end of a report.
std::string SummaryLine(const ExtractSummary& summary);

}  // namespace tarvo::lzh::sfx
