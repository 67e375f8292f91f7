// The printers that are host files, FIFOs or devices that take bytes
// without a status of their own (a serial line, /dev/null).
//
// On the first parallel port such a printer is always ready and appended
// to, never truncated; its bytes are gathered and written a block at a
// time (256 KiB for a regular file, 64 KiB for a FIFO or a device). A FIFO whose reader is slow is
// written without blocking: the program waits for it in poll(), together with the keyboard and the
// stop requests, so Esc and SIGTERM are seen at once. A block that cannot be written stays in the
// buffer and the port reads as off line until it goes out, as a real printer holds what it has
// taken; a reader that takes no byte for three seconds, or goes away, makes the port read off line,
// and when the program then waits for the user the block is given up and reported. At the program's
// end it gets a second more. A path that does not exist or cannot be opened, or a FIFO nobody
// reads, reads not ready (error line active, no paper end) and is tried again at the next status
// read.
//
// The DOS printer device's path gets each burst of output written before
// the burst ends, waiting for a slow printer as long as the port would.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/channel_device.h"
#include "platform/channel_support.h"
#include "platform/printer_channel.h"

namespace platform::channel {

namespace {

class PortFileChannel : public PrinterChannel {
  public:
    PortFileChannel(const std::string& path, GatheringPort& gather, Channel& slot)
        : path_(path), slot_(slot), gather_(gather), data_(new uint8_t[2 * fileBlockSize]) {
        gather_.data = data_.get();
        sync();
    }
    ~PortFileChannel() override {
        if (fd_ >= 0) ::close(fd_);
    }

    uint8_t status() override {
        if (held_ && letThrough_ && gather_.used < capacity()) return statusReady;
        if (held_) return heldStatus();
        if (fd_ < 0) {
            switch (open()) {
                case Opened::none:
                    return statusNotReady;
                case Opened::device:
                    return becomeDevice().status();
                case Opened::file:
                    break;
            }
        }
        return statusReady;
    }

    void write(uint8_t byte) override {
        if (!held_ && fd_ < 0) {
            switch (open()) {
                case Opened::none:
                    return;  // no port: the byte goes nowhere
                case Opened::device:
                    return becomeDevice().write(byte);
                case Opened::file:
                    break;
            }
        }
        if (!held_ && gather_.used >= block_) push();
        // A port that holds a block reads off line once the printer has
        // stopped, and the print job sends nothing more after that status;
        // a byte that still arrives past the room left finds none and is
        // lost, as on a printer that is off line.
        if (gather_.used >= (held_ ? capacity() : block_)) {
            ++lost_;
            return;
        }
        gather_.data[gather_.used++] = byte;
        if (!held_ && gather_.used == block_) push();
    }

    // The program waits for the user now: a block the printer failed to
    // take is given up, and said so; one a slow printer is still taking is
    // kept (the machine's waits go on passing it on).
    std::string endBurst() override {
        if (gather_.used != 0) push();
        if ((held_ && offline_) || lost_ != 0) return giveUp();
        return {};
    }
    std::string endJob() override { return {}; }

    // What is held goes out if the printer takes it within a short time,
    // whatever stop was asked for.
    void lastFlush() override {
        if (gather_.used == 0) return;
        push();
        uint64_t until = nowMicros() + lastFlushMicros;
        while (held_ && fd_ >= 0 && nowMicros() < until) {
            waitForPrinter(fd_, -1, until);
            push();
            if (offline_ && error_ != ETIMEDOUT) break;
        }
        if (held_) {
            offline_ = true;
            if (error_ == 0 || error_ == EAGAIN) error_ = ETIMEDOUT;
        }
    }

    std::string fault() const override {
        if (held_ && offline_) return describe(path_, error_);
        if (fd_ < 0 && openError_ != 0) {
            if (openError_ == ENXIO) return path_ + ": nobody reads it";
            return describe(path_, openError_);
        }
        return {};
    }

    void setInputFd(int fd) override { inputFd_ = fd; }
    void inputLooked() override { letThrough_ = false; }
    int waitingFd() const override { return held_ && !offline_ ? fd_ : -1; }
    void service() override {
        if (!held_ || offline_) return;
        push();
        if (held_ && !offline_ && nowMicros() - lastTaken_ >= offlineAfterMicros) {
            offline_ = true;
            error_ = ETIMEDOUT;
        }
    }
    std::string hostFile() const override { return path_; }

  private:
    // A block held back for a printer that takes nothing still takes the
    // bytes the program hands over until it next looks at the keyboard, so
    // that a key or a stop request is seen at once.
    size_t capacity() const { return 2 * block_; }

    // The inline path gathers only into an open file or FIFO with nothing
    // held back.
    void sync() {
        gather_.ready = fd_ >= 0 && !held_;
        gather_.room = gather_.ready ? block_ : 0;
        gather_.readyStatus = statusReady;
    }

