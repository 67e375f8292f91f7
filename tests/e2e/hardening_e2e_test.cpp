// The programs where things go wrong around them: printers that take nothing
// or go away, signals, a terminal that closes or stops.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "print/print_support.h"
#include "settings/settings.h"
#include "support/e2e.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using qmtest::TmuxOptions;
using qmtest::TmuxSession;
using namespace qmtest::printing;
using Env = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";
const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";

int msSince(Clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A FIFO as the printer with a reader that opens it and reads only when asked.
class FifoPrinter {
  public:
    explicit FifoPrinter(const std::string& path) : path_(path) {
        ::unlink(path.c_str());
        ::mkfifo(path.c_str(), 0600);
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoPrinter() { leave(); }
    // Waits until the FIFO holds all it can, so that the program's writes
    // go nowhere: a writer of its own, opened for the look, finds no room.
    // False when it did not fill within the timeout.
    bool waitFull(int timeoutMs = 5000) {
        return qmtest::eventually(
            [&] {
                const int w = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w < 0) return false;
                pollfd p{w, POLLOUT, 0};
                const bool full = ::poll(&p, 1, 0) == 0;
                ::close(w);
                return full;
            },
            timeoutMs);
    }
    void leave() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Reads until `count` bytes have come, the writer has gone, or nothing
    // came for `quietMs`.
    Bytes read(size_t count, int quietMs = 3000) {
        Bytes got;
        char buf[65536];
        auto last = Clock::now();
        while (got.size() < count && msSince(last) < quietMs) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
            if (n == 0) break;
            if (n > 0) {
                got.append(buf, static_cast<size_t>(n));
                last = Clock::now();
            }
        }
        return got;
    }

  private:
    std::string path_;
    int fd_ = -1;
};

// Drive C is the tree, whose AUTOEXEC.BAT names C:\DATA: the settings say
// no header box, so the printer stream starts with the setup codes and the
// file. BIG.TXT is far more than a FIFO holds.
class Hardening : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.file("autoexec.bat", "SET QUILDATA=C:\\DATA\r\n");
        settings::SettingsRecord r;
        r.headerOff = 1;
        tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
        tree.file("docs/BIG.TXT", numberedLines(1, 999) + Bytes(4'000'000, 'x'));
    }

    Env env() {
        return {{"QUILLMARK_DRIVES", "C=" + tree.root()},
                {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
                {"QUILLMARK_LPT", fifo()},
                {"QUILLMARK_MOUSE", "0"}};
    }
    TmuxOptions terminal() {
        TmuxOptions o;
        o.cwd = tree.path("docs");
        o.env = env();
        return o;
    }
    std::string fifo() { return tree.path("lpt.fifo"); }

    // qmcl from a script, standard error kept.
    pid_t startQmcl(const std::string& name, int& errFd) {
        int err[2];
        if (::pipe(err) != 0) return -1;
        pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(err[1], 2);
            int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(in, 1);
            for (const auto& kv : env()) ::setenv(kv.first.c_str(), kv.second.c_str(), 1);
            if (::chdir(tree.path("docs").c_str()) != 0) _exit(126);
            ::execl(qmcl.c_str(), "qmcl", name.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::close(err[1]);
        errFd = err[0];
        return pid;
    }
    // Waits (bounded) for the program; its wait status, or -1.
    static int waitEnd(pid_t pid, int timeoutMs) {
        int status = 0;
        if (qmtest::eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs))
            return status;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return -1;
    }
    static std::string readAllFd(int fd) {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        ::close(fd);
        return out;
    }

    // Through the title to the main screen, BIG.TXT marked, printing.
    static void startPrinting(TmuxSession& s) {
        qmtest::toMainScreen(s, "PATH:C:\\DOCS");
        // The cursor starts on the root's cell: BIG.TXT is the last one.
        s.sendKeys({"End"});
        ASSERT_TRUE(s.waitFor("BIG.TXT           FILE SIZE")) << s.lastCapture();
        s.sendKeys({"Space"});
        ASSERT_TRUE(s.waitForGone("BIG.TXT     \xE2\x96\xA0")) << s.lastCapture();
        s.sendKeys({"p"});
        ASSERT_TRUE(s.waitFor("[P]rint")) << s.lastCapture();
        s.sendKeys({"p"});
        ASSERT_TRUE(s.waitFor("Press [Esc] to abort")) << s.lastCapture();
    }

    qmtest::TempTree tree;
};

// ---- Printers that take nothing, or go away ------------------------------------

