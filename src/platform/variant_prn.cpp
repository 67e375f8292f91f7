/*
 * Selects the build whose jobs start without querying the printer's status.
 */
#include "platform/variant.h"

namespace variant {
bool dosDeviceBuild = true;
const char* versionText = " QUILLMARK V5.2S";
const char* programName = "quillmarks";
}  // namespace variant
