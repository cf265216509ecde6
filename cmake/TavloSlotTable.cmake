# Program files that can become executable e-books.
#
# An e-book is a copy of the program with a document appended; a small table
# of 32-bit slots at file offsets 940..1009 locates the appended documents and
# the shipped data. In a PIE the bytes between the end of the program headers
# and the first section are unused padding; starting .interp at 0x400 makes
# that padding reach up to offset 1023, so the table never overlaps anything
# the loader reads.

# Reserves bytes 940..1009 of the linked program file for the slot table.
function(tavlo_reserve_slot_table target)
  target_link_options(${target} PRIVATE "LINKER:--section-start=.interp=0x400")
endfunction()

# Keeps the program's own 32x32 16-colour icon (an ELF note near the start of
# the file) in the program, where icon replacement finds it.
function(tavlo_keep_program_icon target)
  target_link_options(${target} PRIVATE "LINKER:--undefined=tavlo_program_icon_note")
endfunction()
