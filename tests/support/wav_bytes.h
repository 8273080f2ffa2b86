// RIFF WAVE files written by hand, so that the reader is not only tested against our writer.
#pragma once

#include <cstdint>
#include <vector>

namespace korvex::testing {

inline void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// PCM `format` 1 (or anything else, to be refused), with `data` as its samples; `declaredData`
// puts another size in the data chunk's header.
inline std::vector<uint8_t> wavFile(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                                    const std::vector<uint8_t>& data, uint32_t declaredData = 0xFFFFFFFF) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    put32(b, static_cast<uint32_t>(36 + data.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, format);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, static_cast<uint16_t>(channels * bits / 8));
    put16(b, bits);
    b.insert(b.end(), {'L', 'I', 'S', 'T'}); // a chunk the reader steps over
    put32(b, 4);
    b.insert(b.end(), {'I', 'N', 'F', 'O'});
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, declaredData == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : declaredData);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

} // namespace korvex::testing
