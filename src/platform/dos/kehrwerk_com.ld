/* KEHRWERK.COM: one 64 KiB segment. DOS loads the file at offset 100h,
   behind the program segment prefix; .bss follows the image and is zeroed
   by the start-up code; the stack grows down from the top of the segment.
   The link fails when image and .bss leave the stack less than it needs. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(start)

minimumStackBytes = 8192;
stackTop = 0xFFF0;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.gnu.*) *(.fini_array*) *(.dtors*)
    }
}

ASSERT(__bss_end + minimumStackBytes <= stackTop,
       "KEHRWERK.COM: image and .bss leave too little room for the stack")
