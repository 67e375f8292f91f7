// qmcl --pdf from a script: the pages hold what would have been sent, the
// printer is left alone, and the exit statuses are those of printing.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "print/print_support.h"
#include "printout/pdf_output.h"
#include "settings/settings.h"
#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using namespace qmtest::printing;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";

std::string run(const std::string& command) {
    return qmtest::commandOutput(command);
}

bool havePoppler() {
    return run("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && echo y") ==
           "y\n";
}

// No header box, print mode 2, imitate on; the init code also asks for an
// international character set, which the printout does not draw.
class QmclPdfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
        settings::SettingsRecord r;
        r.headerOff = 1;
        r.printMode = 2;
        r.imitateOn = 1;
        const uint8_t init[] = {0x1B, 0x40, 0x1B, 'R', 2, 0xFF};
        std::copy(std::begin(init), std::end(init), r.initCode);
        tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
        tree.file("printer.out", "");
        tree.file("A.TXT", numberedLines(1, 60) + "\r\n\r\n\r\n" + numberedLines(61, 130));
    }

    Env env() {
        return {{"QUILLMARK_DRIVES", "C=" + tree.root()},
                {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                {"QUILLMARK_LPT", tree.path("printer.out")}};
    }

    int qmclRun(const std::vector<std::string>& args, std::string& err) {
        std::vector<std::string> argv{qmcl};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string out;
        err.clear();
        return qmtest::runWithoutTerminal(argv, env(), out, err);
    }

    // qmcl started from a script, standard error kept; its pid.
    pid_t startQmcl(const std::vector<std::string>& args) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            for (const auto& kv : env()) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
            if (::chdir(tree.root().c_str()) != 0) _exit(126);
            std::vector<char*> argv{const_cast<char*>(qmcl.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(qmcl.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    qmtest::TempTree tree;
};

using Clock = std::chrono::steady_clock;
bool within(Clock::time_point start, int ms) {
    return Clock::now() - start < std::chrono::milliseconds(ms);
}

// The wait status of the process, waited for (bounded); -1 when it did not end.
int waitEnd(pid_t pid, int timeoutMs = 10000) {
    const auto start = Clock::now();
    int status = 0;
    while (within(start, timeoutMs)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Everything a FIFO's writer sends until it closes it (bounded).
class FifoReader {
  public:
    explicit FifoReader(const std::string& path) {
        ::mkfifo(path.c_str(), 0600);
        // Open before the writer, so that it finds a reader.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this] {
            const auto start = Clock::now();
            char buf[65536];
            bool writerSeen = false;
            while (within(start, 10000)) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 100) <= 0) continue;
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n > 0) {
                    got_.append(buf, static_cast<size_t>(n));
                    writerSeen = true;
                } else if (n == 0 && (writerSeen || (p.revents & POLLHUP))) {
                    break;
                }
            }
        });
    }
    ~FifoReader() { take(); }
    std::string take() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return got_;
    }

  private:
    int fd_ = -1;
    std::string got_;
    std::thread thread_;
};

std::string pagesOf(const std::string& pdfBytes, qmtest::TempTree& tree) {
    tree.file("check.pdf", pdfBytes);
    const std::string info = run("pdfinfo '" + tree.path("check.pdf") + "' 2>&1");
    ::unlink(tree.path("check.pdf").c_str());
    const size_t at = info.find("Pages:");
    if (at == std::string::npos) return "not a PDF: " + info.substr(0, 200);
    return std::to_string(std::stoi(info.substr(at + 6)));
}

