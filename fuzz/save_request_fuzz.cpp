#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "file_saver.hpp"

// Input: a file name, a zero byte, then a Content-Type value. An accepted name
// never leaves the folder it is saved in, and the type check never accepts a
// type other than the extension's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto zero = input.find('\0');
    std::string_view name = input.substr(0, zero);
    std::string_view type =
        zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);

    if (!tabrix::validSaveName(name)) return 0;
    FUZZ_CHECK(name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos);
    FUZZ_CHECK(name.find("..") == std::string_view::npos);
    FUZZ_CHECK(name.front() != '.' && name.front() != ' ' && name.front() != '-');
    for (char c : name)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f);

    if (tabrix::saveContentTypeMatches(name, type)) {
        std::string_view ext = name.substr(name.rfind('.'));
        std::string_view expected = ext == ".pdf"    ? "application/pdf"
                                    : ext == ".csv"  ? "text/csv"
                                    : ext == ".json" ? "application/json"
                                                     : "image/png";
        FUZZ_CHECK(type.find(expected) != std::string_view::npos);
        auto before = type.substr(0, type.find(';'));
        FUZZ_CHECK(before.find_first_not_of(" \t") == before.find(expected));
    }
    return 0;
}
