/*
 * Runs a private cupsd inside a test's tree, together with a loopback TCP printer that gathers
 * what raw queues deliver. The Spooler constructor writes the configuration, forks cupsd and polls
 * running() until the scheduler answers or the time is up. After that, queues are made with
 * lpadmin and job state is read with lpstat, as short child processes that talk to the private
 * socket. SocketPrinter accepts connections on a thread of its own, which shares bytes_ with the
 * test under mutex_ and jobs_ as an atomic.
 */
#include "support/spooler.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/e2e.h"

namespace qmtest {

// The list of names and the shell test grow together: with also = {"lp"} the test ends in "&&
// command -v lp" and the message names lp too. It goes through sh because command is a shell
// builtin.
std::string whyNoSpooler(const std::vector<std::string>& also) {
    if (::geteuid() != 0) return "a spooler of the test's own needs root";
    std::string names = "cupsd, lpadmin";
    std::string check = "command -v cupsd && command -v lpadmin";
    for (const std::string& command : also) {
        names += ", " + command;
        check += " && command -v " + command;
    }
    if (Spooler::run({"sh", "-c", check}) != 0) return "one of " + names + " is not installed";
    return "";
}

// ---- The socket printer ----------------------------------------------------------

SocketPrinter::SocketPrinter() {
    // The port in the address stays 0, so bind picks a free one and getsockname reads it back;
    // tests running side by side do not collide.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Any failure leaves port_ at 0 and starts no thread.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
        for (;;) {
            // Fails once the destructor has shut the listening socket down, which is how the
            // thread ends.
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            char buf[65536];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) {
                // Held for the append only, so bytes() does not wait while the thread sits in
                // read.
                std::lock_guard<std::mutex> lock(mutex_);
                bytes_.append(buf, static_cast<size_t>(n));
            }
            ::close(c);
            // Counted after the last append, so a test that sees jobs() rise finds that job's
            // bytes in bytes().
            ++jobs_;
        }
    });
}

SocketPrinter::~SocketPrinter() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The thread uses mutex_ and bytes_, so it must end before the members are destroyed.
    if (thread_.joinable()) thread_.join();
}

std::string SocketPrinter::bytes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

// ---- The spooler -----------------------------------------------------------------

Spooler::Spooler(TempTree& tree) : dir_(tree.path("spooler")) {
    tree.dir("spooler");
    ::chmod(tree.root().c_str(), 0755);
    ::chmod(dir_.c_str(), 0755);
    const std::string& dir = dir_;
    for (const char* d : {"etc", "spool", "cache", "state", "log", "tmp"})
        ::mkdir((dir + "/" + d).c_str(), 0755);
    ::chmod((dir + "/tmp").c_str(), 01777);
    socket_ = dir + "/cups.sock";
    std::ofstream(dir + "/etc/cupsd.conf")
        << "Listen " << socket_ << "\nLogLevel info\nWebInterface No\nBrowsing No\n"
        << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
        << "</Location>\n<Policy default>\n  <Limit All>\n    Order allow,deny\n"
        << "    Allow all\n  </Limit>\n</Policy>\n";
    // The directories and logs named here lie under the test's own directory, which keeps the
    // system's spooler out of it.
    std::ofstream(dir + "/etc/cups-files.conf")
        << "ServerRoot " << dir << "/etc\nRequestRoot " << dir << "/spool\nCacheDir " << dir
        << "/cache\nStateDir " << dir << "/state\nTempDir " << dir << "/tmp\nErrorLog " << dir
        << "/log/error_log\nAccessLog " << dir << "/log/access_log\nPageLog " << dir
        << "/log/page_log\nPrintcap " << dir << "/printcap\nSystemGroup root\n";
    // With -f cupsd stays in the foreground, so pid_ is the scheduler itself and the destructor
    // can signal and reap it.
    pid_ = ::fork();
    if (pid_ == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execlp("cupsd", "cupsd", "-f", "-c", (dir + "/etc/cupsd.conf").c_str(), "-s",
                 (dir + "/etc/cups-files.conf").c_str(), static_cast<char*>(nullptr));
        // Reached only when exec failed; _exit keeps the child from running the test's exit
        // handlers.
        _exit(127);
    }
    // The result is dropped: a test asks running() to learn whether cupsd came up.
    eventually([&] { return running(); });
}

Spooler::~Spooler() {
    // The guard matters: after a failed fork pid_ is -1, and kill(-1) would signal every process
    // it may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Spooler::running() {
    struct stat st;
    // Looking for the socket first saves starting lpstat while cupsd is still coming up.
    if (pid_ <= 0 || ::stat(socket_.c_str(), &st) != 0) return false;
    return run({"lpstat", "-h", socket_, "-r"}) == 0;
}

// The -E stands after -p, where it enables the queue and lets it accept jobs; before it, lpadmin
// would read it as a wish for encryption.
bool Spooler::addRawQueue(const std::string& name, int port) {
    return run({"lpadmin", "-h", socket_, "-p", name, "-v",
                "socket://127.0.0.1:" + std::to_string(port), "-E"}) == 0;
}

bool Spooler::allJobsDone() {
    // The socket path is handed over as $0, so it needs no quoting inside the script.
    return run({"sh", "-c", "test -z \"$(lpstat -h \"$0\" -o)\"", socket_}) == 0;
}

int Spooler::completedJobs(const std::string& queue) {
    // The count comes back as an exit status, which has room for 0 to 255.
    return run(
        {"sh", "-c", "exit $(lpstat -h \"$0\" -W completed -o \"$1\" | wc -l)", socket_, queue});
}

std::string Spooler::log() const {
    return readAll(dir_ + "/log/error_log");
}

// Waits for the command to end; 127 also stands for a command that could not be started.
int Spooler::run(const std::vector<std::string>& argv) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        // The pointers lead into argv's own strings, which stay in place until exec.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qmtest
