// Printing in a real terminal: the printer is a file (quillmark's parallel
// port) or a raw CUPS queue of a spooler started for the test (quillmarks'
// DOS printer device); what it receives is compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "print/print_support.h"
#include "support/e2e.h"
#include "support/spooler.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using namespace qmtest::printing;
using qmtest::commandOutput;
using qmtest::key;
using qmtest::readAll;
using qmtest::TmuxOptions;
using qmtest::TmuxSession;

const std::string quillmark = std::string(QM_BIN_DIR) + "/quillmark";
const std::string quillmarks = std::string(QM_BIN_DIR) + "/quillmarks";
const platform::DateTime fileTime{1991, 3, 7, 9, 41, 0};

platform::DateTime localNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Polls until `get` gives at least `size` bytes; bounded.
template <typename Get>
std::string waitForBytes(Get get, size_t size, int timeoutMs = 10000) {
    std::string got;
    qmtest::eventually([&] { return (got = get()).size() >= size; }, timeoutMs);
    return got;
}

const Bytes alphaText = "alpha 1\r\n\r\n\r\n\r\nalpha 5\r\n";
const Bytes gammaText = "gamma\r\n";

// The job of the tests: ALPHA.TXT and GAMMA.TXT in print mode 2 with the
// header box, each followed by a form feed; line numbers when asked, with
// or without the CR ahead of them.
std::vector<Piece> twoFileJob(const platform::DateTime& now, bool numbers, bool cr) {
    const Bytes n = cr ? "\r" : "";
    std::vector<Piece> p = {{"setup codes", setupCodes()}};
    add(p, headerBox("ALPHA.TXT", now, fileTime));
    if (numbers) {
        add(p, {{"alpha", n + "    1 alpha 1\r\n" + n + "    2 \n" + n + "    3 alpha 5\r\n"}});
    } else {
        add(p, {{"alpha", "alpha 1\r\n\nalpha 5\r\n"}});
    }
    add(p, {{"end of alpha", formFeed}});
    add(p, headerBox("GAMMA.TXT", now, fileTime));
    add(p, {{"gamma", numbers ? n + "    1 gamma\r\n" : gammaText},
            {"end of gamma", formFeed},
            {"end code", endCode}});
    return p;
}

size_t sizeOf(const std::vector<Piece>& pieces) {
    size_t n = 0;
    for (const Piece& p : pieces) n += p.bytes.size();
    return n;
}

// The header holds the minute the file was opened: the one before the job
// or the one after it.
::testing::AssertionResult jobPrinted(const Bytes& printed, const platform::DateTime& before,
                                      const platform::DateTime& after, bool numbers, bool cr) {
    auto first = streamIs(printed, twoFileJob(before, numbers, cr));
    if (first) return first;
    auto second = streamIs(printed, twoFileJob(after, numbers, cr));
    return second ? second : first;
}

class PrintInATerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        tree.file("docs/alpha.txt", alphaText, fileTime);
        tree.file("docs/beta.txt", "beta\r\n", fileTime);
        tree.file("docs/gamma.txt", gammaText, fileTime);
        tree.dir("data");
        tree.file("autoexec.bat", "SET QUILDATA=E:\\DATA\r\n");
        tree.file("printer.out", "printed before\r\n");
    }

    TmuxOptions options(std::vector<std::pair<std::string, std::string>> extra = {}) {
        return qmtest::docsOnDriveD(tree, extra);
    }

    static void toMainScreen(TmuxSession& s) {
        qmtest::toMainScreen(s, "PATH:D:\\", "ALPHA.TXT         FILE SIZE");
    }

    // The cursor starts on ALPHA.TXT. Marks ALPHA.TXT and GAMMA.TXT.
    static void markAlphaAndGamma(TmuxSession& s) {
        key(s, "Space", "ALPHA.TXT   \xE2\x97\x84");  // the mark, 11h
        key(s, "Right", "BETA.TXT          FILE SIZE");
        key(s, "Right", "GAMMA.TXT         FILE SIZE");
        key(s, "Space", "GAMMA.TXT   \xE2\x97\x84");
    }

    // P, print mode 2, print.
    static void printInModeTwo(TmuxSession& s) {
        key(s, "p", "[P]rint");
        key(s, "F2", "Pmode: II ");
        s.sendKeys({"p"});
    }

    qmtest::TempTree tree;
};

