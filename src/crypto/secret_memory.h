// Heap buffers that held clear passwords, keys or clear text: wiped before
// they go back to the heap.
#ifndef KQ_CRYPTO_SECRET_MEMORY_H
#define KQ_CRYPTO_SECRET_MEMORY_H

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>

namespace kq::crypto {

// Wipes `count` bytes of a C-heap buffer and frees it; NULL does nothing.
inline void DiscardSecret(void *bytes, std::size_t count) {
  if (bytes == nullptr) return;
  OPENSSL_cleanse(bytes, count);
  std::free(bytes);
}

}  // namespace kq::crypto

#endif
