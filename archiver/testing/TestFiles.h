// What the archiver's tests share about files and data: a folder's whole tree with contents,
// repeatable data to pack (noise and word text), and the archives other programs made
// (../shared/lzh-samples), which the tests that need them skip without.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarvo::lzh::testing {

// Every file and folder below `root`, as '/'-separated relative paths, with file contents
// (folders map to "<dir>"); empty when `root` cannot be read.
std::map<std::string, std::string> FolderTree(const std::string& root);

// `n` bytes from a generator seeded with `seed`, each below `alphabet`: the same bytes for the
// same arguments on every run.
std::string RandomBytes(size_t n, uint32_t seed, int alphabet = 256);
// `n` bytes of words from a small vocabulary in an order seeded with `seed`: text that packs well.
std::string WordText(size_t n, uint32_t seed = 3);

// The samples folder, or an empty string when it is absent.
std::string LzhSamplesDir();
// The message of a test that skips because the samples folder is absent; it names the path.
std::string LzhSamplesAbsent();
// Every .lzh and .exe file below the samples folder, sorted; empty when it is absent.
std::vector<std::string> LzhSampleFiles();

}  // namespace tarvo::lzh::testing
