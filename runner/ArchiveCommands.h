// The pieces of the archiver command lines the archive backup passes. Pure text work, tested on
// its own. (Whether two paths name one file is the file system's answer: platform::SameFile.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvo::runner {

// The options of the add command for a self-extracting kind (0 plain, 1 for Windows, 2 for DOS);
// nullopt for any other kind, which passes no command at all.
std::optional<std::string> AddCommandOptions(int32_t sfx_kind);
// The options of the conversion command "s"; nullopt when the kind asks for no conversion.
std::optional<std::string> ConversionOptions(int32_t sfx_kind);
inline constexpr char kConversionCommand[] = "s";

// The archive's name without extension: the base name and the number, no separator.
std::string ArchiveStem(const std::string& base, uint16_t number);
inline constexpr char kArchiveExtension[] = ".LZH";
inline constexpr char kSelfExtractorExtension[] = ".EXE";

// `path` in double quotes; nullopt when the path holds a double quote itself, which would end
// the quoted argument early and let the rest of the path be read as options.
std::optional<std::string> Quoted(const std::string& path);

}  // namespace tarvo::runner
