// Printout ports and devices ("pdf:PATH"): one PDF for each print job, kept
// open through the job's waits for the user, put in place when it ends;
// what is sent outside a job a printout of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
        keep(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        keep(name);
        unsetenv(name);
    }
    void keep(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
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

        EXPECT_EQ(platform::takeFinishedPrintout(), pdf);

        // Outside a job (the print menu's form feed): no printout, and the
        // last one stays.
        send(channels, parallel, "\x0C");
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_EQ(pdfText(pdf), "first/|second/|");
        EXPECT_EQ(platform::takeFinishedPrintout(), "");

        // A job that prints no form leaves the last printout.
        channels.beginJob();
        send(channels, parallel, "\x1B@\x1B@");
        EXPECT_EQ(channels.endJob(), "");
        EXPECT_EQ(pdfText(pdf), "first/|second/|");
        EXPECT_EQ(platform::takeFinishedPrintout(), "");
    }
    // Nothing is left beside the printouts.
    EXPECT_EQ(run("ls -A '" + tree.root() + "'"), "lpt.pdf\nprn.pdf\n");
}

// "pdf:DIR/", or a directory that is there: a new printout for each job,
// named after its first file and its time, never over a file there.
TEST_F(PrintoutChannels, ADirectoryGetsANewPrintoutForEachJob) {
    tree.dir("lpt");
    tree.dir("prn");
    for (bool parallel : {true, false}) {
        SCOPED_TRACE(parallel ? "QUILLMARK_LPT" : "QUILLMARK_PRN");
        const std::string dir = tree.path(parallel ? "lpt" : "prn");
        // With the slash, and without it for a directory that is there.
        vars.set(parallel ? "QUILLMARK_LPT" : "QUILLMARK_PRN",
                 "pdf:" + dir + (parallel ? "/" : ""));
        PrinterChannels channels;
        std::vector<std::string> made;
        for (const char* text : {"one", "two"}) {
            channels.beginJob();
            send(channels, parallel, "\x1B@");
            channels.nameJob("C:\\DOCS\\REPORT.TXT");
            send(channels, parallel, std::string(text) + "\x0C\x1B@");
            EXPECT_EQ(channels.endJob(), "");
            made.push_back(platform::takeFinishedPrintout());
        }
        ASSERT_EQ(made.size(), 2u);
        EXPECT_NE(made[0], made[1]);
        for (const std::string& path : made) {
            EXPECT_EQ(path.rfind(dir + "/REPORT.TXT-", 0), 0u) << path;
            EXPECT_EQ(path.substr(path.size() - 4), ".pdf") << path;
        }
        EXPECT_EQ(pdfText(made[0]), "one/|");
        EXPECT_EQ(pdfText(made[1]), "two/|");
        // The form feed of the print menu makes none.
        send(channels, parallel, "\x0C");
        EXPECT_EQ(channels.endBurst(), "");
        EXPECT_EQ(run("ls '" + dir + "' | wc -l"), "2\n");
    }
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

// A fresh program state has no notes left to take and no port in place of
// QUILLMARK_LPT from before.
TEST_F(PrintoutChannels, AResetLeavesNoNotesAndNoPortFromBefore) {
    vars.set("QUILLMARK_LPT", "pdf:" + tree.path("out.pdf"));
    platform::setParallelPort("pdf:" + tree.path("before.pdf"));
    {
        PrinterChannels channels;
        channels.beginJob();
        send(channels, true,
             "a\x1BR\x01"
             "b\r\n");
        EXPECT_EQ(channels.endJob(), "");
    }
    platform::resetAllState();
    EXPECT_EQ(platform::takePrintoutNotes(), std::vector<std::string>{});
    PrinterChannels channels;
    channels.beginJob();
    send(channels, true, "c\r\n");
    EXPECT_EQ(channels.endJob(), "");
    EXPECT_EQ(pdfText(tree.path("before.pdf")), "ab/|");
    EXPECT_EQ(pdfText(tree.path("out.pdf")), "c/|");
}

TEST_F(PrintoutChannels, WithoutAPrinterEachJobIsAPdfInTheDocuments) {
    struct stat st;
    if (::stat("/dev/lp0", &st) == 0 || ::stat("/dev/usb/lp0", &st) == 0)
        GTEST_SKIP() << "this machine has a printer device, which stays the default";
    vars.unset("QUILLMARK_LPT");
    vars.set("HOME", tree.root());
    vars.set("XDG_CONFIG_HOME", tree.path("config"));
    auto job = [&](const std::string& name, const std::string& text) {
        PrinterChannels channels;
        channels.beginJob();
        send(channels, true, "\x1B@");
        channels.nameJob(name);
        channels.nameJob("C:\\OTHER.TXT");  // the first file names the job
        send(channels, true, text + "\x0C\x1B@");
        EXPECT_EQ(channels.endJob(), "");
        return channels.lastPrintout();
    };
    auto named = [](const std::string& path, const std::string& dir, const std::string& file) {
        // DIR/FILE-YYYY-MM-DD-HHMMSS.pdf
        const std::string head = dir + "/" + file + "-";
        return path.rfind(head, 0) == 0 && path.size() == head.size() + 21 &&
               path.substr(path.size() - 4) == ".pdf";
    };
    // No documents directory set up: the home directory.
    std::string first = job("C:\\DOCS\\REPORT.TXT", "report");
    EXPECT_TRUE(named(first, tree.root(), "REPORT.TXT")) << first;
    EXPECT_EQ(pdfText(first), "report/|");
    // The user's documents directory; a name taken in the same second is
    // not replaced but numbered.
    tree.dir("Documents");
    tree.file("config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    std::string a = job("a b?.txt", "one"), b = job("a b?.txt", "two");
    EXPECT_TRUE(named(a, tree.path("Documents"), "a_b_.txt")) << a;
    if (b.size() == a.size() + 2) {
        EXPECT_EQ(b, a.substr(0, a.size() - 4) + "-2.pdf");
    }
    EXPECT_EQ(pdfText(a), "one/|");
    EXPECT_EQ(pdfText(b), "two/|");
    EXPECT_EQ(platform::takeDocumentsPrintout(), b);
}

}  // namespace
}  // namespace qmtest
