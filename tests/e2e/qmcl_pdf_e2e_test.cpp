// qmcl --pdf from a script: the pages hold what would have been sent, the
// printer is left alone, and the exit statuses are those of printing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "print/print_support.h"
#include "printout/pdf_output.h"
#include "settings/settings.h"
#include "support/test_machine.h"
#include "support/tmux_driver.h"

namespace {

using namespace qmtest::printing;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string qmcl = std::string(QM_BIN_DIR) + "/qmcl";

std::string run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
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

    qmtest::TempTree tree;
};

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
    EXPECT_EQ(tree.read("out.pdf"), "the old printout");
    // The PDF cannot be made: the printer is not ready, and why.
    const std::string nowhere = tree.path("no/such/dir/out.pdf");
    EXPECT_EQ(qmclRun({"--pdf", nowhere, "A.TXT"}, err), 1);
    EXPECT_EQ(err, "qmcl: Printer not ready!\nqmcl: " + nowhere + ": No such file or directory\n");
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

}  // namespace