TEST_F(QmclPdfTest, PagesHoldWhatWouldBeSentAndThePrinterGetsNothing) {
    if (!havePoppler()) GTEST_SKIP() << "pdftotext and pdfinfo (poppler-utils) are missing";
    std::string err;
    // Printed as usual, then laid out from the printer's bytes here.
    ASSERT_EQ(qmclRun({"A.TXT"}, err), 0) << err;
    const Bytes sent = tree.read("printer.out");
    tree.file("printer.out", "");
    {
        std::string error;
        printout::PdfHandle pdf = printout::startPdf(tree.path("sent.pdf"), {}, error);
        ASSERT_TRUE(pdf) << error;
        printout::writePdf(*pdf, reinterpret_cast<const uint8_t*>(sent.data()), sent.size());
        ASSERT_EQ(printout::finishPdf(*pdf), "");
    }

    EXPECT_EQ(qmclRun({"--pdf", tree.path("out.pdf"), "A.TXT"}, err), 0);
    EXPECT_EQ(err, "qmcl: " + tree.path("out.pdf") +
                       ": ESC \"R\" (27 82) is not drawn: skipped with its parameters\n");
    EXPECT_EQ(tree.read("printer.out"), "");
    // 131 lines with the one blank line mode 2 keeps: 60, 60 and 11, a form
    // feed after each page of 60 and at the end of the file.
    EXPECT_NE(run("pdfinfo '" + tree.path("out.pdf") + "'").find("Pages:           3\n"),
              std::string::npos);
    const std::string text = run("pdftotext -layout '" + tree.path("out.pdf") + "' -");
    EXPECT_EQ(text, run("pdftotext -layout '" + tree.path("sent.pdf") + "' -"));
    EXPECT_NE(text.find("line 060\n\f"), std::string::npos) << text.substr(0, 1000);
    EXPECT_NE(text.find("line 130\n\f"), std::string::npos);

    // --pdf=PATH says the same.
    EXPECT_EQ(qmclRun({"--pdf=" + tree.path("again.pdf"), "A.TXT"}, err), 0);
    EXPECT_NE(run("pdfinfo '" + tree.path("again.pdf") + "'").find("Pages:           3\n"),
              std::string::npos);

    // On a terminal: the same pages, and the terminal given back.
    if (!qmtest::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    qmtest::TmuxOptions o;
    o.cwd = tree.root();
    o.env = env();
    qmtest::TmuxSession s({qmcl, "--pdf", tree.path("terminal.pdf"), "A.TXT"}, o);
    ASSERT_TRUE(s.started());
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    EXPECT_EQ(run("pdftotext -layout '" + tree.path("terminal.pdf") + "' -"), text);
    EXPECT_EQ(tree.read("printer.out"), "");
}

TEST_F(QmclPdfTest, FailuresEndAsPrintingWouldAndKeepTheOldPdf) {
    tree.file("out.pdf", "the old printout");
    std::string err;
    // No file to print: the usage, no printout.
    EXPECT_EQ(qmclRun({"--pdf", tree.path("out.pdf"), "MISSING.TXT"}, err), 2);
    EXPECT_EQ(err,
              "qmcl: cannot open \"MISSING.TXT\": No such file or directory.  SYNTAX: QMCL "
              "[filename]\n");
    EXPECT_EQ(tree.read("out.pdf").substr(0, 40), "the old printout");
    // The PDF cannot be made: said as the file's trouble, with the reason.
    const std::string nowhere = tree.path("no/such/dir/out.pdf");
    EXPECT_EQ(qmclRun({"--pdf", nowhere, "A.TXT"}, err), 1);
    EXPECT_EQ(err, "qmcl: cannot write the PDF: " + nowhere + ": No such file or directory\n");
    // The text is not replaced by its own printout.
    EXPECT_EQ(qmclRun({"--pdf", tree.path("A.TXT"), "A.TXT"}, err), 2);
    EXPECT_EQ(tree.read("A.TXT").substr(0, 8), "line 001");
    // Nothing was left beside the files.
    EXPECT_EQ(run("ls -A '" + tree.root() + "'"),
              "A.TXT\nDATA\nautoexec.bat\nout.pdf\nprinter.out\n");
    EXPECT_EQ(tree.read("printer.out"), "");
    // An option without its file.
    EXPECT_EQ(qmclRun({"--pdf"}, err), 2);
    EXPECT_EQ(err, "qmcl: --pdf needs the name of the PDF to write\n");
}

// A regular file or a new name is replaced whole; a FIFO, a device or
// standard output is written straight through and stays what it was;
// anything else is refused with the reason, and nothing is left beside it.
TEST_F(QmclPdfTest, WhatStandsAtThePathDecidesHowThePdfIsWritten) {
    if (!havePoppler()) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
    std::string err, out;
    const std::string pdf = tree.path("out.pdf");
    auto entries = [&] { return run("ls -A '" + tree.root() + "'"); };
    const std::string before = "A.TXT\nDATA\nautoexec.bat\nprinter.out\n";

    // A new name, then the file it made, replaced.
    for (const char* what : {"a new name", "a file"}) {
        SCOPED_TRACE(what);
        EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 0) << err;
        EXPECT_EQ(pagesOf(tree.read("out.pdf"), tree), "3");
        EXPECT_EQ(entries(), "A.TXT\nDATA\nautoexec.bat\nout.pdf\nprinter.out\n");
    }
    ::unlink(pdf.c_str());

    {
        SCOPED_TRACE("a FIFO");
        FifoReader reader(pdf);
        EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 0) << err;
        EXPECT_EQ(pagesOf(reader.take(), tree), "3");
        struct stat st;
        ASSERT_EQ(::lstat(pdf.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ::unlink(pdf.c_str());
    }
    {
        SCOPED_TRACE("a FIFO nobody reads, and a reader that leaves");
        ASSERT_EQ(::mkfifo(pdf.c_str(), 0600), 0);
        EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 1);
        EXPECT_EQ(err, "qmcl: cannot write the PDF: " + pdf + ": nobody reads it\n");
        ::unlink(pdf.c_str());
        tree.file("BIG.TXT", numberedLines(1, 99999));
        // The pages go to a reader that takes ten bytes and leaves.
        tree.file("leave.sh", "cd '" + tree.root() + "' && QUILLMARK_DRIVES='C=" + tree.root() +
                                  "' QUILLMARK_AUTOEXEC='" + tree.path("autoexec.bat") + "' '" +
                                  qmcl +
                                  "' --pdf - BIG.TXT 2>err.txt </dev/null | head -c 10 >/dev/null\n"
                                  "echo \"${PIPESTATUS[0]}\"\n");
        EXPECT_EQ(run("bash '" + tree.path("leave.sh") + "'"), "1\n");
        EXPECT_EQ(tree.read("err.txt"), "qmcl: cannot write the PDF: -: Broken pipe\n");
        for (const char* f : {"leave.sh", "err.txt"}) ::unlink(tree.path(f).c_str());
        ::unlink(tree.path("BIG.TXT").c_str());
    }
    {
        SCOPED_TRACE("standard output, a pipe");
        std::vector<std::string> argv{qmcl, "--pdf", "-", "A.TXT"};
        err.clear();
        EXPECT_EQ(qmtest::runWithoutTerminal(argv, env(), out, err), 0) << err;
        EXPECT_EQ(pagesOf(out, tree), "3");
        EXPECT_EQ(entries(), before);
    }

    // Refused, and what stands there is left as it was.
    tree.file("target.pdf", "the old printout");
    ASSERT_EQ(::symlink("target.pdf", pdf.c_str()), 0);
    EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 1);
    EXPECT_EQ(err, "qmcl: cannot write the PDF: " + pdf +
                       ": a symbolic link, not replaced; name the file it points to instead\n");
    EXPECT_EQ(tree.read("target.pdf").substr(0, 40), "the old printout");
    ::unlink(pdf.c_str());
    ::unlink(tree.path("target.pdf").c_str());
    tree.dir("out.pdf");
    EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 1);
    EXPECT_EQ(err, "qmcl: cannot write the PDF: " + pdf + ": Is a directory\n");
    ::rmdir(pdf.c_str());

    // A device node stays a device (made here as /dev/null is: root only).
    if (::mknod(pdf.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a device node here (needs root)";
    EXPECT_EQ(qmclRun({"--pdf", pdf, "A.TXT"}, err), 0) << err;
    struct stat st;
    ASSERT_EQ(::lstat(pdf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    ::unlink(pdf.c_str());
    EXPECT_EQ(entries(), before);
}

// A directory the PDF cannot be made in says why; root may write anywhere,
// so the read-only case runs as nobody.
TEST_F(QmclPdfTest, AMissingOrReadOnlyDirectorySaysWhy) {
    std::string err;
    const std::string missing = tree.path("gone/out.pdf");
    EXPECT_EQ(qmclRun({"--pdf", missing, "A.TXT"}, err), 1);
    EXPECT_EQ(err, "qmcl: cannot write the PDF: " + missing + ": No such file or directory\n");

    if (geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to run as an ordinary user";
    tree.dir("locked");
    for (const char* d : {"", "DATA", "locked"}) ::chmod(tree.path(d).c_str(), 0755);
    for (const char* f : {"A.TXT", "autoexec.bat", "DATA/quil5.dat", "printer.out"})
        ::chmod(tree.path(f).c_str(), 0644);
    const std::string locked = tree.path("locked/out.pdf");
    std::string out;
    err.clear();
    std::vector<std::string> argv{"/usr/bin/setpriv",
                                  "--reuid=65534",
                                  "--regid=65534",
                                  "--clear-groups",
                                  qmcl,
                                  "--pdf",
                                  locked,
                                  tree.path("A.TXT")};
    EXPECT_EQ(qmtest::runWithoutTerminal(argv, env(), out, err), 1);
    EXPECT_EQ(err, "qmcl: cannot write the PDF: " + locked + ": Permission denied\n");
    EXPECT_EQ(run("ls -A '" + tree.path("locked") + "'"), "");
}

// Codes that make a form one unit long and a line 255 units long, then
// vertical tabs: each tab makes one form, not 255.
TEST_F(QmclPdfTest, APrintoutIsBoundedByItsStream) {
    if (!havePoppler()) GTEST_SKIP() << "pdfinfo (poppler-utils) is missing";
    settings::SettingsRecord r;
    r.headerOff = 1;
    r.imitateOn = 0;
    r.filterOn = 0;  // control codes of the text reach the printer
    const uint8_t init[] = {0x1B, '3', 0x01, 0x1B, 'C', 0x01, 0x1B, '3', 0xFF, 0xFF};
    std::copy(std::begin(init), std::end(init), r.initCode);
    tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
    tree.file("VT.TXT", Bytes(1000, '\x0B'));
    std::string err;
    ASSERT_EQ(qmclRun({"--pdf", tree.path("out.pdf"), "VT.TXT"}, err), 0) << err;
    const int pages = std::stoi(pagesOf(tree.read("out.pdf"), tree));
    EXPECT_GE(pages, 1000);
    EXPECT_LE(pages, 1000 + 20);  // the tabs, the setup and end codes, the last form feed
}

// A job stopped part way, by a key or a signal, leaves the earlier PDF as
// it was and nothing beside it; a stop asked for ends with status 3.
TEST_F(QmclPdfTest, AStoppedJobLeavesTheEarlierPdfAsItWas) {
    tree.file("BIG.TXT", numberedLines(1, 99999) + numberedLines(1, 99999) +
                             numberedLines(1, 99999) + numberedLines(1, 99999));
    tree.file("out.pdf", "the old printout");
    const std::string before = run("ls -A '" + tree.root() + "'");
    struct Stop {
        int signo;
        int status;  // the exit status, or -1: ended by the signal
    };
    for (const Stop& stop : {Stop{SIGINT, 3}, Stop{SIGTERM, 3}, Stop{SIGHUP, -1}, Stop{SIGQUIT, -1},
                             Stop{SIGKILL, -1}}) {
        SCOPED_TRACE(strsignal(stop.signo));
        const pid_t pid = startQmcl({"--pdf", tree.path("out.pdf"), "BIG.TXT"});
        ASSERT_GT(pid, 0);
        // Held still once its printout is under way, so that the signal
        // comes in the middle of the job.
        ASSERT_TRUE(qmtest::holdAtPrintout(pid, tree.root(), "out.pdf"))
            << "the job ended before it could be held";
        int status = 0;
        ::kill(pid, stop.signo);
        ::kill(pid, SIGCONT);
        status = waitEnd(pid);
        if (stop.status >= 0) {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), stop.status);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), stop.signo);
        }
        EXPECT_EQ(tree.read("out.pdf").substr(0, 40), "the old printout");
        EXPECT_EQ(run("ls -A '" + tree.root() + "'"), before);
    }

    // On a terminal: Esc and Ctrl-C.
    if (!qmtest::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    for (const char* key : {"Escape", "C-c"}) {
        SCOPED_TRACE(key);
        qmtest::TmuxOptions o;
        o.cwd = tree.root();
        o.env = env();
        qmtest::TmuxSession s({qmcl, "--pdf", tree.path("out.pdf"), "BIG.TXT"}, o);
        ASSERT_TRUE(s.started());
        ASSERT_TRUE(s.waitFor("Printing...")) << s.capture();
        s.sendKeys({key});
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, 3);
        EXPECT_EQ(tree.read("out.pdf").substr(0, 40), "the old printout");
        EXPECT_EQ(run("ls -A '" + tree.root() + "'"), before);
    }
}

// Standard output that is the terminal the box is drawn on takes no PDF.
TEST_F(QmclPdfTest, StandardOutputOnATerminalIsRefused) {
    if (!qmtest::TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    qmtest::TmuxOptions o;
    o.cwd = tree.root();
    o.env = env();
    qmtest::TmuxSession s({qmcl, "--pdf", "-", "A.TXT"}, o);
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor("Cannot write the PDF!")) << s.lastCapture();
    // The box may be caught half drawn: its reason is waited for too.
    EXPECT_TRUE(s.waitFor("-: a terminal; the PDF goes to a file or a pipe")) << s.lastCapture();
    s.sendKeys({"Enter"});
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(s.terminalRestoreProblems(), "");
}

}  // namespace
