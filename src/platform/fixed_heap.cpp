// The heap of the shipped, statically linked program: a fixed block in the
// program's zero-initialised data, handed out front to back and never
// reused. The program itself allocates nothing; only the C library's
// start-up asks for a few small blocks (its own link map and search paths)
// before main. Serving them here spares every run the C library's heap:
// its set-up (a getrandom for its key, brk calls to grow it) and the page
// faults of a fresh heap. Pages of the block that are never used are never
// touched. When the block is used up, an allocation fails (ENOMEM).
//
// Linked into the static binary only, in place of the C library's
// allocator; tests and the sanitizers keep theirs.
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {

constexpr std::size_t heap_size = 64 * 1024;
constexpr std::size_t unit = 16;  // alignment of every block, and its header's size

alignas(unit) unsigned char heap[heap_size];
std::size_t heap_used;

// A block is preceded by a header holding its usable size.
std::size_t& size_of(void* p) { return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(p) - unit); }

void* take(std::size_t size, std::size_t align) {
    if (align < unit) align = unit;
    if (align & (align - 1)) {
        errno = EINVAL;
        return nullptr;
    }
    std::size_t start = (heap_used + unit + align - 1) & ~(align - 1);  // room for the header
    if (size > heap_size || start > heap_size - size) {
        errno = ENOMEM;
        return nullptr;
    }
    std::size_t rounded = (size + unit - 1) & ~(unit - 1);
    void* p = heap + start;
    size_of(p) = size;
    heap_used = start + rounded < heap_size ? start + rounded : heap_size;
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
    return take(count * size, unit);  // the block has never been used: it is all zeros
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
