// The one settings record of the run. It holds the defaults until the
// settings file is read.
#include "platform/machine.h"
#include "settings/settings.h"

namespace settings {

SettingsRecord record;

namespace {
platform::StateReset resetRecord([] { record = SettingsRecord{}; });
}

// A colour and a monochrome display each keep their own colours.
const char* settingsFileName() {
    return platform::video.color ? "quil5.dat" : "quil5.mon";
}

}  // namespace settings