TEST_F(Hardening, AReaderThatNeverReadsIsStoppedByOneSigtermWithTheEndCodeTried) {
    FifoPrinter printer(fifo());
    int err = -1;
    pid_t pid = startQmcl("BIG.TXT", err);
    ASSERT_GT(pid, 0);
    // The FIFO fills and the reader takes nothing more.
    ASSERT_TRUE(printer.waitFull());
    ::kill(pid, SIGTERM);
    // One SIGTERM ends it through its own way out (status 3, not the end
    // from the handler that would follow if it stayed stuck).
    int status = waitEnd(pid, 5000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 3);
    std::string message = readAllFd(err);
    EXPECT_NE(message.find("qmcl: printing stopped.\n"), std::string::npos) << message;
    // What the printer never took is said, with the count.
    EXPECT_NE(message.find("bytes not printed)"), std::string::npos) << message;
}

TEST_F(Hardening, SighupStillHandsThePrinterWhatItWasGiven) {
    FifoPrinter printer(fifo());
    int err = -1;
    pid_t pid = startQmcl("BIG.TXT", err);
    ASSERT_GT(pid, 0);
    // The FIFO is full and more is gathered in the program when the hang-up
    // comes. The reader waits until the program has taken the hang-up,
    // while the printer still takes nothing, then reads everything that
    // still arrives.
    ASSERT_TRUE(printer.waitFull());
    ::kill(pid, SIGHUP);
    ASSERT_TRUE(qmtest::signalTaken(pid, SIGHUP));
    Bytes got = printer.read(100'000'000, 2000);
    int status = waitEnd(pid, 5000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    readAllFd(err);
    const Bytes start = setupCodes('P', false) + "line 001";
    ASSERT_GE(got.size(), start.size());
    EXPECT_EQ(escaped(got.substr(0, start.size())), escaped(start));
    // More than the FIFO itself holds: the program's own block went out.
    EXPECT_GT(got.size(), 65536u);
}

TEST_F(Hardening, ASigtermInThePrintJobEndsItWithTheFormFeedAndTheEndCode) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    FifoPrinter printer(fifo());
    TmuxSession s({quillmark}, terminal());
    startPrinting(s);
    ASSERT_TRUE(printer.waitFull());
    ASSERT_TRUE(s.signalProgram(SIGTERM));
    // The reader takes everything that still comes, once the signal is in.
    Bytes got = printer.read(100'000'000, 2000);
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status, 4000)) << s.capture();
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    const Bytes tail = formFeed + endCode;
    ASSERT_GT(got.size(), tail.size());
    EXPECT_EQ(escaped(got.substr(got.size() - tail.size())), escaped(tail));
}

// The port as a printout: an ending signal in the middle of a job leaves
// the earlier PDF as it was and nothing beside it.
TEST_F(Hardening, AnEndingSignalInAPdfJobLeavesNoPartOfIt) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tree.file("job.pdf", "the old printout");
    // Long enough to be held in the middle.
    tree.file("docs/BIG.TXT", numberedLines(1, 999) + Bytes(40'000'000, 'x'));
    TmuxOptions o = terminal();
    for (auto& kv : o.env)
        if (kv.first == "QUILLMARK_LPT") kv.second = "pdf:" + tree.path("job.pdf");
    auto entries = [&] { return qmtest::commandOutput("ls -A '" + tree.root() + "'"); };
    for (int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signo));
        TmuxSession s({quillmark}, o);
        startPrinting(s);
        const pid_t pid = s.programPid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(qmtest::holdAtPrintout(pid, tree.root(), "job.pdf"))
            << "the job ended before it could be held";
        ::kill(pid, signo);
        ::kill(pid, SIGCONT);
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status)) << s.capture();
        EXPECT_EQ(status, 128 + signo);
        EXPECT_EQ(tree.read("job.pdf").substr(0, 40), "the old printout");
        EXPECT_EQ(entries(), "DATA\nautoexec.bat\ndocs\njob.pdf\n");
    }
}

