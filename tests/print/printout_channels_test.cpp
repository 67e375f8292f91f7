// Printout ports and devices ("pdf:PATH"): one PDF for each print job, kept
// open through the job's waits for the user, put in place when it ends;
// what is sent outside a job a printout of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/printer_channels.h"
#include "support/test_machine.h"

namespace qmtest {
namespace {

using platform::PrinterChannels;

class Variables {
  public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~Variables() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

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

// The text of a PDF, its pages joined by "|", blank lines left out.
std::string pdfText(const std::string& path) {
    std::string text = run("pdftotext -layout '" + path + "' - 2>&1"), out;
    bool lineStart = true;
    for (char c : text) {
        if (c == '\f') {
            out += '|';
            lineStart = true;
        } else if (c == '\n') {
            if (!lineStart) out += '/';
            lineStart = true;
        } else {
            out += c;
            lineStart = false;
        }
    }
    return out;
}

void send(PrinterChannels& c, bool parallel, const std::string& bytes) {
    for (char ch : bytes) {
        if (parallel) {
            ASSERT_NE(c.parallelStatus() & 0x08, 0);
            c.parallelWrite(static_cast<uint8_t>(ch));
        } else {
            c.dosPrinterWrite(static_cast<uint8_t>(ch));
        }
    }
}

class PrintoutChannels : public ::testing::Test {
  protected:
    void SetUp() override {
        if (run("command -v pdftotext >/dev/null && echo y") != "y\n")
            GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
    }
    TempTree tree;
    Variables vars;
};

TEST_F(PrintoutChannels, OneJobIsOnePdfThroughItsWaits) {
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "QUILLMARK_LPT" : "QUILLMARK_PRN");
        const std::string pdf = tree.path(parallel ? "lpt.pdf" : "prn.pdf");
        vars.set(parallel ? "QUILLMARK_LPT" : "QUILLMARK_PRN", "pdf:" + pdf);
        PrinterChannels channels;
        channels.beginJob();
        send(channels, parallel,
             "\x1B@\x1B"
             "C\x42");
        // The job waits for the user (the name box): nothing is in place yet.
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_FALSE(tree.exists(parallel ? "lpt.pdf" : "prn.pdf"));
        send(channels, parallel,
             "first\r\n\x0C"
             "second\r\n\x0C\x1B@");
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_EQ(channels.endJob(), "");
        EXPECT_EQ(pdfText(pdf), "first/|second/|");

        // Outside a job (the print menu's form feed): a printout of its own.
        send(channels, parallel, "\x0C");
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_EQ(pdfText(pdf), "|");

        // A job that prints no form leaves the last printout.
        channels.beginJob();
        send(channels, parallel, "\x1B@\x1B@");
        EXPECT_EQ(channels.endJob(), "");
        EXPECT_EQ(pdfText(pdf), "|");
    }
    // Nothing is left beside the printouts.
    EXPECT_EQ(run("ls -A '" + tree.root() + "'"), "lpt.pdf\nprn.pdf\n");
}

TEST_F(PrintoutChannels, PrintoutThatCannotBeMadeIsNotReadyAndSaysWhy) {
    const std::string pdf = tree.path("no/such/dir/out.pdf");
    vars.set("QUILLMARK_LPT", "pdf:" + pdf);
    vars.set("QUILLMARK_PRN", "pdf:" + pdf);
    PrinterChannels channels;
    channels.beginJob();
    EXPECT_EQ(channels.parallelStatus() & 0x08, 0);
    channels.dosPrinterWrite('x');
    EXPECT_EQ(channels.endJob(),
              pdf + ": No such file or directory; " + pdf + ": No such file or directory");
}

TEST_F(PrintoutChannels, SkippedEscapesAreNamedOncePerPrintout) {
    vars.set("QUILLMARK_LPT", "pdf:" + tree.path("out.pdf"));
    PrinterChannels channels;
    platform::takePrintoutNotes();
    channels.beginJob();
    send(channels, true,
         "a\x1BR\x01"
         "b\x1BR\x02"
         "c\r\n");
    EXPECT_EQ(channels.endJob(), "");
    EXPECT_EQ(
        platform::takePrintoutNotes(),
        std::vector<std::string>{"ESC \"R\" (27 82) is not drawn: skipped with its parameters"});
    EXPECT_EQ(pdfText(tree.path("out.pdf")), "abc/|");
}

}  // namespace
}  // namespace qmtest
