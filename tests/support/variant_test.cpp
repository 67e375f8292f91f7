// The build variant as the tests see it: the parallel-port build unless a
// test switches it.
#include "platform/variant.h"

namespace variant {
bool dosDeviceBuild = false;
const char* versionText = " QUILLMARK V5.2 ";
const char* programName = "quillmark";
}  // namespace variant