TEST_F(Hardening, AReaderThatLeavesIsAPrinterThatStopped) {
    {
        SCOPED_TRACE("qmcl from a script: status 1 with the reason");
        FifoPrinter printer(fifo());
        int err = -1;
        pid_t pid = startQmcl("BIG.TXT", err);
        ASSERT_GT(pid, 0);
        printer.read(100'000);
        printer.leave();
        int status = waitEnd(pid, 6000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::string message = readAllFd(err);
        EXPECT_NE(message.find("Broken pipe"), std::string::npos) << message;
    }
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    {
        SCOPED_TRACE("quillmark: the trouble prompt, and the terminal stays sound");
        FifoPrinter printer(fifo());
        TmuxSession s({quillmark}, terminal());
        startPrinting(s);
        printer.read(100'000);
        printer.leave();
        ASSERT_TRUE(s.waitFor("OFF Line!     Continue?  (y/n)")) << s.lastCapture();
        s.sendKeys({"n"});
        // What the port still held is given up, and the box says why.
        ASSERT_TRUE(s.waitFor("PRINTER ERROR!  The printout was NOT printed:")) << s.lastCapture();
        EXPECT_NE(s.lastCapture().find("lpt.fifo: Broken pipe"), std::string::npos)
            << s.lastCapture();
        s.sendKeys({"a"});
        ASSERT_TRUE(s.waitForGone("PRINTER ERROR!")) << s.lastCapture();
        EXPECT_EQ(qmtest::quitWithYes(s), 0) << s.lastCapture();
        EXPECT_EQ(s.terminalRestoreProblems(), "");
    }
}

TEST_F(Hardening, AReaderThatNeverReadsNeitherHoldsEscNorSigterm) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    {
        SCOPED_TRACE("Esc brings the abort prompt");
        FifoPrinter printer(fifo());
        TmuxSession s({quillmark}, terminal());
        startPrinting(s);
        ASSERT_TRUE(printer.waitFull());
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitFor("[Esc] Abort ALL  [T]his file or  [C]ontinue")) << s.lastCapture();
        // Abort ALL: the form feed and the end code find the printer off
        // line, which the end of the job says, and then what was not printed.
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitFor("PRINTER NOT READY or Serial Printer.", 6000)) << s.lastCapture();
        s.sendKeys({"a"});
        ASSERT_TRUE(s.waitFor("PRINTER ERROR!  The printout was NOT printed:")) << s.lastCapture();
        EXPECT_NE(s.lastCapture().find("bytes not printed)"), std::string::npos) << s.lastCapture();
        s.sendKeys({"a"});
        ASSERT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
    }
    {
        SCOPED_TRACE("one SIGTERM ends it");
        FifoPrinter printer(fifo());
        TmuxSession s({quillmark}, terminal());
        startPrinting(s);
        ASSERT_TRUE(printer.waitFull());
        ASSERT_TRUE(s.signalProgram(SIGTERM));
        int status = -1;
        ASSERT_TRUE(s.waitForExit(status, 4000)) << s.capture();
        EXPECT_EQ(status, 128 + SIGTERM);
        EXPECT_EQ(s.terminalRestoreProblems(), "");
    }
}

TEST_F(Hardening, APrinterOnAFullDiskSaysSo) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespaces here";
    tree.dir("small");
    Env e = env();
    for (auto& kv : e)
        if (kv.first == "QUILLMARK_LPT") kv.second = tree.path("small/printer.out");
    // The printer file on a tmpfs of 16 KiB, in a mount namespace of its own.
    std::string out, err;
    int status = qmtest::runWithoutTerminal({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                                             "mount -t tmpfs -o size=16k tmpfs \"$0\" || exit 99; "
                                             ": > \"$0/printer.out\" && exec \"$1\" "
                                             "\"$2\"",
                                             tree.path("small"), qmcl, tree.path("docs/BIG.TXT")},
                                            e, out, err);
    if (status == 99) GTEST_SKIP() << "no tmpfs can be mounted here: " << err;
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("qmcl: Printer not ready! (" + tree.path("small/printer.out") +
                       ": No space left on device)"),
              std::string::npos)
        << err;
}

// ---- Type-ahead -----------------------------------------------------------------------

TEST_F(Hardening, APastedPathArrivesWhole) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string dirs = "deep/aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee";
    tree.file(dirs + "/target.txt", "the pasted one\r\n");
    tree.file("printer.out", "");
    TmuxOptions o = terminal();
    for (auto& kv : o.env)
        if (kv.first == "QUILLMARK_LPT") kv.second = tree.path("printer.out");
    TmuxSession s({quillmark}, o);
    qmtest::toMainScreen(s, "PATH:C:\\DOCS");
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("BIG.TXT           FILE SIZE")) << s.lastCapture();
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("[P]rint")) << s.lastCapture();
    s.sendKeys({"p"});
    ASSERT_TRUE(
        s.waitFor("\xE2\x95\x91"
                  "BIG.TXT      \xE2\x95\x91"))  // the confirm box on BIG.TXT
        << s.lastCapture();
    // 63 characters and Enter in one burst, as a paste arrives.
    const std::string path =
        "C:\\DEEP\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\TARGET.TXT";
    ASSERT_EQ(path.size(), 63u);
    s.sendBytes(path + "\r");
    const Bytes expected = setupCodes('P', false) + "the pasted one\r\n" + formFeed + endCode;
    qmtest::eventually([&] { return tree.read("printer.out").size() >= expected.size(); });
    EXPECT_EQ(escaped(tree.read("printer.out")), escaped(expected));
    EXPECT_EQ(s.capture().find("File not found!"), std::string::npos) << s.lastCapture();
}

