// Query parsing of app links: any input either parses or raises UrlError,
// and a parsed map never holds an empty key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "analytics/network_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    try {
        const td::QueryMap m = td::NetworkUtils::ParseQueryParameters(url);
        for (const auto& [key, value] : m) {
            if (key.empty()) std::abort();
            // Values are escaped: no raw byte outside the address alphabet.
            for (unsigned char c : key + value)
                if (c <= ' ' || c >= 0x7f) std::abort();
        }
    } catch (const td::UrlError&) {}
    return 0;
}
