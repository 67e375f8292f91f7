// The file name from the command line: joined as DOS joins its command tail,
// and, when it is a path of the host, turned into the DOS path of the same
// file.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>

#include "charset/cp437.h"
#include "companion/companion.h"
#include "platform/dos.h"

namespace companion {

namespace {

std::string canonical(const std::string& path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool holds(const std::string& root, const std::string& dir) {
    if (root == "/") return true;
    return dir.compare(0, root.size(), root) == 0 &&
           (dir.size() == root.size() || dir[root.size()] == '/');
}

}  // namespace

std::string joinCommandLine(const std::vector<std::string>& args) {
    // DOS puts one blank between the arguments and the companion leaves out
    // every blank of the tail; what is left between them is nothing.
    std::string name;
    for (const std::string& a : args) name += a;
    return name;
}

std::string inCodePage437(const std::string& text) {
    std::string out;
    return charset::utf8ToCp437(text, out) ? out : text;
}

std::string dosNameFor(const std::string& given) {
    const bool driveLetter =
        given.size() >= 2 && std::isalpha(static_cast<unsigned char>(given[0])) && given[1] == ':';
    // The command line is UTF-8, DOS names are code page 437: "résumé.txt"
    // is typed with é as 82h, and so it goes into the header box.
    if (given.find('/') == std::string::npos || driveLetter) return inCodePage437(given);

    std::string path = given;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return {};
        path = std::string(cwd) + "/" + path;
    }
    // The directory is found as the host finds it (links followed); the last
    // component is left to the DOS layer, which follows a link there itself.
    size_t slash = path.rfind('/');
    std::string base = path.substr(slash + 1);
    std::string dir = canonical(slash == 0 ? "/" : path.substr(0, slash));
    if (base.empty() || dir.empty()) return {};

    int best = -1;
    std::string bestRoot;
    for (uint8_t d = 0; d < 26; ++d) {
        if (!dos::driveMapped(d)) continue;
        const char root[] = {static_cast<char>('A' + d), ':', '\\', 0};
        std::string host = canonical(dos::hostPath(root));
        if (host.empty() || !holds(host, dir)) continue;
        if (best < 0 || host.size() > bestRoot.size()) {
            best = d;
            bestRoot = host;
        }
    }
    // A file that no drive holds cannot be reached: it is not printed, and
    // no other file is tried in its place.
    if (best < 0) return {};

    std::string out = {static_cast<char>('A' + best), ':', '\\'};
    std::string rest = bestRoot == "/" ? dir.substr(1) : dir.substr(bestRoot.size());
    for (char c : rest) {
        if (c == '/' && (out.empty() || out.back() == '\\')) continue;
        out += c == '/' ? '\\' : c;
    }
    if (out.back() != '\\') out += '\\';
    return inCodePage437(out + base);
}

}  // namespace companion