// ---- Names beyond ASCII ------------------------------------------------------------------

TEST_F(Hardening, AUtf8NameIsListedTypedAndPrintedInCodePage437) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tree.file("cv/r\xC3\xA9sum\xC3\xA9.txt", "curriculum\r\n");  // résumé.txt
    tree.file("printer.out", "");
    settings::SettingsRecord r;  // the header box on
    tree.file("DATA/quil5.dat", std::string_view(reinterpret_cast<const char*>(&r), sizeof r));
    TmuxOptions o = terminal();
    o.cwd = tree.path("cv");
    for (auto& kv : o.env)
        if (kv.first == "QUILLMARK_LPT") kv.second = tree.path("printer.out");
    TmuxSession s({quillmark}, o);
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("R\xC3\x89SUM\xC3\x89.TXT")) << s.lastCapture();  // listed as RÉSUMÉ.TXT
    s.sendKeys({"End"});
    ASSERT_TRUE(s.waitFor("R\xC3\x89SUM\xC3\x89.TXT        FILE SIZE")) << s.lastCapture();
    auto printed = [&](size_t atLeast) {
        qmtest::eventually([&] { return tree.read("printer.out").size() >= atLeast; });
        return tree.read("printer.out");
    };
    // The file under the cursor: its DOS name in the header box.
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("[P]rint")) << s.lastCapture();
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("\xE2\x95\x91R\xC3\x89SUM\xC3\x89.TXT   \xE2\x95\x91"))
        << s.lastCapture();
    s.sendKeys({"Enter"});
    Bytes first = printed(400);
    EXPECT_NE(first.find("\xB3 R\x90SUM\x90.TXT "), std::string::npos) << escaped(first);
    EXPECT_NE(first.find("curriculum\r\n"), std::string::npos) << escaped(first);
    ASSERT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
    // Typed as UTF-8 at the confirm box: é comes as 82h and matches.
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("[P]rint")) << s.lastCapture();
    s.sendKeys({"p"});
    ASSERT_TRUE(s.waitFor("\xE2\x95\x91R\xC3\x89SUM\xC3\x89.TXT   \xE2\x95\x91"))
        << s.lastCapture();
    s.sendText("r\xC3\xA9sum\xC3\xA9.txt");
    ASSERT_TRUE(s.waitFor("r\xC3\xA9sum\xC3\xA9.txt")) << s.lastCapture();
    s.sendKeys({"Enter"});
    Bytes both = printed(first.size() + 400);
    EXPECT_NE(both.find("curriculum\r\n", first.size()), std::string::npos) << escaped(both);
    EXPECT_EQ(s.capture().find("File not found!"), std::string::npos) << s.lastCapture();
}

// ---- A terminal too small for the screen --------------------------------------------

