// The AUTOEXEC lookup with the settings load and save: whatever AUTOEXEC.BAT
// and the settings file hold, the start-up and quit steps end normally and
// the saved image is exactly the record that was loaded.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dos.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte splits the rest: AUTOEXEC.BAT, then the settings file.
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t cut = rest.empty() ? 0 : (data[0] * rest.size()) / 255;
    std::string_view autoexec = rest.substr(0, cut), file = rest.substr(cut);

    qmtest::TestMachine m;
    qmfuzz::Installed installed(m);
    qmtest::TempTree tree;
    tree.file("autoexec.bat", autoexec);
    tree.dir("DATA");
    // Where a QUILDATA line may lead within the drive, and the start directory.
    tree.file("DATA/quil5.dat", file);
    tree.file("work/quil5.dat", file);
    tree.file("quil5.dat", file);
    tree.enter("work");

    settings::startUpSettings();
    const settings::SettingsRecord loaded = settings::record;
    std::string failure;
    if (!settings::quitSettings(failure)) qmfuzz::broken("save failed", failure);

    // Read back from the data directory as the next start would.
    settings::enterDataDirectory();
    dos::Handle h = -1;
    if (dos::openFile(settings::settingsFileName(), dos::openRead, h) != dos::ok)
        qmfuzz::broken("saved file not found");
    char image[sizeof loaded + 1];
    uint32_t got = 0;
    dos::readFile(h, image, sizeof image, got);
    dos::closeFile(h);
    settings::leaveDataDirectory();
    if (got != sizeof loaded || std::memcmp(image, &loaded, sizeof loaded) != 0)
        qmfuzz::broken("saved image differs from the loaded record");
    return 0;
}
