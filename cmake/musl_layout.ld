/* Added to the linker's own script for the static PIE on musl (INSERT
   keeps the rest of it). Where things lie:
   - the read-only data and the unwinding tables go right after the ELF
     headers and the relocations, in their segment, not in segments of
     their own after the code, which keeps a segment of its own: the first
     read of the headers at start-up maps the read-only data that a short
     run reads with them (the kernel maps the 64 KiB around a page it
     faults in), a page fault fewer at every start, and none of them has a
     mapping of its own. First among them the tables over the large-data
     threshold (-mlarge-data-threshold), the number text's powers of ten,
     which every result but an integer reads: in those 64 KiB, not after
     the rest;
   - the reduction's groups come first among the large variables, right
     after the small ones, so that the first groups, all that a short
     expression uses, share the last page of the run's small state; then,
     from the start of a page, the large pool of tokens, of which a long
     expression touches as few pages as its tokens fill. */
SECTIONS
{
  .rodata : { *(.lrodata .lrodata.*) *(.rodata .rodata.* .gnu.linkonce.r.*) }
  .eh_frame_hdr : { *(.eh_frame_hdr) *(.eh_frame_entry .eh_frame_entry.*) }
  .eh_frame : ONLY_IF_RO { KEEP (*(.eh_frame)) *(.eh_frame.*) }
}
INSERT AFTER .rela.plt;

SECTIONS
{
  .lbss.first (NOLOAD) : { *reduce.cpp.o(.lbss .lbss.*) . = ALIGN(4096); *token.cpp.o(.lbss .lbss.*) }
}
INSERT BEFORE .lbss;
