// What differs between the two builds of the interactive program. Each
// program links one definition (variant_lpt.cpp or variant_prn.cpp); the
// tests link their own, which they may change.
#pragma once

namespace variant {
// true in the build that prints through the DOS printer device (quillmarks):
// no printer-status checks, no trouble prompts, no CR ahead of line numbers.
extern bool dosDeviceBuild;
// " QUILLMARK V5.2 " or " QUILLMARK V5.2S" on the path line.
extern const char* versionText;
// Program name for --help and messages.
extern const char* programName;
}  // namespace variant
