#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check.hpp"
#include "saved_connection.hpp"

namespace {

bool sameRecord(const tabrix::SavedConnection& a, const tabrix::SavedConnection& b) {
    if (a.version != b.version || a.mode != b.mode || a.edge != b.edge || bool(a.ha) != bool(b.ha))
        return false;
    return !a.ha || *a.ha == *b.ha;
}

}  // namespace

// A record that builds, written as the connection file and read back, builds
// to the same record; and the written file is itself canonical.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > tabrix::kMaxConnectionFileBytes) return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto record = tabrix::decodeSavedConnection(bytes);
    if (!record) return 0;
    auto built = tabrix::buildSavedConnection(*record);
    if (!built) return 0;

    std::string file = tabrix::serializeSavedConnection(built->saved);
    FUZZ_CHECK(!file.empty() && file.back() == '\n');
    auto reread = tabrix::decodeSavedConnection(file);
    FUZZ_CHECK(reread);
    auto rebuilt = tabrix::buildSavedConnection(*reread);
    FUZZ_CHECK(rebuilt);
    FUZZ_CHECK(sameRecord(rebuilt->saved, built->saved));
    FUZZ_CHECK(tabrix::serializeSavedConnection(rebuilt->saved) == file);
    return 0;
}