TEST_F(Hardening, PrintingGoesOnWhileTheTerminalIsTooSmallAndTheScreenComesBackAtOnce) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    FifoPrinter printer(fifo());
    TmuxSession s({quillmark}, terminal());
    startPrinting(s);
    printer.read(200'000);
    s.resize(40, 10);
    ASSERT_TRUE(s.waitFor("Please make this terminal at least 80")) << s.lastCapture();
    // A key typed at the line is not acted on (Esc, q and Ctrl-C would end
    // the program).
    s.sendKeys({"x"});
    Bytes whileSmall = printer.read(300'000);
    EXPECT_EQ(whileSmall.size(), 300'000u) << "printing stopped while the terminal was small";
    // The printer takes nothing more, and the screen still comes back: it
    // does not wait for the job to move on.
    ASSERT_TRUE(printer.waitFull());
    s.resize(80, 25);
    ASSERT_TRUE(s.waitFor("Press [Esc] to abort")) << s.lastCapture();
    printer.read(50'000);
    EXPECT_EQ(s.capture().find("Abort ALL"), std::string::npos) << s.lastCapture();
    EXPECT_EQ(s.rowText(3, 0, 1), "║");
}

TEST_F(Hardening, KeysTypedAtTheLineAskingForALargerTerminalAreNotActedOn) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TmuxSession s({quillmark}, terminal());
    ASSERT_TRUE(s.waitFor(" Press a key ")) << s.lastCapture();
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitFor("Pmode: I ")) << s.lastCapture();
    s.resize(40, 10);
    ASSERT_TRUE(s.waitFor("Please make this terminal at least 80")) << s.lastCapture();
    // F2 would change the print mode, S open the settings. The program has
    // read both (F2 is three bytes, S one) before the terminal grows.
    const pid_t pid = s.programPid();
    ASSERT_GT(pid, 0);
    const unsigned long long before = qmtest::bytesRead(pid);
    s.sendKeys({"F2"});
    s.sendKeys({"s"});
    ASSERT_TRUE(qmtest::eventually([&] { return qmtest::bytesRead(pid) >= before + 4; }));
    s.resize(80, 25);
    ASSERT_TRUE(s.waitFor("PATH:C:\\DOCS")) << s.lastCapture();
    std::string screen = s.capture();
    EXPECT_NE(screen.find("Pmode: I "), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Quit Quillmark?"), std::string::npos) << screen;
    // And the program goes on where it was.
    s.sendKeys({"F2"});
    ASSERT_TRUE(s.waitFor("Pmode: II ")) << s.lastCapture();
}

// ---- The terminal goes away or stops ------------------------------------------------

// Whether the process is still there (a zombie counts as gone).
bool alive(pid_t pid) {
    const char state = qmtest::processState(pid);
    return state != 0 && state != 'Z';
}

// Whether the process is stopped (job control).
bool stopped(pid_t pid) {
    return qmtest::processState(pid) == 'T';
}

TEST_F(Hardening, StopAndContinueGiveTheShellACleanTerminalAndThenTheWholeScreenBack) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TmuxOptions o = terminal();
    o.env.push_back({"QUILLMARK_MOUSE", "1"});
    TmuxSession s({quillmark}, o);
    qmtest::toMainScreen(s, "PATH:C:\\DOCS");
    pid_t pid = s.programPid();
    for (const char* how : {"SIGTSTP", "Ctrl-Z"}) {
        SCOPED_TRACE(how);
        if (std::string(how) == "SIGTSTP")
            ASSERT_TRUE(s.signalProgram(SIGTSTP));
        else
            s.sendKeys({"C-z"});
        ASSERT_TRUE(qmtest::eventually([&] { return stopped(pid); }, 3000));
        EXPECT_EQ(s.terminalGivenBackProblems(), "");
        ASSERT_TRUE(s.signalProgram(SIGCONT));
        ASSERT_TRUE(s.waitFor("PATH:C:\\DOCS")) << s.lastCapture();
        EXPECT_EQ(s.paneFormat("#{alternate_on}"), "1");
        EXPECT_EQ(s.paneFormat("#{mouse_any_flag}#{mouse_sgr_flag}"), "11");
        EXPECT_EQ(
            s.rowText(3),
            "║  View ║ Print ║ File ║ Redirect>file║ X Drive ║ Dir ║ Set  ║ Help ║ Quit QM  ║");
        // Keys work and are not echoed: the program has its modes again.
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitFor("Quit Quillmark?")) << s.lastCapture();
        s.sendKeys({"n"});
        ASSERT_TRUE(s.waitForGone("Quit Quillmark?")) << s.lastCapture();
    }
}

TEST_F(Hardening, TheTerminalClosedWithSighupIgnoredStillEndsTheProgram) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    const std::vector<std::vector<std::string>> programs = {{quillmark}, {qmcl}};
    for (const auto& program : programs) {
        SCOPED_TRACE(program[0]);
        std::vector<std::string> argv = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""};
        argv.insert(argv.end(), program.begin(), program.end());
        TmuxSession s(argv, terminal());
        ASSERT_TRUE(s.started());
        // quillmark's title waits for a key; qmcl without a name, its usage box.
        ASSERT_TRUE(s.waitFor(program[0] == qmcl ? "Press a Key" : " Press a key "))
            << s.lastCapture();
        pid_t pid = s.programPid();
        ASSERT_GT(pid, 0);
        s.closeTerminal();
        EXPECT_TRUE(qmtest::eventually([&] { return !alive(pid); }, 3000))
            << "still running, at full CPU";
        if (alive(pid)) ::kill(pid, SIGKILL);
    }
}

}  // namespace
