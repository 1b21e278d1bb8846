#include "files/files.h"

#include "files/output.h"

namespace td {

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view text, std::string* error, int* errnum) {
    OutputOptions opt;
    opt.streams = false;  // a stored file is a regular file or nothing
    opt.guarded = false;  // the program's own stored files are what it writes here
    opt.makeFolders = true;
    OutputFile out;
    if (out.Open(file, opt) && out.Write(text) && out.Commit()) return true;
    if (error) *error = out.Error();
    if (errnum) *errnum = out.ErrorNumber();
    return false;
}

}  // namespace td
