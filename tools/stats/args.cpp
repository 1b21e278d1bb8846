/*
 * Reads the arguments once from left to right, filling the Args and answering with what the caller
 * is to do. Help and version return at once, so whatever follows them goes unchecked.
 */
#include "args.h"

#include "base/log.h"

namespace stats {

Parsed ParseArgs(const std::vector<std::string>& args, Args& out, std::string& error) {
    auto bad = [&](const std::string& why) {
        error = td::LogSafe(why);  // a value with a line break must not split the message
        return Parsed::Bad;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") return Parsed::Help;
        if (a == "--version") return Parsed::Version;
        if (a == "--html") {
            if (i + 1 >= args.size()) return bad("--html needs a file");
            out.html = args[++i];
            out.htmlGiven = true;
        } else if (a == "--from") {
            if (i + 1 >= args.size()) return bad("--from needs a source");
            // Taken as it stands, so a source whose name begins with a dash can be given this way.
            out.sources.emplace_back(args[++i]);
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option \"" + a + "\"");
        } else {
            out.sources.emplace_back(a);
        }
    }
    return out.sources.empty() ? Parsed::NoSources : Parsed::Run;
}

}  // namespace stats
