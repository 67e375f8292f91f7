#include "platform/channel_device.h"

#include "platform/channel_support.h"

namespace platform::channel {

DeviceChannel::DeviceChannel(GatheringPort& gather, JobState& job, size_t block)
    // Every device has a buffer of a whole block, whatever it gathers: a
    // printout on its way to the spooler is read back through it.
    : gather_(gather), job_(job), block_(block), data_(new uint8_t[blockSize]) {
    gather_.data = data_.get();
    gather_.used = 0;
    gather_.room = block_;
}

uint8_t DeviceChannel::status() {
    return statusReady;
}

void DeviceChannel::write(uint8_t byte) {
    if (!fault_.empty()) return;
    if (gather_.used >= block_ && !flush()) return;
    gather_.data[gather_.used++] = byte;
}

bool DeviceChannel::flush() {
    if (!fault_.empty()) return false;
    if (gather_.used == 0) return true;
    return pass();
}

void DeviceChannel::failBurst(std::string why) {
    if (fault_.empty()) fault_ = std::move(why);
    gather_.used = 0;
    gather_.room = 0;
}

std::string DeviceChannel::endDeviceBurst() {
    if (job_.open && fault_.empty()) {
        flush();
        if (fault_.empty()) return {};
    }
    finishBurst();
    gather_.used = 0;
    gather_.room = block_;
    std::string fault;
    fault.swap(fault_);
    return fault;
}

}  // namespace platform::channel
