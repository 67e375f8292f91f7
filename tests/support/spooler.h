// A print spooler of the test's own: cupsd on a socket of its own, with its
// own configuration, spool and logs, and a printer behind its raw queues
// that takes what each job delivers.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_machine.h"

namespace qmtest {

// Why a spooler of the test's own cannot run here (it needs root, cupsd,
// lpadmin and the commands `also` names), or empty when it can.
std::string whyNoSpooler(const std::vector<std::string>& also = {});

// Takes what each connection delivers: the raw queue's socket device.
class SocketPrinter {
  public:
    SocketPrinter();
    ~SocketPrinter();
    SocketPrinter(const SocketPrinter&) = delete;
    SocketPrinter& operator=(const SocketPrinter&) = delete;

    // The port it listens on, 0 when it could not.
    int port() const { return port_; }
    // Everything delivered so far, all jobs one after another.
    std::string bytes();
    // How many jobs (connections) have been delivered whole.
    int jobs() const { return jobs_; }

  private:
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string bytes_;
    std::atomic<int> jobs_{0};
};

class Spooler {
  public:
    // Started in <tree>/spooler; the tree is opened to the spooler's own
    // user, whose backends must reach the spool.
    explicit Spooler(TempTree& tree);
    ~Spooler();
    Spooler(const Spooler&) = delete;
    Spooler& operator=(const Spooler&) = delete;

    bool running();
    // A raw queue (no filters) whose device is the socket printer.
    bool addRawQueue(const std::string& name, int port);
    // The socket, for CUPS_SERVER and the commands' -h.
    const std::string& server() const { return socket_; }
    // Whether every job the spooler was given has been done with.
    bool allJobsDone();
    // How many jobs of the queue the spooler has completed.
    int completedJobs(const std::string& queue);
    // The spooler's error log, to show with a failure.
    std::string log() const;

    // Runs a command, its output thrown away; its exit status (-1 when it
    // did not end normally).
    static int run(const std::vector<std::string>& argv);

  private:
    std::string dir_, socket_;
    pid_t pid_ = -1;
};

}  // namespace qmtest
