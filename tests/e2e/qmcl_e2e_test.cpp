// The real qmcl in a terminal (tmux) and from a script, printing to a file
// or a FIFO: the bytes on the printer, the boxes, the exit status, and the
// terminal given back as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "print/print_support.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;
using namespace qmtest::printing;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";

// Drive C is the tree; its AUTOEXEC.BAT names C:\DATA, where the settings
// file says: no header box, print mode 2, imitate on.
class QmclTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
        settings::SettingsRecord r;
        r.headerOff = 1;
        r.printMode = 2;
        r.imitateOn = 1;
        tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
        tree.file("printer.out", "");
    }

    Env env(const std::string& lpt = "") {
        return {{"QUILLMARK_DRIVES", "C=" + tree.root()},
                {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                {"QUILLMARK_LPT", lpt.empty() ? tree.path("printer.out") : lpt}};
    }

    TmuxOptions terminal(const std::string& lpt = "") {
        TmuxOptions o;
        o.cwd = tree.root();
        o.env = env(lpt);
        return o;
    }

    Bytes printed() { return tree.read("printer.out"); }

    // Ends a terminal run with a key on its box and checks the terminal.
    void keyEnds(TmuxSession& s, int expectedStatus) {
        s.sendKeys({"a"});
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, expectedStatus);
        EXPECT_EQ(s.terminalRestoreProblems(), "");
    }

    qmtest::TempTree tree;
};