TEST_F(PrintInATerminal, MarkedFilesGoToTheParallelPortFile) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    markAlphaAndGamma(s);
    platform::DateTime before = localNow();
    printInModeTwo(s);
    const size_t expected = 16 + sizeOf(twoFileJob(before, false, true));
    Bytes printed = waitForBytes([&] { return readAll(tree.path("printer.out")); }, expected);
    platform::DateTime after = localNow();
    // Appended: what was printed before stays.
    ASSERT_EQ(printed.substr(0, 16), "printed before\r\n");
    EXPECT_TRUE(jobPrinted(printed.substr(16), before, after, false, true));
    // Unmarked as they printed; the menu bar is back.
    ASSERT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
    EXPECT_EQ(s.rowText(5, 1, 13), "ALPHA.TXT    ");
    EXPECT_EQ(s.rowText(5, 27, 13), "GAMMA.TXT    ");
}

TEST_F(PrintInATerminal, NothingMarkedConfirmsOrTakesATypedName) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    key(s, "Right", "BETA.TXT          FILE SIZE");
    const std::string printer = tree.path("printer.out");
    size_t expected = readAll(printer).size();
    auto job = [&](const std::string& answerKey, const std::string& typed, const Bytes& file) {
        key(s, "p", "[P]rint");
        key(s, "h", "[H]eader toggle             OFF");
        key(s, "p",
            "\xE2\x95\x91"
            "BETA.TXT     \xE2\x95\x91");  // the confirm box on BETA.TXT
        if (!typed.empty()) {
            key(s, typed.substr(0, 1), "\xE2\x95\x91" + typed.substr(0, 1) + " ");
            s.sendText(typed.substr(1));
            ASSERT_TRUE(s.waitFor(typed)) << s.lastCapture();
        }
        s.sendKeys({answerKey});
        const Bytes stream = setupCodes() + file + endCode;
        expected += stream.size();
        Bytes printed = waitForBytes([&] { return readAll(printer); }, expected);
        EXPECT_EQ(escaped(printed.substr(printed.size() - std::min(printed.size(), stream.size()))),
                  escaped(stream));
        ASSERT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
        // Each job turned the header off and on again in the menu: back to on.
        key(s, "p", "[P]rint");
        key(s, "h", "[H]eader toggle             ON ");
        // The menu must be gone before the next key: an Esc with a letter
        // right after it reads as that letter with Alt.
        s.sendKeys({"Escape"});
        ASSERT_TRUE(s.waitForGone("[P]rint")) << s.lastCapture();
    };
    job("Enter", "", "beta\r\n" + formFeed);
    job("Enter", "gamma.txt", gammaText + formFeed);
    // Esc: the setup codes and the end code, nothing else.
    job("Escape", "", "");
    EXPECT_EQ(readAll(printer).size(), expected);
}

TEST_F(PrintInATerminal, FileGoneSinceMarkingEndsTheJobAndRedraws) {
    TmuxSession s({quillmark}, options());
    toMainScreen(s);
    key(s, "Space", "ALPHA.TXT   \xE2\x97\x84");
    ASSERT_EQ(unlink(tree.path("docs/alpha.txt").c_str()), 0);
    key(s, "p", "[P]rint");
    key(s, "p", "File not found!  Press a key");
    key(s, "x", "Redirect>file");
    ASSERT_TRUE(s.waitForGone("ALPHA.TXT")) << s.lastCapture();
    EXPECT_EQ(escaped(readAll(tree.path("printer.out"))),
              escaped("printed before\r\n" + setupCodes()));
}

