/* Added to the default linker script of the 32-bit module: the DWARF unwind
   tables of libgcc's helpers are left out of the image. */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .text;
