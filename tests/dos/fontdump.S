// FONTDUMP.COM: writes the 8x16 character font of the video BIOS (int 10h
// AX=1130h, BH=06h) to FONT.BIN, 256 glyphs of 16 bytes, so that the tests
// read the text screen back from screenshots with the emulator's own font.
    .code16
    .globl start
start:
    mov $0x1130, %ax
    mov $0x06, %bh
    int $0x10
    push %es
    push %bp
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $fileName, %dx
    int $0x21
    mov %ax, %bx
    pop %dx
    pop %ds
    mov $4096, %cx
    mov $0x40, %ah
    int $0x21
    push %cs
    pop %ds
    mov $0x3E, %ah
    int $0x21
    mov $0x4C00, %ax
    int $0x21
fileName:
    .asciz "FONT.BIN"

    .section .note.GNU-stack, "", @progbits