// The parallel port as a printout: the job's two files are two forms of
// one PDF, put in place when the job ends; a job that waits at the name box
// is still one printout.
TEST_F(PrintInATerminal, PrintoutPortMakesOnePdfForEachJob) {
    if (std::system("command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    const std::string pdf = tree.path("job.pdf");
    auto text = [&] { return commandOutput("pdftotext -layout '" + pdf + "' - 2>/dev/null"); };
    TmuxSession s({quillmark}, options({{"QUILLMARK_LPT", "pdf:" + pdf}}));
    toMainScreen(s);
    markAlphaAndGamma(s);
    key(s, "p", "[P]rint");
    key(s, "h", "[H]eader toggle             OFF");
    s.sendKeys({"p"});
    // Where the pages went, until a key.
    const std::string notice = "\xE2\x95\x91 " + pdf + " ";
    ASSERT_TRUE(s.waitFor(notice)) << s.lastCapture();
    EXPECT_EQ(waitForBytes(text, 1), "alpha 1\n\n\n\nalpha 5\n\fgamma\n\f");
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForGone(notice)) << s.lastCapture();

    // Nothing marked: no printout while the name box waits, one after.
    key(s, "Left", "BETA.TXT          FILE SIZE");
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "BETA.TXT     \xE2\x95\x91");
    EXPECT_EQ(text(), "alpha 1\n\n\n\nalpha 5\n\fgamma\n\f");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor(notice)) << s.lastCapture();
    auto beta = [&] {
        std::string t = text();
        return t.rfind("beta", 0) == 0 ? t : std::string();
    };
    EXPECT_EQ(waitForBytes(beta, 1), "beta\n\f");
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForGone(notice)) << s.lastCapture();
    EXPECT_EQ(readAll(tree.path("printer.out")), "printed before\r\n");
}

// A machine without a printer: the job's pages are a new PDF in the home
// directory (no documents directory set up), named after the file, and the
// program says where.
TEST_F(PrintInATerminal, WithoutAPrinterThePrintoutIsNamedOnTheScreen) {
    if (std::system("command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    tree.dir("home");
    TmuxSession s({quillmark}, options({{"QUILLMARK_LPT", "pdf:"}, {"HOME", tree.path("home")}}));
    toMainScreen(s);
    key(s, "Right", "BETA.TXT          FILE SIZE");
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "BETA.TXT     \xE2\x95\x91");
    s.sendKeys({"Enter"});
    ASSERT_TRUE(s.waitFor("The printout is in this PDF file:")) << s.lastCapture();
    const std::string shown = s.lastCapture();
    const size_t at = shown.find(tree.path("home/BETA.TXT-"));
    const std::string path = shown.substr(at, shown.find(".pdf", at) + 4 - at);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    s.sendKeys({"a"});
    ASSERT_TRUE(s.waitForGone("The printout is in this PDF file:")) << s.lastCapture();
}

// ---- A spooler of the test's own --------------------------------------------------

using qmtest::SocketPrinter;
using qmtest::Spooler;

TEST_F(PrintInATerminal, RawCupsQueueGetsTheSameBytesButTheCrAheadOfNumbers) {
    if (auto why = qmtest::whyNoSpooler(); !why.empty()) GTEST_SKIP() << why;
    SocketPrinter device;
    ASSERT_NE(device.port(), 0);
    Spooler spooler(tree);
    if (!spooler.running()) GTEST_SKIP() << "cupsd did not start";
    ASSERT_TRUE(spooler.addRawQueue("qmraw", device.port()));

    // The same keys in each program; the session lasts until the printer
    // has the whole job.
    auto printWith = [&](const std::string& program, const TmuxOptions& o, auto printed,
                         size_t size) {
        TmuxSession s({program}, o);
        toMainScreen(s);
        key(s, "C-n", "Line numbering on:");
        EXPECT_TRUE(s.waitForGone("Line numbering on:")) << s.lastCapture();
        markAlphaAndGamma(s);
        printInModeTwo(s);
        Bytes got = waitForBytes(printed, size, 20000);
        EXPECT_EQ(s.capture().find("PRINTER ERROR"), std::string::npos) << s.lastCapture();
        return got;
    };

    platform::DateTime before = localNow();
    Bytes viaPort = printWith(
                        quillmark, options(), [&] { return readAll(tree.path("printer.out")); },
                        16 + sizeOf(twoFileJob(before, true, true)))
                        .substr(16);
    Bytes viaSpooler = printWith(
        quillmarks, options({{"QUILLMARK_PRN", "cups:qmraw"}, {"CUPS_SERVER", spooler.server()}}),
        [&] { return device.bytes(); }, sizeOf(twoFileJob(before, true, false)));
    platform::DateTime after = localNow();

    EXPECT_TRUE(jobPrinted(viaPort, before, after, true, true));
    EXPECT_TRUE(jobPrinted(viaSpooler, before, after, true, false)) << spooler.log();
    // One raw job for the whole print job.
    waitForBytes([&] { return std::string(static_cast<size_t>(device.jobs()), 'j'); }, 1);
    EXPECT_EQ(device.jobs(), 1);

    // A queue that refuses jobs: the printout is not lost in silence.
    ASSERT_EQ(Spooler::run({"cupsreject", "-h", spooler.server(), "qmraw"}), 0);
    TmuxSession s({quillmarks},
                  options({{"QUILLMARK_PRN", "cups:qmraw"}, {"CUPS_SERVER", spooler.server()}}));
    toMainScreen(s);
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "ALPHA.TXT    \xE2\x95\x91");
    key(s, "Enter", "The printout was NOT printed:");
    EXPECT_TRUE(s.waitFor("CUPS qmraw: ")) << s.lastCapture();
    key(s, "x", "Redirect>file");
    EXPECT_EQ(device.jobs(), 1);
}

