// The heap of the shipped, statically linked program: a fixed block in the
// program's zero-initialised data, handed out front to back and never
// reused. The program itself allocates nothing; only the C library's
// start-up asks for a few small blocks (its own link map and search paths)
// before main. Serving them here spares every run the C library's heap:
// its set-up (a getrandom for its key, brk calls to grow it) and the page
// faults of a fresh heap. Pages of the block that are never used are never
// touched. When the block is used up (a long LD_LIBRARY_PATH, a huge
// environment), blocks come the same way from regions mapped from the
// system, so that no environment makes the start-up fail.
//
// Linked into the static binary only, in place of the C library's
// allocator; tests and the sanitizers keep theirs.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>

namespace {

constexpr std::size_t heap_size = 64 * 1024;
constexpr std::size_t unit = 16;  // alignment of every block, and its header's size

constexpr std::size_t region_size = 256 * 1024;  // the least a region mapped from the system holds

alignas(unit) unsigned char heap[heap_size];
// The region blocks are taken from: the fixed block, then mapped ones.
unsigned char* region = heap;
std::size_t region_len = heap_size;
std::size_t used;

// A block is preceded by a header holding its usable size.
std::size_t& size_of(void* p) { return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(p) - unit); }

// Where a block of size bytes aligned to align starts in the region, or
// region_len when it does not fit.
std::size_t fit(std::size_t size, std::size_t align) {
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(region);
    std::uintptr_t at = (base + used + unit + align - 1) & ~std::uintptr_t(align - 1);  // room for the header
    std::size_t start = std::size_t(at - base);
    return start > region_len || size > region_len - start ? region_len : start;
}

void* take(std::size_t size, std::size_t align) {
    if (align < unit) align = unit;
    if (align & (align - 1)) {
        errno = EINVAL;
        return nullptr;
    }
    if (size > std::size_t(-1) / 4 || align > std::size_t(-1) / 4) {
        errno = ENOMEM;
        return nullptr;
    }
    std::size_t start = fit(size, align);
    if (start == region_len) {
        // a new region, large enough for the block, its header and its alignment
        std::size_t want = size + align + unit > region_size ? size + align + unit : region_size;
        want = (want + 4095) & ~std::size_t(4095);
        void* m = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            errno = ENOMEM;
            return nullptr;
        }
        region = static_cast<unsigned char*>(m);
        region_len = want;
        used = 0;
        start = fit(size, align);
    }
    std::size_t rounded = (size + unit - 1) & ~(unit - 1);
    void* p = region + start;
    size_of(p) = size;
    used = start + rounded < region_len ? start + rounded : region_len;
    return p;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return take(size, unit); }

void free(void*) {}

void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > std::size_t(-1) / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return take(count * size, unit);  // the block has never been used: it is all zeros, mapped or not
}

void* realloc(void* old, std::size_t size) {
    void* p = take(size, unit);
    if (p != nullptr && old != nullptr) {
        std::size_t keep = size_of(old) < size ? size_of(old) : size;
        std::memcpy(p, old, keep);
    }
    return p;
}

void* memalign(std::size_t align, std::size_t size) { return take(size, align); }

void* aligned_alloc(std::size_t align, std::size_t size) { return take(size, align); }

int posix_memalign(void** out, std::size_t align, std::size_t size) {
    if (align % sizeof(void*) != 0) return EINVAL;
    void* p = take(size, align);
    if (p == nullptr) return errno;
    *out = p;
    return 0;
}

void* valloc(std::size_t size) { return take(size, 4096); }

void* pvalloc(std::size_t size) { return take((size + 4095) & ~std::size_t(4095), 4096); }

std::size_t malloc_usable_size(void* p) { return p != nullptr ? size_of(p) : 0; }

}  // extern "C"
