// A zlib stream that inflates to far more than its own size: zeros at the
// best compression, about a thousand times smaller. Built from one
// compressed mebibyte of zeros repeated (each ends in a full flush, so that
// the copies stand alone), with the check value of the whole, so it is made
// in milliseconds without ever holding what it inflates to.
#pragma once

#include <cstdint>
#include <vector>

namespace kq::test {

// A complete zlib stream of `mebibytes` MiB of zeros.
std::vector<uint8_t> InflationBomb(uint32_t mebibytes);

}  // namespace kq::test
