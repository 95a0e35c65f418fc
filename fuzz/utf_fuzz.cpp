// The converters on arbitrary bytes: each accepts exactly what converts
// back unchanged, and a refusal names an offset inside its input; the
// conversion straight from UTF-16LE bytes gives what the two steps through
// units give.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/utf.h"
#include "fuzz_support.h"

using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string units;
    std::string back;
    std::size_t bad_at = 0;
    if (utf8_to_utf16(bytes, units, bad_at)) {
        require(utf16_to_utf8(units, back, bad_at));
        require(back == bytes);
    } else {
        require(bad_at < size);
    }

    if (utf16le_to_units(bytes, units, bad_at)) {
        std::string le;
        append_utf16le(units, le);
        require(le == bytes);
        const std::size_t unpaired = find_unpaired_surrogate(units);
        const bool converted = utf16_to_utf8(units, back, bad_at);
        require(converted == (unpaired == std::u16string_view::npos));
        if (!converted) require(bad_at == unpaired);
        std::u16string again;
        if (converted) require(utf8_to_utf16(back, again, bad_at) && again == units);
        std::string straight;
        std::size_t straight_bad_at = 0;
        require(utf16le_to_utf8(bytes, straight, straight_bad_at) == converted);
        require(straight == back);
        if (!converted) require(straight_bad_at == 2 * unpaired);
    } else {
        require(size % 2 == 1 && bad_at == size - 1);
        std::string straight = "left over";
        require(!utf16le_to_utf8(bytes, straight, bad_at) && straight.empty() &&
                bad_at == size - 1);
    }
    return 0;
}
