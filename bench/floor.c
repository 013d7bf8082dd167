/* The kernel's floor for start-up: a static program without a C library,
   whose _start only calls exit (x86-64 Linux: system call 60, status 0). */
void _start(void) {
    __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
    __builtin_unreachable();
}
