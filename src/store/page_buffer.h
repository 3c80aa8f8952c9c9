#ifndef CLIENTS_STORE_PAGE_BUFFER_H_
#define CLIENTS_STORE_PAGE_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <memory>

namespace store {

// The size of a page of the system's file cache: 4 KiB on the systems this
// program is built for.
constexpr size_t kPageSize = 4096;

// The size of the blocks in which a look-up or a rewrite reads the
// ledger, so memory stays flat however large the ledger or one of its
// lines is. (A line reader holds a block and room before it for a line
// that the block's edge cuts; it grows past them only to hold a typed key
// longer than a block.)
constexpr size_t kBlockSize = size_t{1024} * 1024;
static_assert(kBlockSize % kPageSize == 0);

// A listing's blocks are smaller: it looks through each block once, for
// the CRs it drops, just after the system has copied it in, and a block of
// this size is then still in the processor's cache (docs/benchmark.md has
// the figures). A rewrite's blocks stay large, for fewer calls.
constexpr size_t kListingBlockSize = size_t{256} * 1024;
static_assert(kBlockSize % kListingBlockSize == 0);

// `size` rounded up to whole pages.
constexpr size_t WholePages(size_t size) {
  return (size + kPageSize - 1) / kPageSize * kPageSize;
}

// A buffer that starts on a page. The system copies between its file cache
// and a buffer at full speed only where both have their bytes at the same
// places within a page: bytes read from a page-aligned offset of a file
// into a page-aligned buffer, or written from where they stand at their
// place in the file's pages. Otherwise the copy runs markedly slower.
class PageBuffer {
 public:
  explicit PageBuffer(size_t size)
      : raw_(new char[size + kPageSize]),
        data_(raw_.get() +
              (kPageSize -
               reinterpret_cast<uintptr_t>(raw_.get()) % kPageSize)) {}

  char* data() { return data_; }
  const char* data() const { return data_; }

 private:
  std::unique_ptr<char[]> raw_;
  char* data_;
};

// The place of `p` within a page.
inline size_t PlaceInPage(const char* p) {
  return reinterpret_cast<uintptr_t>(p) % kPageSize;
}

}  // namespace store

#endif  // CLIENTS_STORE_PAGE_BUFFER_H_