    enum class Opened : uint8_t { none, file, device };
    Opened open() {
        int fd = openAppend(path_, false);
        if (fd < 0) {
            openError_ = errno;
            return Opened::none;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            openError_ = EISDIR;
            return Opened::none;
        }
        int status = 0;
        fd_ = fd;
        if (S_ISCHR(st.st_mode) && ::ioctl(fd, LPGETSTATUS, &status) == 0) return Opened::device;
        // A block held back for a FIFO keeps the size it was gathered with.
        if (gather_.used == 0) block_ = S_ISREG(st.st_mode) ? fileBlockSize : blockSize;
        sync();
        return Opened::file;
    }

    // The path opened as an lp device: its channel takes this one's place,
    // which ends this one; the caller goes on with the channel returned.
    PrinterChannel& becomeDevice() {
        Channel& slot = slot_;
        const int fd = fd_;
        fd_ = -1;
        slot = lpChannel(path_, fd, gather_);
        return *slot;
    }

    // Passes on what the printer takes of the block now, without waiting;
    // the rest is held. A printer that fails (its reader gone, a full disk)
    // is off line at once.
    void push() {
        if (!held_) lastTaken_ = nowMicros();
        Push p = Push::failed;
        // The reader of a FIFO went away: the path is opened again for the
        // next one, whatever the path now is.
        if (fd_ < 0 && open() == Opened::none)
            errno = openError_ != 0 ? openError_ : ENXIO;
        else
            p = pushBlock(fd_, gather_, lastTaken_);
        if (p == Push::done) {
            held_ = offline_ = false;
        } else {
            held_ = true;
            if (p == Push::failed) {
                // The first reason stands: a FIFO whose reader left is
                // closed, and opening it again finds no reader.
                if (!offline_ || error_ == 0) error_ = errno;
                offline_ = true;
                if (error_ == EPIPE && fd_ >= 0) {
                    ::close(fd_);
                    fd_ = -1;
                }
            }
        }
        sync();
    }

    // The status of a port holding a block back: ready once the block has
    // gone out. While the printer is slow the program waits here, in
    // poll() on the printer, the keyboard and the stop requests: a key or a
    // stop lets the byte in hand into the block so the program reaches its
    // look at the keyboard. A printer that takes nothing for a while reads
    // as off line.
    uint8_t heldStatus() {
        for (;;) {
            push();
            if (!held_) return statusReady;
            if (offline_) return statusNotReady;
            if (nowMicros() - lastTaken_ >= offlineAfterMicros) {
                offline_ = true;
                error_ = ETIMEDOUT;
                return statusNotReady;
            }
            if (programWanted(inputFd_)) {
                letThrough_ = true;
                inputLookDue = true;
                return gather_.used < capacity() ? statusReady : statusNotReady;
            }
            uint64_t until = lastTaken_ + offlineAfterMicros;
            if (inputUndecodedUntil != 0) until = std::min(until, inputUndecodedUntil);
            waitForPrinter(fd_, inputFd_, until);
        }
    }

    // What the printer could not take, given up; empty when nothing was.
    std::string giveUp() {
        if (!held_ && lost_ == 0) return {};
        std::string why = describe(path_, error_);
        why += " (" + std::to_string(gather_.used + lost_) + " bytes not printed)";
        gather_.used = 0;
        lost_ = 0;
        held_ = offline_ = false;
        sync();
        return why;
    }

    std::string path_;
    Channel& slot_;
    GatheringPort& gather_;
    std::unique_ptr<uint8_t[]> data_;
    size_t block_ = blockSize;  // gathered before it is written
    int fd_ = -1;
    bool held_ = false;     // a block could not be written yet
    bool offline_ = false;  // ... and the printer failed or took nothing for a while
    uint64_t lastTaken_ = 0;
    int error_ = 0;
    size_t lost_ = 0;    // bytes that found the port's buffer full
    int inputFd_ = -1;   // the keyboard, waited on together with the printer
    int openError_ = 0;  // why the port could not be opened last
    // A key or a signal cut the wait short: bytes go into the held block
    // without a look at the printer until the program has looked for input.
    bool letThrough_ = false;
};

class DeviceFileChannel : public DeviceChannel {
  public:
    DeviceFileChannel(const std::string& path, GatheringPort& gather, JobState& job)
        : DeviceChannel(gather, job, blockSize), path_(path) {}
    ~DeviceFileChannel() override {
        if (fd_ >= 0) ::close(fd_);
    }
    std::string hostFile() const override { return path_; }

  protected:
    bool pass() override {
        if (fd_ < 0) {
            // A new file is made, but never a device node.
            fd_ = openAppend(path_, path_.rfind("/dev/", 0) != 0);
            if (fd_ < 0) {
                failBurst(describe(path_, errno));
                return false;
            }
        }
        uint64_t until = nowMicros() + (job_.exiting ? lastFlushMicros : offlineAfterMicros);
        if (!writeBlock(fd_, gather_, until, !job_.exiting)) {
            failBurst(describe(path_, errno));
            ::close(fd_);
            fd_ = -1;
            return false;
        }
        return true;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace

Channel portFileChannel(const std::string& path, GatheringPort& gather, Channel& slot) {
    return std::make_unique<PortFileChannel>(path, gather, slot);
}

Channel deviceFileChannel(const std::string& path, GatheringPort& gather, JobState& job) {
    return std::make_unique<DeviceFileChannel>(path, gather, job);
}

}  // namespace platform::channel
