// The DOS path resolver and the alias generator: for any host names in a
// directory, every DOS name the search gives opens the entry it was given
// for (each names a file of its own, and every file has one), and no path,
// however odd, resolves outside its drive.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/dos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // Up to the first NUL: host names, one a line; after it: a DOS path.
    size_t nul = input.find('\0');
    std::string_view names = input.substr(0, nul);
    std::string path = nul == std::string_view::npos ? "" : std::string(input.substr(nul + 1));

    qmtest::TestMachine m;
    qmfuzz::Installed installed(m);
    qmtest::TempTree tree;
    tree.dir("d");
    std::set<std::string> made;
    for (size_t at = 0; at <= names.size() && made.size() < 40;) {
        size_t end = names.find('\n', at);
        if (end == std::string_view::npos) end = names.size();
        std::string name(names.substr(at, end - at));
        at = end + 1;
        if (name.empty() || name == "." || name == ".." || name.size() > 60 ||
            name.find('/') != std::string::npos)
            continue;
        // Each file holds its own host name.
        if (made.insert(name).second) tree.file("d/" + name, name);
    }
    tree.enter();

    // Hidden entries too (names that begin with a dot).
    std::set<std::string> reached;
    size_t listed = 0;
    dos::FindBlock block;
    for (uint16_t rc = dos::findFirst("D\\*.*", 0x06, block); rc == dos::ok;
         rc = dos::findNext(block)) {
        ++listed;
        std::string dosPath = std::string("D\\") + block.name;
        dos::Handle h = -1;
        if (dos::openFile(dosPath.c_str(), dos::openRead, h) != dos::ok)
            qmfuzz::broken("a listed name does not open", block.name);
        char buf[128];
        uint32_t got = 0;
        dos::readFile(h, buf, sizeof buf, got);
        dos::closeFile(h);
        std::string content(buf, got);
        if (!made.count(content)) qmfuzz::broken("opened something not made", block.name);
        if (!reached.insert(content).second)
            qmfuzz::broken("two DOS names open one file", block.name);
    }
    if (listed != made.size())
        qmfuzz::broken("not every file is listed once",
                       std::to_string(listed) + " of " + std::to_string(made.size()));

    // Any path stays on its drive.
    std::string host = dos::hostPath(path.c_str());
    if (!host.empty() && host != tree.root() && host.rfind(tree.root() + "/", 0) != 0)
        qmfuzz::broken("a path resolved outside its drive", host);
    return 0;
}
