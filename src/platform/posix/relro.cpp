// Read-only after relocation, in the static PIE on musl. The linker marks
// the data that start-up relocates and nothing writes after it (the GOT,
// the function table's pointers) as a GNU_RELRO segment, and glibc's
// start-up makes it read-only once it has relocated; musl's static start-up
// relocates and leaves it writable. The program does it instead, before
// main, from its own program headers.
#include <elf.h>
#include <sys/mman.h>

#include <cstdint>

extern "C" const Elf64_Ehdr __ehdr_start;  // the linker's name for the loaded ELF header

namespace {

constexpr std::uintptr_t page_size = 4096;  // x86-64

__attribute__((constructor)) void protect_relro() {
    const char* base = reinterpret_cast<const char*>(&__ehdr_start);
    const Elf64_Phdr* ph = reinterpret_cast<const Elf64_Phdr*>(base + __ehdr_start.e_phoff);
    for (int i = 0; i < __ehdr_start.e_phnum; ++i) {
        if (ph[i].p_type != PT_GNU_RELRO) continue;
        std::uintptr_t start = reinterpret_cast<std::uintptr_t>(base) + ph[i].p_vaddr;
        std::uintptr_t end = (start + ph[i].p_memsz) & ~(page_size - 1);  // the linker ends it on a page
        start &= ~(page_size - 1);
        if (end > start) mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ);
    }
}

}  // namespace