// Where the spooler's library is not installed (here hidden under an empty
// file, in a mount namespace of the program's own), a job for a queue is
// refused with that reason, and the program goes on.
TEST_F(PrintInATerminal, CupsQueueWithoutTheSpoolerLibraryIsRefusedWithTheReason) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding a library in a mount namespace needs root";
    if (Spooler::run({"unshare", "-m", "true"}) != 0) GTEST_SKIP() << "no mount namespaces here";
    const std::string hideLibrary =
        "PATH=$PATH:/usr/sbin:/sbin; "
        "lib=$(ldconfig -p | sed -n 's/.*libcups\\.so\\.2 .*=> //p' | head -n 1); "
        "[ -z \"$lib\" ] || mount --bind /dev/null \"$lib\" || exit 99; exec \"$0\"";
    TmuxSession s({"unshare", "-m", "/bin/sh", "-c", hideLibrary, quillmarks},
                  options({{"QUILLMARK_PRN", "cups:qmraw"}}));
    toMainScreen(s);
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "ALPHA.TXT    \xE2\x95\x91");
    key(s, "Enter", "The printout was NOT printed:");
    EXPECT_TRUE(s.waitFor("CUPS is not installed (")) << s.lastCapture();
    key(s, "x", "Redirect>file");
}

// A print job that waits for the user in the middle (the name box after the
// setup codes) is still one spooler job; a cups-pdf queue gets the job
// rendered, as one job of type application/pdf.
TEST_F(PrintInATerminal, JobWithAWaitIsOneSpoolerJobAndCupsPdfSendsPages) {
    if (auto why = qmtest::whyNoSpooler({"pdftotext"}); !why.empty()) GTEST_SKIP() << why;
    SocketPrinter rawDevice, pdfDevice;
    ASSERT_NE(rawDevice.port(), 0);
    ASSERT_NE(pdfDevice.port(), 0);
    Spooler spooler(tree);
    if (!spooler.running()) GTEST_SKIP() << "cupsd did not start";
    ASSERT_TRUE(spooler.addRawQueue("qmraw", rawDevice.port()));
    ASSERT_TRUE(spooler.addRawQueue("qmpdf", pdfDevice.port()));

    // Nothing marked: the setup codes, the name box, Enter, the file; the
    // session lasts until the printer has the job.
    auto printAlpha = [&](const std::string& prn, SocketPrinter& device) {
        const std::string queue = prn.substr(prn.find(':') + 1);
        TmuxSession s({quillmarks},
                      options({{"QUILLMARK_PRN", prn}, {"CUPS_SERVER", spooler.server()}}));
        toMainScreen(s);
        key(s, "p", "[P]rint");
        key(s, "h", "[H]eader toggle             OFF");
        key(s, "p",
            "\xE2\x95\x91"
            "ALPHA.TXT    \xE2\x95\x91");
        s.sendKeys({"Enter"});
        // Once the print job is over in the program, all its spooler jobs
        // were given; the count is final when the spooler has done with them
        // all and the printer has taken every one it completed.
        EXPECT_TRUE(s.waitFor("Redirect>file")) << s.lastCapture();
        EXPECT_EQ(s.capture().find("PRINTER ERROR"), std::string::npos) << s.lastCapture();
        EXPECT_TRUE(qmtest::eventually(
            [&] {
                return device.jobs() >= 1 && spooler.allJobsDone() &&
                       device.jobs() == spooler.completedJobs(queue);
            },
            20000))
            << spooler.log();
        return device.bytes();
    };

    const Bytes job = setupCodes() + "alpha 1\r\n\n\n\nalpha 5\r\n" + formFeed + endCode;
    EXPECT_EQ(escaped(printAlpha("cups:qmraw", rawDevice)), escaped(job)) << spooler.log();
    EXPECT_EQ(rawDevice.jobs(), 1);

    const Bytes pdf = printAlpha("cups-pdf:qmpdf", pdfDevice);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-") << spooler.log();
    EXPECT_EQ(pdfDevice.jobs(), 1);
    // The spooler took the raw job and the PDF job as what they are.
    const std::string log = spooler.log();
    EXPECT_NE(log.find("[Job 1] File of type application/vnd.cups-raw queued"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[Job 2] File of type application/pdf queued"), std::string::npos) << log;
    std::ofstream(tree.path("received.pdf"), std::ios::binary) << pdf;
    const std::string text =
        commandOutput("pdftotext -layout '" + tree.path("received.pdf") + "' -");
    EXPECT_EQ(text, "alpha 1\n\n\n\nalpha 5\n\f");
    // No file of the job's own was left behind.
    EXPECT_EQ(Spooler::run(
                  {"sh", "-c", "ls -d ${TMPDIR:-/tmp}/quillmark-?????? 2>/dev/null | grep -q ."}),
              1);
}

// A print job stopped by a signal while it waits for the user still closes
// its spooler job with what was sent: here the setup codes, before the name.
TEST_F(PrintInATerminal, SignalDuringAJobClosesItsSpoolerJob) {
    if (auto why = qmtest::whyNoSpooler(); !why.empty()) GTEST_SKIP() << why;
    SocketPrinter device;
    ASSERT_NE(device.port(), 0);
    Spooler spooler(tree);
    if (!spooler.running()) GTEST_SKIP() << "cupsd did not start";
    ASSERT_TRUE(spooler.addRawQueue("qmraw", device.port()));

    TmuxSession s({quillmarks},
                  options({{"QUILLMARK_PRN", "cups:qmraw"}, {"CUPS_SERVER", spooler.server()}}));
    toMainScreen(s);
    key(s, "p", "[P]rint");
    key(s, "p",
        "\xE2\x95\x91"
        "ALPHA.TXT    \xE2\x95\x91");
    ASSERT_TRUE(s.signalProgram(SIGTERM));
    int status = -1;
    ASSERT_TRUE(s.waitForExit(status)) << s.capture();
    EXPECT_EQ(s.terminalRestoreProblems(), "");
    // Stopped at the name box: the job ends as Abort ALL ends it, with a
    // form feed and the end code, and its one spooler job is closed.
    const std::string expected = setupCodes() + "\x0C\x1B@";
    EXPECT_EQ(escaped(waitForBytes([&] { return device.bytes(); }, expected.size(), 20000)),
              escaped(expected))
        << spooler.log();
    waitForBytes([&] { return std::string(static_cast<size_t>(device.jobs()), 'j'); }, 1);
    EXPECT_EQ(device.jobs(), 1);
}

}  // namespace
