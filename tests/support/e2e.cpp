/*
 * Sets up the program's start from paths inside one tree, then drives it one key at a time.
 */
#include "support/e2e.h"

#include <gtest/gtest.h>

namespace qmtest {

TmuxOptions docsOnDriveD(const TempTree& tree,
                         const std::vector<std::pair<std::string, std::string>>& extra) {
    TmuxOptions o;
    o.cwd = tree.path("docs");
    o.env = {{"QUILLMARK_DRIVES", "C=/;D=" + tree.path("docs") + ";E=" + tree.root()},
             {"QUILLMARK_AUTOEXEC", tree.path("autoexec.bat")},
             {"QUILLMARK_LPT", tree.path("printer.out")},
             {"QUILLMARK_MOUSE", "0"}};
    for (const auto& kv : extra) o.env.push_back(kv);
    return o;
}

// A failed wait ends just this function, not the test that called it; the last screen captured
// goes into the message.
void keyThen(TmuxSession& s, const std::string& key, const std::string& text) {
    s.sendKeys({key});
    ASSERT_TRUE(s.waitFor(text)) << "after " << key << ":\n" << s.lastCapture();
}

}  // namespace qmtest
