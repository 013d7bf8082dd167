/* Added to the linker's own script for the static PIE on musl (INSERT
   keeps the rest of it). Two changes of where things lie:
   - the tables over the large-data threshold (-mlarge-data-threshold) that
     are read only, the number text's powers of ten, go after the other
     read-only data, in its segment, not in one of their own at the end of
     the program: one mapping fewer at every start;
   - the reduction's groups come first among the large variables, right
     after the small ones, so that the first groups, all that a short
     expression uses, share the last page of the run's small state; then,
     from the start of a page, the large pool of tokens, of which a long
     expression touches as few pages as its tokens fill. */
SECTIONS
{
  .rodata.large : { *(.lrodata .lrodata.*) }
}
INSERT AFTER .rodata;

SECTIONS
{
  .lbss.first (NOLOAD) : { *reduce.cpp.o(.lbss .lbss.*) . = ALIGN(4096); *token.cpp.o(.lbss .lbss.*) }
}
INSERT BEFORE .lbss;