TEST_F(QmclTest, TerminalAndScriptPrintTheSameBytes) {
    // Blank runs of three, two and one line: mode 2 keeps one of each.
    tree.file("A.TXT", numberedLines(1, 60) + "\r\n\r\n\r\n" + numberedLines(61, 119) + "\r\n" +
                           numberedLines(120, 130));
    const Bytes expected = setupCodes('P', true) + numberedLines(1, 60) + formFeed + "\n" +
                           numberedLines(61, 119) + formFeed + "\n" + numberedLines(120, 130) +
                           formFeed + endCode;

    // From a script: the name in two words, joined as DOS joins them.
    std::string out, err;
    EXPECT_EQ(qmtest::runWithoutTerminal({qmcl, "a", ".txt"}, env(), out, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(escaped(printed()), escaped(expected));

    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tree.file("printer.out", "");
    // On a terminal: the name as a path of the host.
    TmuxSession s({qmcl, tree.path("A.TXT")}, terminal());
    ASSERT_TRUE(s.started());
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(escaped(printed()), escaped(expected));
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    EXPECT_NE(s.capture().find(TmuxSession::afterLine), std::string::npos) << s.capture();
}

// A file named by its host path gets the header box and the printout's
// name the full-screen program gives it: its DOS name, a long name's alias.
TEST_F(QmclTest, TheHeaderAndThePrintoutNameTheFileAsTheFileListDoes) {
    settings::SettingsRecord r;
    tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
    tree.file("DOCS/long name.txt", "a long name\r\n");
    tree.file("DOCS/report.txt", "report\r\n");
    std::string out, err;
    ASSERT_EQ(qmtest::runWithoutTerminal({qmcl, tree.path("DOCS/long name.txt")}, env(), out, err),
              0)
        << err;
    const Bytes header = printed().substr(printed().find("\xB3 Filename:"), 78);
    EXPECT_EQ(escaped(header),
              escaped("\xB3 Filename:     \xB3 LONGNA~1.TXT" + std::string(47, ' ') + "\xB3"));
    // The default printer of a machine without one: a PDF in the home
    // directory (no documents directory set up), named after REPORT.TXT.
    tree.dir("home");
    Env documents = env("pdf:");
    documents.push_back({"HOME", tree.path("home")});
    ASSERT_EQ(qmtest::runWithoutTerminal({qmcl, tree.path("DOCS/report.txt")}, documents, out, err),
              0)
        << err;
    const std::string said = "qmcl: no printer: the printout is " + tree.path("home/REPORT.TXT-");
    EXPECT_EQ(err.rfind(said, 0), 0u) << err;
    const std::string pdf = err.substr(err.find(tree.path("home")));
    EXPECT_TRUE(
        tree.exists(pdf.substr(tree.root().size() + 1, pdf.find('\n') - tree.root().size() - 1)))
        << err;
}

TEST_F(QmclTest, NoNameShowsTheUsageBoxOnATerminalAndEndsAtOnceFromAScript) {
    std::string out, err;
    EXPECT_EQ(qmtest::runWithoutTerminal({qmcl}, env(), out, err), 2);
    EXPECT_EQ(err, "qmcl: Quillmark Command Line Companion.  SYNTAX: QMCL [filename]\n");
    err.clear();
    EXPECT_EQ(qmtest::runWithoutTerminal({qmcl, "missing.txt"}, env(), out, err), 2);
    EXPECT_EQ(err,
              "qmcl: cannot open \"missing.txt\": No such file or directory.  SYNTAX: QMCL "
              "[filename]\n");

    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s({qmcl}, terminal());
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor("Press a Key")) << s.lastCapture();
    std::string frameTop = "╔";
    for (int i = 0; i < 59; ++i) frameTop += "═";
    EXPECT_EQ(s.rowText(16, 0, 61), frameTop + "╗");
    EXPECT_EQ(s.rowText(17, 0, 36), "║ Quillmark Command Line Companion. ");
    EXPECT_EQ(s.rowText(19, 0, 10), "║ SYNTAX: ");
    EXPECT_EQ(s.rowText(20, 0, 18), "║ QMCL [filename] ");
    EXPECT_EQ(s.rowText(22, 0, 14), "║ Press a Key ");
    EXPECT_EQ(s.paneFormat("#{alternate_on}"), "1");
    keyEnds(s, 2);
    EXPECT_EQ(printed(), "");
}

TEST_F(QmclTest, APrinterThatIsNotThereIsNotReady) {
    tree.file("A.TXT", "text\r\n");
    const std::string nowhere = tree.path("no/such/printer");
    std::string out, err;
    EXPECT_EQ(qmtest::runWithoutTerminal({qmcl, "A.TXT"}, env(nowhere), out, err), 1);
    EXPECT_EQ(err, "qmcl: Printer not ready! (" + tree.path("no/such/printer") +
                       ": No such file or directory)\n");
    // A port that takes nothing in the end is no success either.
    err.clear();
    EXPECT_EQ(qmtest::runWithoutTerminal({qmcl, "A.TXT"}, env("/dev/full"), out, err), 1);
    EXPECT_NE(err.find("qmcl: /dev/full: "), std::string::npos) << err;

    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s({qmcl, "A.TXT"}, terminal(nowhere));
    ASSERT_TRUE(s.started());
    ASSERT_TRUE(s.waitFor("Printer not ready!")) << s.lastCapture();
    EXPECT_EQ(s.rowText(21, 0, 21), "║ Printer not ready! ");
    keyEnds(s, 1);
}

// A FIFO as the printer, read here: the print is held while nobody reads.
class FifoPrinter {
  public:
    explicit FifoPrinter(const std::string& path) : path_(path) {
        ::mkfifo(path.c_str(), 0600);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoPrinter() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Reads until `count` bytes have come, or the writer has gone.
    Bytes read(size_t count, int timeoutMs = 10000) {
        Bytes got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[65536];
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
            if (n == 0) break;
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

TEST_F(QmclTest, EscOrSigtermStopsWithAFormFeedAndTheEndCode) {
    // Far more than the FIFO holds, so the print is still running when the
    // stop comes.
    tree.file("BIG.TXT", numberedLines(1, 999) + Bytes(20'000'000, 'x'));
    const std::string fifo = tree.path("lpt.fifo");
    const Bytes tail = formFeed + endCode;

    {
        SCOPED_TRACE("SIGTERM from a script");
        FifoPrinter printer(fifo);
        int err[2];
        ASSERT_EQ(::pipe(err), 0);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(in, 1);
            for (const auto& kv : env(fifo)) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
            if (::chdir(tree.root().c_str()) != 0) _exit(126);
            ::execl(qmcl.c_str(), "qmcl", "BIG.TXT", static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(err[1]);
        Bytes head = printer.read(1000);
        const Bytes start = setupCodes('P', true) + "line 001";
        ASSERT_EQ(escaped(head.substr(0, start.size())), escaped(start));
        ::kill(pid, SIGTERM);
        Bytes rest = printer.read(100'000'000);
        int status = 0;
        ::waitpid(pid, &status, 0);
        char message[256] = {};
        ssize_t n = ::read(err[0], message, sizeof message - 1);
        ::close(err[0]);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        EXPECT_EQ(std::string(message, n > 0 ? static_cast<size_t>(n) : 0),
                  "qmcl: printing stopped.\n");
        Bytes all = head + rest;
        EXPECT_LT(all.size(), 20'000'000u) << "the print went on to the end";
        EXPECT_EQ(escaped(all.substr(all.size() - tail.size())), escaped(tail));
    }

    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    {
        SCOPED_TRACE("Esc on a terminal");
        ::unlink(fifo.c_str());
        FifoPrinter printer(fifo);
        TmuxSession s({qmcl, "BIG.TXT"}, terminal(fifo));
        ASSERT_TRUE(s.started());
        // The window shows while the full FIFO holds the print.
        ASSERT_TRUE(s.waitFor("Quillmark Command Line Companion   Printing...")) << s.lastCapture();
        EXPECT_EQ(s.rowText(14, 15, 10), "║ BIG.TXT ");
        s.sendKeys({"Escape"});
        Bytes all = printer.read(100'000'000);
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, 3);
        EXPECT_LT(all.size(), 20'000'000u) << "the print went on to the end";
        EXPECT_EQ(escaped(all.substr(all.size() - tail.size())), escaped(tail));
        EXPECT_EQ(s.terminalRestoreProblems(), "");
    }
}

}  // namespace
