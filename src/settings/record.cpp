// The one settings record of the run. It holds the defaults until the
// settings file is read.
#include "platform/machine.h"
#include "settings/settings.h"

namespace settings {

SettingsRecord record;

namespace {
platform::StateReset resetRecord([] { record = SettingsRecord{}; });
}

}  // namespace settings
