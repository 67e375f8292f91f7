// An lp or usblp device on the first parallel port: the printer's own
// status register is read with LPGETSTATUS before every byte, and each byte
// is written to it at once, so the status read before the next byte is the
// printer's. Nothing is gathered.
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/channel_support.h"
#include "platform/printer_channel.h"

namespace platform::channel {

namespace {

class LpChannel : public PrinterChannel {
  public:
    LpChannel(const std::string& path, int fd, GatheringPort& gather) : path_(path), fd_(fd) {
        gather.data = nullptr;
        gather.used = gather.room = 0;
        gather.ready = false;
    }
    ~LpChannel() override { ::close(fd_); }

    uint8_t status() override {
        int status = 0;
        if (::ioctl(fd_, LPGETSTATUS, &status) != 0) return statusNotReady;
        return static_cast<uint8_t>(status);
    }

    void write(uint8_t byte) override {
        // The lp driver waits for a busy printer inside the write; a signal
        // ends that wait, and a stop asked for is not waited out again (the
        // byte is given up, as the program ends).
        ssize_t n;
        do {
            n = ::write(fd_, &byte, 1);
        } while (n < 0 && errno == EINTR && endSignal == 0 && waitsCut == 0);
    }

    std::string endBurst() override { return {}; }
    std::string endJob() override { return {}; }
    std::string hostFile() const override { return path_; }

  private:
    std::string path_;
    int fd_;
};

}  // namespace

Channel lpChannel(const std::string& path, int fd, GatheringPort& gather) {
    return std::make_unique<LpChannel>(path, fd, gather);
}

}  // namespace platform::channel
